#pragma once
// TFrameImageView: previews one file in a box: a still picture reduced to the
// box, the frames of a multi-frame picture or the pictures of a zip or rar
// archive one click at a time, an animated GIF as an animation, or a movie
// (through its movie frame). The owner places it in a panel and tells it the
// panel's size.
#include "controls/uFrmFlash.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/StringList.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QMovie;
class TBitmap;
class TZyImage;
class TZyZip;

// The loader's scale (1 full .. 4 eighth) for a JPEG of W x H previewed in a
// box of MaxW x MaxH: by r = max(W div MaxW, H div MaxH), 1 below 2, 2 for 2
// to 3, 3 for 4 to 7, 4 from 8 on.
int PreviewJpegScale(int W, int H, int MaxW, int MaxH);

class TFrameImageView : public QWidget {
public:
    using TPictureInfoEvent = std::function<void(const QString &EntryName, const QString &ArchiveName, int Width,
                                                 int Height, int EntrySize, int EntryDate)>;

    explicit TFrameImageView(QWidget *Parent = nullptr);
    ~TFrameImageView() override;

    // Shows a file; an empty name steps to the next frame or archive entry of
    // the file shown. True when shown.
    bool ShowFile(const QString &FileName);
    void Clear();
    bool IsEmpty() const { return FileName.isEmpty() && PictureWidth == 0; }
    int GetPictureWidth() const { return PictureWidth; }
    int GetPictureHeight() const { return PictureHeight; }
    // The shown picture at full scale.
    void GetBitmap(TBitmap &Bitmap);
    // Places the frame in its panel (PanelWidth x PanelHeight).
    void FitToPanel();
    // The click action: the next frame or archive entry.
    void Image1Click();
    bool isZip() const { return FisZip; }
    int MaxViewWidth() const { return FMaxViewWidth; }
    void SetMaxViewWidth(int Value) { FMaxViewWidth = Value; }
    int MaxViewHeight() const { return FMaxViewHeight; }
    void SetMaxViewHeight(int Value) { FMaxViewHeight = Value; }
    // The hint of Image1 and whether it is switched on.
    bool HintShown() const;
    QString HintText() const;
    // The picture Image1 holds (at the loaded scale).
    int HeldWidth() const;
    int HeldHeight() const;
    // The archive entry's file extracted for the preview (empty for other files).
    QString EntryFile() const { return FEntryFile; }
    bool Animating() const;
    // What the last load of the shown file learned (TooBig and the full size
    // when only a reduced copy could be shown, or none).
    const TLoadFacts &LoadFacts() const { return FLoadFacts; }
    // Size and last change (seconds since 1970) of the file the last load read,
    // from that opened file; Size -1 when it did not open (a device, a pipe).
    int64_t ReadSize() const { return FReadSize; }
    int64_t ReadModified() const { return FReadModified; }

    uint8_t TypeCode = 0;
    int32_t PictureWidth = 0, PictureHeight = 0;
    TStringList Entries;
    QString FileName;
    int32_t FrameIndex = 0;
    int32_t FrameCount = 0;
    int32_t PanelWidth = 0, PanelHeight = 0;
    TPictureInfoEvent OnPictureInfo;

    TZyImage *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    TFrameFlash *FrameFlash1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    bool LoadPreview(const QString &File, uint8_t Type);
    bool LoadStill(const QString &File);
    bool LoadRawPreview(const QString &File);
    void SetHint(bool On, const QString &Text = QString());
    void ShowBitmap(std::unique_ptr<TBitmap> Bitmap);
    void StopAnimation();

    bool FisZip = false;
    bool FClientAligned = false;
    int FMaxViewWidth = 510;
    int FMaxViewHeight = 800;
    QString FEntryFile;
    std::unique_ptr<TZyZip> FZip;
    QMovie *FMovie = nullptr;
    TLoadFacts FLoadFacts;
    int64_t FReadSize = -1, FReadModified = 0;
};
