#include "browser/uMain.h"

#include "animation/ui/uGifWord.h"
#include "browser/uFrameImageView.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void TfmMain::CreateGifCommands()
{
    NGifWord = MenuCoolZone->addAction(QStringLiteral("动效文字"));
    NGifWord->setObjectName(QStringLiteral("NGifWord"));
    ::SetTag(NGifWord, 3);
    connect(NGifWord, &QAction::triggered, this, [this] { NGifDoodleClick(NGifWord); });
}

void TfmMain::GifToolPicture(TBitmap &Bitmap)
{
    TFrameImageView *Preview = FrameImageView1;
    Bitmap.Assign(nullptr);
    if (Preview && Preview->Image2 && Preview->Image2->isVisible() && !Preview->FileName.isEmpty()) {
        // An animation: its first frame at full size.
        LoadPictureFile(Bitmap, Preview->FileName, 1);
        return;
    }
    TBitmap *Held = Preview && Preview->Image1 ? &Preview->Image1->Picture().Bitmap() : nullptr;
    if (!Held || Preview->Image1->isHidden() || Preview->IsEmpty() || Held->Empty()) {
        TStringList Files;
        if (SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2) && Files.Count() > 0 &&
            !LoadPictureFile(Bitmap, AnsiToWide(Files[0]), 1))
            Bitmap.Assign(nullptr);
        return;
    }
    if (Held->Width() == Preview->GetPictureWidth() || Held->Width() > 1199 || Held->Height() > 1199)
        Bitmap.Assign(*Held);
    else
        Preview->GetBitmap(Bitmap);
}

void TfmMain::NGifDoodleClick(QObject *Sender)
{
    TBitmap Bitmap;
    GifToolPicture(Bitmap);
    if (!Bitmap.Empty() && GetTag(Sender) == 3)
        ShowGifWordDialog(Bitmap);
    // The tools may have saved files here.
    MenuRefreshClick(nullptr);
}
