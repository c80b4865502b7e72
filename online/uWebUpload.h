#pragma once
// Pictures into the web albums: the preparation (size limit, JPEG
// re-encoding), the wizard's direct upload, the upload worker with its batch
// reports, and the download of a whole album into a folder.
#include "online/uPortalQueue.h"

// The width limit: the given one, else the user's, else 2048.
int UploadWidthLimit(int Given);
// The JPEG's size is readable and within MaxW wide and 5 x MaxW high.
bool JpegFitsLimits(const QString &FileName, int MaxW);
// Writes the prepared JPEG into the work folder's "up" folder; Dest its name.
// A source whose data ends early is not prepared, and sets CutShort.
bool PreparePictureForUpload(const QString &Source, QString &Dest, int MaxW, bool HighQuality,
                             bool *CutShort = nullptr);
// The file to send for Source (the source itself or the prepared one); empty
// when preparing failed (CutShort set for a source that ends early). Queued
// uploads prepare at high quality.
QString ChooseUploadFile(const QString &Source, int MaxW, bool Queued, bool *CutShort = nullptr);

// The wizard's upload of one picture: on success Result holds the address of
// the stored picture, on failure the error (shown too with ShowErrors).
bool UploadPictureNow(TZyNet &Net, const QString &UserID, const QString &Pass, bool ShowErrors,
                      const QString &FileName, QString &Result, const QString &MaxW, const QString &AlbumID);
// A queued upload: false when it is worth another try; FailCount counts the
// service's refusals.
bool UploadQueuedPicture(TZyNet &Net, bool &SpaceLeft, int &FailCount, const QString &CurUser,
                         const QString &CurPass, const QString &AlbumID, const QString &PicID, const QString &MaxW,
                         const QString &FileName, int TryCount);
// The album's pictures into Dir, through the web-album cache. Reports nothing.
void DownloadAlbumToFolder(TZyNet &Net, const QString &ViewID, const QString &AlbumID, const QString &Dir,
                           const std::function<bool()> &Stop = {});

class TThrUploadWebAlbumInfo : public TPortalWorker {
public:
    TThrUploadWebAlbumInfo();
    ~TThrUploadWebAlbumInfo() override;
    // Cleared by the first "-4" of a wake-up.
    bool SpaceLeft = true;

protected:
    void RunCommand(int Type, const TCommaFields &Fields) override;
    void OnWake() override { SpaceLeft = true; }
    void AfterCommands() override;
    bool CountsFailure() const override { return Queue.CurType == 21; }
};
