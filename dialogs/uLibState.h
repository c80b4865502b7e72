#pragma once
// State the shared dialogs library keeps while it is loaded: its copy of the
// host's folder record (core's FolderData inside the library), the host window
// its dialogs belong to, and the one result text two exports hand back.
#include "core/uZyWindowFolder.h"
#include "platform/rtl/AnsiString.h"
#include <QString>

class QWidget;

// Copies the host's record and makes the host's active window the owner of
// the library's dialogs.
void RegisterHost(void *HostApp, const TWindowFolder &Folders);
bool HostRegistered();
// The host's main window: the active window, else its first visible top-level one.
QWidget *FindHostWindow();
// The owner for a new dialog: the host's main window after RegisterHost, else none.
QWidget *LibOwnerWindow();

// The library's program folder (field 0 of its record), with a trailing '/'.
QString LibProgramFolder();
// Field 11: this run's work folder.
QString LibWorkFolder();

// Stores Text as the result text and gives its characters; valid until the next call.
const char *SetResultText(const AnsiString &Text);
