#include "core/uWebAlbumView.h"

TViewWebAlbum ViewWebAlbum;
