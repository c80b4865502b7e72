// The settings applied to the main window: panel sizes, the left panel, the file-list
// filter and view style, the EXIF panel.
#include "browser/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uZyConfig.h"

#include <QAction>
#include <QSplitter>

void TfmMain::ApplyLayoutSettings()
{
    FRememberedLeftWidth = OvixConfig.PanelLeftWidth;
    PanelLeft->resize(OvixConfig.PanelLeftWidth, PanelLeft->height());
    bsSkinSplitter1->setSizes({OvixConfig.PanelLeftWidth, qMax(1, width() - OvixConfig.PanelLeftWidth), 0});
    auto *LeftSplit = static_cast<QSplitter *>(PanelLeft);
    LeftSplit->setSizes({qMax(1, height() - OvixConfig.PreviewHeight), OvixConfig.PreviewHeight});
    MenuLeftDirClick(nullptr);
    MyFileLB->EnumOptions().HiddenFiles = OvixConfig.BrowHideFile;
    MyFileLB->ThumbsOptions().SetDetailedHints(BrowseOptions.BrowVPreviewHint);
    MyFileLB->ThumbsOptions().SetShowSmallIcon(BrowseOptions.BrowFileType);
    QAction *Filter = OvixConfig.DirThumb == 1   ? MenuViewDirSupported
                      : OvixConfig.DirThumb == 2 ? MenuViewDirCommon
                                                 : MenuViewDirAll;
    MenuViewDirThumbClick(Filter);
}

void TfmMain::ApplyViewSettings()
{
    SetViewStyle(ViewPicture);
    // The preview frame's maximum width (510) plus 20.
    PanelLeft->setMaximumWidth(530);
    TFrameFlash *Flash = FrameImageView1->FrameFlash1;
    QObject::disconnect(Flash->NExit, &QAction::triggered, this, nullptr);
    connect(Flash->NExit, &QAction::triggered, this, [this] { BtnExitClick(); });
    Flash->Active = true;
    if (OvixConfig.BrowProperty)
        MenuPropertyClick();
}

void TfmMain::SetViewStyle(int Style)
{
    ViewPicture = Style;
    if (Style == 4) {
        NViewDetails->setChecked(true);
        MyFileLB->SetViewStyle(vsxReport);
    } else if (Style == 5) {
        NViewSimpleThumbs->setChecked(true);
        MyFileLB->SetViewStyle(vsxThumbs);
        MyFileLB->ThumbsOptions().SetDetails(false);
    } else {
        NViewThumbs->setChecked(true);
        MyFileLB->SetViewStyle(vsxThumbs);
        MyFileLB->ThumbsOptions().SetDetails(true);
    }
}

void TfmMain::NViewThumbsClick(QAction *Sender)
{
    SetViewStyle(GetTag(Sender));
}

void TfmMain::MenuLeftDirClick(QObject *Sender)
{
    if (Sender)
        BrowseOptions.LeftDir = !BrowseOptions.LeftDir;
    MenuLeftDir->setChecked(BrowseOptions.LeftDir);
    QList<int> Sizes = bsSkinSplitter1->sizes();
    if (BrowseOptions.LeftDir) {
        PanelLeft->show();
        ::SetTag(bsSkinSplitter1, 0);
        if (Sizes.size() >= 2) {
            const int Total = Sizes[0] + Sizes[1];
            Sizes[0] = FRememberedLeftWidth;
            Sizes[1] = qMax(1, Total - FRememberedLeftWidth);
            bsSkinSplitter1->setSizes(Sizes);
        }
    } else {
        if (PanelLeft->isVisible() && PanelLeft->width() > 0)
            FRememberedLeftWidth = PanelLeft->width();
        OvixConfig.PanelLeftWidth = FRememberedLeftWidth;
        PanelLeft->hide();
        ::SetTag(bsSkinSplitter1, 1);
    }
}

void TfmMain::MenuViewDirThumbClick(QAction *Sender)
{
    if (!Sender)
        return;
    Sender->setChecked(true);
    OvixConfig.DirThumb = GetTag(Sender);
}

