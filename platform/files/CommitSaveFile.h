#pragma once
#include <QSaveFile>

// Commits File only when every buffered byte reached it. QSaveFile::commit()
// renames the temporary file over the target even when its last flush failed
// (a full disk), so a cut file would replace the original and count as saved.
// On failure the temporary file is dropped with File and errorString() says why.
inline bool CommitSaveFile(QSaveFile &File)
{
    return File.flush() && File.commit();
}
