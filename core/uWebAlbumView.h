#pragma once
// The web picture the program shows or works on: filled by the album-information
// worker (through the main thread) and read by the view window and the slideshow.
// Main thread only.
#include <QString>
#include <cstdint>

struct TViewWebAlbum {
    // The cached local copy; "e" while the slideshow waits for a picture.
    QString LocalFile;
    QString Name;
    int UserID = 0;
    int AlbumID = 0;
    int PicID = 0;
    int Order = 0;    // position in its album
    int FileSize = 0; // of LocalFile, low 32 bits
    QString Url;
    QString UpTime;   // "yyyy-m-d h:n:s"
    int Total = 0;    // pictures in the album
};
extern TViewWebAlbum ViewWebAlbum;
