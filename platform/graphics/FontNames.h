#pragma once
// The installed font families as the font lists show them: family names alone
// (the font system adds " [foundry]" where two foundries share a name), each
// once, in alphabetical order.
#include <QStringList>

QStringList ScreenFontNames();
