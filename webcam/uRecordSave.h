#pragma once
// What the capture window uses besides its capture logic: the name-prefix
// dialog, the folder picker that remembers the last folder, and the writer of
// captured pictures.
#include <QString>

class TBitmap;

// The prefix dialog for one kind of product; Prefix unchanged when cancelled.
QString ShowCaptureNameFormat(const QString &Prefix, const QString &SampleExt);

// Starts at StartFolder, else at the folder stored last ("Ovix2.ini" [SelPath]
// LastSel); a chosen folder is returned and stored. False when cancelled.
bool SelectFolderRemembered(const QString &StartFolder, const QString &Caption, QString &Folder);

// SavePictureFile at JPEG quality 85, 24 bits, no source and no resolution. A
// protected (read-only) target is made writable for the write and protected
// again afterwards, whether the write succeeded or not.
bool SaveCapturedPicture(const TBitmap &Bitmap, const QString &FileName);
