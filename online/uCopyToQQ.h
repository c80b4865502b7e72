#pragma once
// Sharing a picture into an instant-messenger chat. No messenger is reachable
// here: the picture goes to the clipboard (as an image and as its file) and
// the user pastes it into the chat. Main thread only.
#include <QString>

class TGraphic;

// A GIF is saved as it is as "p2qq.gif" in the work folder; a bitmap is
// fitted into the screen less 200 pixels and saved as "p2qq.jpg" (quality
// 90); then CopyFileToQQ. Other kinds are ignored.
void CopyPictureToQQ(TGraphic &Picture);
// Puts the picture file on the clipboard and tells the user; false when the
// file cannot be read as a picture.
bool CopyFileToQQ(const QString &FileName);
// The file name the hand-over writes into the work folder.
QString CopyToQQFile(const QString &Name);
