#include "online/uCopyToQQ.h"

#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifPicture.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

QString CopyToQQFile(const QString &Name)
{
    QString Folder = AnsiToWide(FolderText(FolderData.WorkFolder));
    if (Folder.isEmpty())
        Folder = QDir::tempPath();
    return QDir(Folder).filePath(Name);
}

void CopyPictureToQQ(TGraphic &Picture)
{
    if (auto *Gif = dynamic_cast<TGifPicture *>(&Picture)) {
        const QString Name = CopyToQQFile(QStringLiteral("p2qq.gif"));
        try {
            Gif->SaveToFile(Name);
        } catch (...) {
            ShowInfoBox(QStringLiteral("复制时出现错误，请联系Ovix客服 ！"));
            return;
        }
        CopyFileToQQ(Name);
        return;
    }
    const auto *Bitmap = dynamic_cast<const TBitmap *>(&Picture);
    if (!Bitmap || Bitmap->Empty())
        return;
    QSize Screen(1024, 768);
    if (QScreen *Primary = QGuiApplication::primaryScreen())
        Screen = Primary->size();
    int Width = Bitmap->Width(), Height = Bitmap->Height();
    FitPictureSizeDown(*Bitmap, Screen.width() - 200, Screen.height() - 200, Width, Height);
    const QString Name = CopyToQQFile(QStringLiteral("p2qq.jpg"));
    bool Saved = false;
    if (Width == Bitmap->Width() && Height == Bitmap->Height()) {
        Saved = SavePictureFile(*Bitmap, Name, 90, QString(), 5, 0, 0);
    } else {
        TBitmap Source, Sized;
        Source.Assign(*Bitmap);
        SafeSmoothResize(Source, Sized, Width, Height, 0);
        Saved = SavePictureFile(Sized, Name, 90, QString(), 5, 0, 0);
    }
    if (!Saved) {
        ShowInfoBox(QStringLiteral("复制时出现错误，请联系Ovix客服 ！"));
        return;
    }
    CopyFileToQQ(Name);
}

bool CopyFileToQQ(const QString &FileName)
{
    TBitmap Picture;
    const QImage Image = LoadPictureFile(Picture, FileName, 1) ? Picture.ToQImage() : QImage();
    if (Image.isNull()) {
        ShowInfoBox(QStringLiteral("复制失败，请联系Ovix客服 ！"));
        return false;
    }
    auto *Data = new QMimeData;
    Data->setImageData(Image);
    Data->setUrls({QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath())});
    QGuiApplication::clipboard()->setMimeData(Data);
    ShowInfoBox(QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！"));
    return true;
}
