#pragma once
// What the capture plug-in keeps while it is loaded: the host's two callbacks
// (lent for one OvixShowRecord call), the application handles and the
// plug-in's own copy of the host's folder record. Main thread only.
#include "core/uZyDllExports.h"

#include <QString>
#include <cstdint>

// The host's callbacks: -1 success, 0 failure.
using TRecordLoadImageFunc = TOvixLoadImageCallback;
using TRecordImageCommandFunc = TOvixImageCommandCallback;

void SetRecordCallbacks(TRecordLoadImageFunc LoadImage, TRecordImageCommandFunc Command);
// Through the host; false (nothing done) when the callback was not lent.
bool RecordHostLoadImage(TGraphic &Graphic, const QString &FileName);
bool RecordHostCommand(TGraphic &Graphic, const QString &Command);

// SetMyFolderData: the record is copied, the own application handle saved and
// the host's made current.
void RegisterRecordHost(void *HostApplication, const TWindowFolder *Folders);
void *RecordAppHandle();
// Unload: the own handle back when the current one differs.
void RestoreRecordAppHandle();
const TWindowFolder &RecordFolders();

// The program folder (trailing '/'): the folder above the plug-in's own
// folder ("dll/"), whatever the host's record said. Tests that link the units
// directly set it themselves.
QString RecordProgramFolder();
void SetRecordProgramFolder(const QString &Folder);
// Writes the derived program folder into field 0 of the record copy.
void AdoptOwnProgramFolder();
