#include "core/ui/uPreviewFrame.h"

#include "core/ui/MyZyImage.h"
#include "core/uZyFileType.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"

#include <QVBoxLayout>
#include <memory>

namespace {

TPreviewFrameFactory &Factory()
{
    static TPreviewFrameFactory Value;
    return Value;
}

// Still pictures only, reduced to the frame through the program's loader.
class TPlainPreviewFrame : public TPreviewFrame {
public:
    explicit TPlainPreviewFrame(QWidget *Parent) : TPreviewFrame(Parent), FImage(new TZyImage(this))
    {
        auto *Layout = new QVBoxLayout(this);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->addWidget(FImage);
        FImage->SetStretch(true);
        FImage->SetProportional(true);
        FImage->SetCenter(true);
        setMinimumSize(60, 45);
    }
    bool ShowFile(const QString &FileName) override
    {
        Clear();
        if (!IsPictureFile(WideToAnsiPath(FileName)))
            return false;
        auto Bitmap = std::make_unique<TBitmap>();
        int W = 0, H = 0;
        const QSize Box = size().expandedTo(QSize(160, 120));
        if (!LoadPictureForBoxEx(*Bitmap, FileName, Box.width(), Box.height(), W, H) || Bitmap->Empty())
            return false;
        FWidth = W;
        FHeight = H;
        FImage->Picture().SetGraphic(std::move(Bitmap));
        return true;
    }
    void Clear() override
    {
        FImage->Clear();
        FWidth = FHeight = 0;
    }
    int GetPictureWidth() const override { return FWidth; }
    int GetPictureHeight() const override { return FHeight; }
    // The layout keeps the picture fitted; it is never scaled up.
    void FitToPanel() override
    {
        const TGraphic *G = FImage->Picture().Graphic();
        FImage->SetStretch(G && (G->Width() > width() - 6 || G->Height() > height() - 6));
    }

private:
    TZyImage *FImage;
    int FWidth = 0, FHeight = 0;
};

} // namespace

void SetPreviewFrameFactory(TPreviewFrameFactory Value)
{
    Factory() = std::move(Value);
}

TPreviewFrame *CreatePreviewFrame(QWidget *Parent)
{
    if (Factory())
        if (TPreviewFrame *Frame = Factory()(Parent))
            return Frame;
    return new TPlainPreviewFrame(Parent);
}
