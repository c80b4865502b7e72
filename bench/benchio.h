#pragma once
// Picture input and output shared by the ovixbench subcommands.
#include <QString>

class TBitmap;
class TPxBitmap;

namespace ovixbench {

// Reads a picture through our load dispatcher and makes it 24-bit without
// alpha. A picture our codecs cannot read is a failure, reported on stderr.
bool LoadPicture24(const QString &Name, TPxBitmap &Picture);
// The same into a pf24bit platform bitmap.
bool LoadPicture24(const QString &Name, TBitmap &Bitmap);
// Binary PPM, or PAM when the picture has an alpha channel.
bool WritePortable(const TPxBitmap &Picture, const QString &Name);
// Binary PPM of a 24-bit platform bitmap.
bool WritePpm(const TBitmap &Bitmap, const QString &Name);

} // namespace ovixbench
