#pragma once
// Picture input and output shared by the ovixbench subcommands.
#include <QString>

class TBitmap;
class TPxBitmap;

namespace ovixbench {

// Reads a picture through the load dispatcher (QImage for what no codec of
// ours reads yet) and makes it 24-bit without alpha. Reports failures on stderr.
bool LoadPicture24(const QString &Name, TPxBitmap &Picture);
// Binary PPM, or PAM when the picture has an alpha channel.
bool WritePortable(const TPxBitmap &Picture, const QString &Name);
// Binary PPM of a 24-bit platform bitmap.
bool WritePpm(const TBitmap &Bitmap, const QString &Name);

} // namespace ovixbench
