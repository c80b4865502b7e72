#include "core/uZyPictureClasses.h"

#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "pictures/wbmp/WBMPImage.h"
#include "readers/RareFormats.h"

#include <mutex>

namespace {

std::mutex Lock;
int Count = 0;

} // namespace

void RegisterPictureClasses(TRareReaderSet Set)
{
    const std::lock_guard<std::mutex> Guard(Lock);
    if (Count++ > 0)
        return;
    RegisterGifPicture();
    RegisterPngPicture();
    RegisterWBMPImage();
    RegisterRareGraphics(Set);
}

void UnregisterPictureClasses()
{
    const std::lock_guard<std::mutex> Guard(Lock);
    if (Count == 0 || --Count > 0)
        return;
    UnregisterRareGraphics();
    UnregisterWBMPImage();
    UnregisterPngPicture();
    UnregisterGifPicture();
}
