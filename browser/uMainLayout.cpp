// The settings applied to the main window: panel sizes, the left panel, the file-list
// filter and view style, the EXIF panel.
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uZyConfig.h"

#include "platform/forms/Named.h"

#include "controls/VirtualExplorerTree.h"

#include <QAction>
#include <QHideEvent>
#include <QMenuBar>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>

void TfmMain::ApplyLayoutSettings()
{
    FRememberedLeftWidth = OvixConfig.PanelLeftWidth;
    PanelLeft->resize(OvixConfig.PanelLeftWidth, PanelLeft->height());
    bsSkinSplitter1->setSizes({OvixConfig.PanelLeftWidth, qMax(1, width() - OvixConfig.PanelLeftWidth), 0});
    auto *LeftSplit = static_cast<QSplitter *>(PanelLeft);
    LeftSplit->setSizes({qMax(1, height() - OvixConfig.PreviewHeight), OvixConfig.PreviewHeight});
    MenuLeftDirClick(nullptr);
    // Hidden entries in the tree and the list alike, as the options dialog sets them.
    ApplyShowHiddenFiles(OvixConfig.BrowHideFile, false);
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
    if (N7)
        N7->setChecked(BrowseOptions.LeftDir);
    DockLeftPanel();
    QList<int> Sizes = bsSkinSplitter1->sizes();
    const int Total = Sizes.size() >= 2 ? Sizes[0] + Sizes[1] : 0;
    if (BrowseOptions.LeftDir) {
        ::SetTag(bsSkinSplitter1, 0);
        bsSkinSplitter1->setCollapsible(0, false);
        PanelLeft->show();
        if (Sizes.size() >= 2) {
            Sizes[0] = FRememberedLeftWidth;
            Sizes[1] = qMax(1, Total - FRememberedLeftWidth);
            bsSkinSplitter1->setSizes(Sizes);
        }
        bsSkinPanel2->setToolTip(QStringLiteral("关闭左侧文件夹"));
        bsSkinPanel2->setText(QStringLiteral("X"));
    } else {
        if (GetTag(bsSkinSplitter1) == 0 && PanelLeft->isVisible() && PanelLeft->width() > 0)
            FRememberedLeftWidth = PanelLeft->width();
        OvixConfig.PanelLeftWidth = FRememberedLeftWidth;
        ::SetTag(bsSkinSplitter1, 1);
        // The panel keeps its place at width 0, so the splitter's strip stays
        // at the left edge for the fly-out.
        bsSkinSplitter1->setCollapsible(0, true);
        PanelLeft->show();
        if (Sizes.size() >= 2) {
            Sizes[0] = 0;
            Sizes[1] = qMax(1, Total);
            bsSkinSplitter1->setSizes(Sizes);
        }
        bsSkinPanel2->setToolTip(QStringLiteral("显示左侧文件夹"));
        bsSkinPanel2->setText(QStringLiteral(">>"));
    }
    PanelLeftResize();
}

void TfmMain::CreateLeftPanelTab()
{
    bsSkinPanel2 = Named(new QToolButton(bsSkinSplitter1->parentWidget()), "bsSkinPanel2");
    bsSkinPanel2->setText(QStringLiteral("X"));
    bsSkinPanel2->setToolTip(QStringLiteral("关闭左侧文件夹"));
    bsSkinPanel2->setAutoRaise(true);
    bsSkinPanel2->setFixedSize(20, 18);
    connect(bsSkinPanel2, &QToolButton::clicked, this, [this] { MenuLeftDirClick(bsSkinPanel2); });
    PanelLeft->installEventFilter(this);
    MyFileLB->installEventFilter(this);
    bsSkinSplitter1->installEventFilter(this);
    if (QSplitterHandle *Strip = bsSkinSplitter1->handle(bsSkinSplitter1->indexOf(MyFileLB))) {
        Strip->setMouseTracking(true);
        Strip->installEventFilter(this);
    }
    connect(bsSkinSplitter1, &QSplitter::splitterMoved, this, [this] { PanelLeftResize(); });
}

void TfmMain::DockLeftPanel()
{
    if (!FLeftFlown)
        return;
    FLeftFlown = false;
    bsSkinSplitter1->insertWidget(0, PanelLeft);
    bsSkinSplitter1->setCollapsible(0, true);
    QList<int> Sizes = bsSkinSplitter1->sizes();
    if (Sizes.size() >= 2) {
        Sizes[1] += Sizes[0];
        Sizes[0] = 0;
        bsSkinSplitter1->setSizes(Sizes);
    }
    PanelLeft->show();
}

void TfmMain::bsSkinSplitter1Moved()
{
    if (GetTag(bsSkinSplitter1) != 1 || FLeftFlown)
        return;
    // Out of the splitter: the panel floats over the list at its stored width.
    FLeftFlown = true;
    const QRect Area = bsSkinSplitter1->geometry();
    PanelLeft->setParent(bsSkinSplitter1->parentWidget());
    PanelLeft->setGeometry(Area.x(), Area.y(), FRememberedLeftWidth, Area.height());
    PanelLeft->show();
    PanelLeft->raise();
    PanelLeftResize();
}

void TfmMain::MyFileLBMouseMove()
{
    if (GetTag(bsSkinSplitter1) == 1)
        DockLeftPanel();
    PanelLeftResize();
}

void TfmMain::PanelLeftResize()
{
    if (!bsSkinPanel2)
        return;
    const QRect Panel = FLeftFlown ? PanelLeft->geometry()
                                   : QRect(bsSkinSplitter1->mapTo(bsSkinSplitter1->parentWidget(), PanelLeft->pos()),
                                           PanelLeft->size());
    const int Right = GetTag(bsSkinSplitter1) == 1 && !FLeftFlown ? bsSkinSplitter1->x() : Panel.right() + 1;
    const int X = GetTag(bsSkinSplitter1) == 1 && !FLeftFlown ? Right : qMax(bsSkinSplitter1->x(), Right - 21);
    bsSkinPanel2->move(X, bsSkinSplitter1->y() + 2);
    bsSkinPanel2->raise();
}

bool TfmMain::LeftPanelEvent(QObject *Watched, QEvent *Event)
{
    const QEvent::Type Type = Event->type();
    if (Watched == PanelLeft || Watched == bsSkinSplitter1) {
        if (Type == QEvent::Resize || Type == QEvent::Move)
            PanelLeftResize();
        return false;
    }
    if (Watched == MyFileLB) {
        if (Type == QEvent::Enter || Type == QEvent::MouseMove)
            MyFileLBMouseMove();
        return false;
    }
    if (qobject_cast<QSplitterHandle *>(Watched) && GetTag(bsSkinSplitter1) == 1) {
        switch (Type) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
            bsSkinSplitter1Moved();
            return Type == QEvent::MouseMove;
        // No resizing while the panel is hidden.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return false;
}

void TfmMain::showEvent(QShowEvent *Event)
{
    menuBar()->setEnabled(true);
    FPanelsLaidOut = true;
    TForm::showEvent(Event);
}

void TfmMain::hideEvent(QHideEvent *Event)
{
    if (!Event->spontaneous())
        menuBar()->setEnabled(false);
    TForm::hideEvent(Event);
}

void TfmMain::MenuViewDirThumbClick(QAction *Sender)
{
    if (!Sender)
        return;
    Sender->setChecked(true);
    OvixConfig.DirThumb = GetTag(Sender);
}

