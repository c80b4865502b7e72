#pragma once
// The frame of a batch frame action, chosen in the frame window on a sample
// picture and remembered in "Ovix2.ini" [BatchFrame]. Main thread only.
#include "platform/rtl/AnsiString.h"

#include <QString>

class TmhQuickIni;

// FrameProperty from [BatchFrame] when the remembered frame still exists,
// else the defaults (no frame, big-head frame, keep size, white fill).
void ReadBatchFrameChoice(TmhQuickIni &Ini);
// FrameProperty's choice into [BatchFrame].
void WriteBatchFrameChoice(TmhQuickIni &Ini);

// Opens the frame window in choose mode on SampleFile (a white 640 x 480
// picture when it cannot be loaded). After OK Action is the type 6 action
// line and the choice is remembered; after cancel Action is empty and the
// settings are left alone. True after OK.
bool ShowBatchFrameDialog(const QString &SampleFile, AnsiString &Action);
