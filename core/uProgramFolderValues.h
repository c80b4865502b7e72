#pragma once
// Folders the user's settings keep (the cache root "dbCache", the user folder
// "OvixFolder", ...) are shared by every copy of the program. One inside the
// program folder follows the program that runs: the writer records the program
// folder beside the value (Name + "Base"), and the reader moves a value recorded
// under another copy's folder into this program folder. A value written before
// the record existed is moved when it lies in a folder that holds another copy
// of the program.
#include <QString>

class TRegistry;

// Registry is open on "Software\Varnel\Ovix"; "" for a missing or empty value.
QString ReadProgramFolderValue(TRegistry &Registry, const QString &Name);
void WriteProgramFolderValue(TRegistry &Registry, const QString &Name, const QString &Folder);
// The reader's rule: Stored as recorded under the program folder Base ("" unknown).
QString FollowProgramFolder(const QString &Stored, const QString &Base);
