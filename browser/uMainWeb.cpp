// The main window's web commands, the tool bar beside the news frame and the
// ad pictures of the empty preview.
#include "browser/MainSeams.h"
#include "browser/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/uZyBaseLib.h"
#include "core/ui/MyZyImage.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

void TfmMain::MenuCommendClick(QObject *Sender)
{
    const QString Base = OnlineCalls.AlbumServiceAddress();
    if (Base.isEmpty())
        return;
    OpenUrlInBrowser(WideToAnsi(QStringLiteral("%1/OvixFunc/OvixSoftSign.asp?t=%2").arg(Base).arg(GetTag(Sender))));
}

int TfmMain::ToolbarWidthFor(int ScreenWidth, int AdWidth)
{
    return ScreenWidth > 800 ? ScreenWidth - AdWidth : ScreenWidth;
}

void TfmMain::ArrangeToolbarAndAd(int AdWidth)
{
    if (!PanelTools || !PanelAd)
        return;
    if (AdWidth > 0) {
        const QScreen *Screen = screen() ? screen() : QGuiApplication::primaryScreen();
        const int ScreenWidth = Screen ? Screen->geometry().width() : 1024;
        PanelTools->setFixedWidth(ToolbarWidthFor(ScreenWidth, AdWidth));
        PanelAd->setMinimumWidth(0);
        PanelAd->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        PanelTools->setMinimumWidth(0);
        PanelTools->setMaximumWidth(QWIDGETSIZE_MAX);
        PanelAd->setFixedWidth(0);
    }
}

void TfmMain::ShowNextAdPicture(const TNextAdPicture &Next)
{
    // An ad only fills an empty preview; it never replaces a shown file.
    if (!FrameImageView1 || !FrameImageView1->IsEmpty())
        return;
    QString File, Text, Hint;
    if (!Next(File, Text, Hint))
        return;
    FrameImageView1->setToolTip(Hint);
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return;
    bool Shown = false;
    try {
        Shown = FrameImageView1->ShowFile(File);
    } catch (...) {
        Shown = false;
    }
    if (!Shown)
        return;
    // The ad is not a browsed file.
    FrameImageView1->FileName.clear();
    for (QWidget *W : std::initializer_list<QWidget *>{FrameImageView1->Image1, FrameImageView1->Image2, pbBack})
        if (W)
            W->setToolTip(Text);
}

void TfmMain::ShowAdWaitPicture(const QString &File)
{
    try {
        if (!File.isEmpty() && FrameImageView1)
            FrameImageView1->ShowFile(File);
    } catch (...) {
    }
}
