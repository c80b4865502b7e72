#pragma once
// A path the user gave (a start argument, a hand-over from another start, a
// drop) as the system reaches it.
#include <QByteArray>
#include <QString>

// Given made absolute against the current folder. A folder part that holds
// ".." is resolved as the system resolves it (links followed, then up), the
// last part kept; "." steps and doubled slashes go (a closing slash stays). A path whose ".." folder
// cannot be reached is returned as it stands (it names nothing, and cleaning
// it as text would name another file). Bytes in, bytes out.
QByteArray ResolveUserPath(const QByteArray &Given);
// The same for a name that is text.
QString ResolveUserPath(const QString &Given);
