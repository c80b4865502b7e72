#pragma once
// Whole small files (settings, schemes, skins, materials) read through one
// checked open: a regular file only, never waited on, and of a bounded size.
#include <QByteArray>
#include <QString>
#include <cstdint>

// The whole of the file read through one open (OpenFileByMode: a regular file,
// never waited on; DenyWrite: refused while another holds it for writing, as
// fmShareDenyWrite). 0, or why not: the open's errno, ENotRegularFile for a
// device, pipe or socket, ENODATA (EEmptyFile) for no bytes at all, EFBIG above
// Limit bytes, EIO when the file ended short.
int ReadSmallFile(const QString &FileName, int64_t Limit, QByteArray &Bytes, bool DenyWrite = false);
