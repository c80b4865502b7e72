#pragma once
// The dispatcher's GIF read routine: reads the frames of a GIF from the first
// to the wanted one (Params.GifImageIndex) and composes them on a canvas of the
// logical-screen size, honouring disposal method 2 (restore to background).
#include "codecs/pixkitio.h"

// Reads the wanted frame composed over the frames before it into the target
// and returns the frame count of the file. A single-frame GIF gives its frame
// as stored. After an animation GifAction is 2 and GifXPos, GifYPos are 0;
// GifImageIndex is as it was. The dispatcher's background becomes the
// transparent colour when there is one, else the GIF background.
int ReadGifCore(TPxReadRequest &Request);

// Registers the GIF routines of the dispatcher and its LZW hooks.
void RegisterGifCodec();
