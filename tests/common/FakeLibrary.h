#pragma once
// The stand-in of the shared dialogs library (tests/core/fake_modules.cpp) in
// the program folder's "dll/", as the core's wrappers load it. Tests that use
// it define OVIX_FAKE_MODULE_DIR and depend on fake_OvixLib.
#include <QString>

// Copies the stand-in to Folder + "/dll/OvixLib.so"; false on failure.
bool InstallFakeLibrary(const QString &Folder);
// Its questions answer Answer from now on (0: its own answer).
void FakeLibraryAnswer(int Answer);
// The rotating-wallpaper dialog's answer (1: confirmed).
void FakeLibraryWallPaperAnswer(int Answer);
// The percentage the stand-in mail dialog scales the picture by (50 at load).
void FakeLibraryMailPercent(int Percent);
// Called while its folder mover runs (nullptr: nothing).
void FakeLibraryOnMoveFolder(void (*Probe)());
// Its log of dialog calls, one a line.
QString FakeLibraryLog();
// Questions asked so far and the last one: "<PromptId> <Kind>", caption, text.
int FakeLibraryPromptCount();
QStringList FakeLibraryLastPrompt();
