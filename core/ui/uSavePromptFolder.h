#pragma once
// The folder the save dialog opens in next: a save that failed leaves it where
// that save was (the nearest folder of Target that exists), so the user can
// try again there or pick another folder beside it.
#include <QString>

void RememberFailedSaveFolder(const QString &Target);
