#include "browser/uMain.h"

#include "animation/ui/uAddGifDoodle.h"
#include "animation/ui/uAlbumExe.h"
#include "animation/ui/uGifAbnormality.h"
#include "animation/ui/uGifWord.h"
#include "controls/uFrameImageView.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void TfmMain::CreateGifCommands()
{
    NGifDoodle = MenuCoolZone->addAction(QStringLiteral("动画涂鸦"));
    NGifDoodle->setObjectName(QStringLiteral("NGifDoodle"));
    ::SetTag(NGifDoodle, 1);
    NGifAbnormality = MenuCoolZone->addAction(QStringLiteral("非主流闪图"));
    NGifAbnormality->setObjectName(QStringLiteral("NGifAbnormality"));
    ::SetTag(NGifAbnormality, 2);
    NGifWord = MenuCoolZone->addAction(QStringLiteral("动效文字"));
    NGifWord->setObjectName(QStringLiteral("NGifWord"));
    ::SetTag(NGifWord, 3);
    for (QAction *Item : {NGifDoodle, NGifAbnormality, NGifWord})
        connect(Item, &QAction::triggered, this, [this, Item] { NGifDoodleClick(Item); });

    const char *const AlbumCaptions[3] = {"合成相册程序", "合成相册屏保", "合成视频相册"};
    const char *const AlbumNames[3] = {"MenuFileToExe", "MenuFileToScr", "MenuFileToAvi"};
    for (int Kind = 0; Kind < 3; ++Kind) {
        QAction *Item = MenuSlide->addAction(QString::fromUtf8(AlbumCaptions[Kind]));
        Item->setObjectName(QLatin1String(AlbumNames[Kind]));
        ::SetTag(Item, Kind);
        connect(Item, &QAction::triggered, this, [this, Item] { MenuFileToAlbumFileClick(Item); });
        MenuFileToAlbum[Kind] = Item;
    }
}

void TfmMain::MenuFileToAlbumFileClick(QObject *Sender)
{
    if (RefuseUnreadableSelection())
        return;
    QStringList Files;
    GetSelectedFilesW(Files);
    ShowAlbumExeDialog(GetTag(Sender), Files.join(QLatin1Char('\n')));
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
    if (!Bitmap.Empty()) {
        switch (GetTag(Sender)) {
        case 1: ShowAddGifDoodleDialog(Bitmap); break;
        case 2: ShowGifAbnormalityDialog(Bitmap); break;
        case 3: ShowGifWordDialog(Bitmap); break;
        default: break;
        }
    }
    // The tools may have saved files here.
    MenuRefreshClick(nullptr);
}
