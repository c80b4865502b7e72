// Moving through the view window's list, the full-screen state with its
// hover arrows, the double-click action and the keys the window takes itself.
#include "viewer/uView.h"
#include "online/ui/uFrameAd.h"

#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/AnsiString.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "platform/forms/Named.h"
#include "platform/forms/TimerPool.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

int ComputeTargetIndex(int Tag, int Count, int Current, bool Cycle, int Typed)
{
    int Target;
    switch (Tag) {
    case 0:
        Target = 0;
        break;
    case 1:
        Target = Current - 1;
        break;
    case 2:
        Target = Current + 1;
        break;
    case 3:
        Target = Count - 1;
        break;
    case 5:
        Target = Current - 7;
        break;
    case 6:
        Target = Current + 7;
        break;
    case 4:
    case -1:
        Target = Typed - 1;
        if (Target < 0 || Target > Count - 1 || Target == Current)
            return -1;
        break;
    default:
        Target = Tag >= 7 ? Tag - 7 : -1;
        if (Target < 0)
            return -1;
        break;
    }
    if (Target < 0)
        Target = Cycle ? Count - 1 : 0;
    else if (Target > Count - 1)
        Target = Cycle ? 0 : Count - 1;
    return Target;
}

void TfmView::CreateNavigationCommands()
{
    InputQuery = [this](const QString &Caption, const QString &Prompt) {
        bool Ok = false;
        const QString Text = QInputDialog::getText(this, Caption, Prompt, QLineEdit::Normal, QString(), &Ok);
        return Ok ? Text : QString();
    };
    auto Nav = [this](QMenu *Menu, const char *Name, const char *Caption, int Tag, const QKeySequence &Key) {
        QAction *Action = Menu->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
        ::SetTag(Action, Tag);
        if (!Key.isEmpty())
            Action->setShortcut(Key);
        connect(Action, &QAction::triggered, this, [this, Action] { tBtnFirstImageClick(Action); });
        return Action;
    };
    MenuView->addSeparator();
    MenuFirstPage = Nav(MenuView, "MenuFirstPage", "第一张", 0, QKeySequence(Qt::Key_Home));
    MenuPreImage = Nav(MenuView, "MenuPreImage", "上一张", 1, QKeySequence(Qt::Key_PageUp));
    MenuNextImage = Nav(MenuView, "MenuNextImage", "下一张", 2, QKeySequence(Qt::Key_PageDown));
    MenuLastPage = Nav(MenuView, "MenuLastPage", "最后一张", 3, QKeySequence(Qt::Key_End));
    MenuViewPage = Nav(MenuView, "MenuViewPage", "指定页码", 4, QKeySequence(Qt::CTRL | Qt::Key_G));
    MenuPrevPage = Nav(MenuView, "MenuPrevPage", "上一页", 5, QKeySequence());
    MenuNextPage = Nav(MenuView, "MenuNextPage", "下一页", 6, QKeySequence());
    MenuView->addSeparator();
    MenuFullScreen = MenuView->addAction(QStringLiteral("全屏"));
    MenuFullScreen->setObjectName(QStringLiteral("MenuFullScreen"));
    MenuFullScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // In full screen Ctrl+F leaves it.
    connect(MenuFullScreen, &QAction::triggered, this, [this] {
        if (MyViewContent.FullScreen)
            Image1DblClick(nullptr);
        else
            MenuFullScreenClick();
    });
    N138 = MenuView->addAction(QStringLiteral("回车"));
    N138->setObjectName(QStringLiteral("N138"));
    N138->setVisible(false);
    connect(N138, &QAction::triggered, this, [this] { Image1DblClick(nullptr); });
    // Scroll-or-move commands; the arrow keys reach them through the key handler.
    auto Move = [this](const char *Name, const char *Caption, int Tag) {
        QAction *Action = MenuView->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
        ::SetTag(Action, Tag);
        Action->setVisible(false);
        connect(Action, &QAction::triggered, this, [this, Action] { MenuUpClick(Action); });
        return Action;
    };
    MenuUp = Move("MenuUp", "上", 0);
    MenuDown = Move("MenuDown", "下", 1);
    MenuLeft = Move("MenuLeft", "左", 2);
    MenuRight = Move("MenuRight", "右", 3);

    // Back and forward on the tool bar, before the zoom buttons.
    tBtnPreImage = new QAction(QStringLiteral("后退"), this);
    tBtnPreImage->setObjectName(QStringLiteral("tBtnPreImage"));
    ::SetTag(tBtnPreImage, 1);
    tBtnNextImage = new QAction(QStringLiteral("前进"), this);
    tBtnNextImage->setObjectName(QStringLiteral("tBtnNextImage"));
    ::SetTag(tBtnNextImage, 2);
    bsSkinToolBar1->insertAction(tBtnZoomIn, tBtnPreImage);
    bsSkinToolBar1->insertAction(tBtnZoomIn, tBtnNextImage);
    for (QAction *Button : {tBtnPreImage, tBtnNextImage})
        connect(Button, &QAction::triggered, this, [this, Button] { tBtnFirstImageClick(Button); });

    // The picture's pop-up.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N50 = Nav(PopupMenu1, "N50", "上一张", 1, QKeySequence());
    N56 = Nav(PopupMenu1, "N56", "下一张", 2, QKeySequence());
    N48 = Nav(PopupMenu1, "N48", "第一张", 0, QKeySequence());
    N58 = Nav(PopupMenu1, "N58", "最后一张", 3, QKeySequence());
    N59 = Nav(PopupMenu1, "N59", "指定页码", 4, QKeySequence());
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(NZoomIn);
    PopupMenu1->addAction(NZoomOut);
    PopupMenu1->addSeparator();
    NUndo = PopupMenu1->addAction(QStringLiteral("撤消"));
    NUndo->setObjectName(QStringLiteral("NUndo"));
    connect(NUndo, &QAction::triggered, this, [this] { MenuUndoClick(); });
    NRedo = PopupMenu1->addAction(QStringLiteral("重做"));
    NRedo->setObjectName(QStringLiteral("NRedo"));
    connect(NRedo, &QAction::triggered, this, [this] { MenuRedoClick(); });
    PopupMenu1->addSeparator();
    NCycView = PopupMenu1->addAction(QStringLiteral("循环浏览"));
    NCycView->setObjectName(QStringLiteral("NCycView"));
    NCycView->setCheckable(true);
    connect(NCycView, &QAction::triggered, this, [](bool On) { BrowseOptions.Cycview = On; });
    PopMenuScreenState = PopupMenu1->addAction(QStringLiteral("全屏"));
    PopMenuScreenState->setObjectName(QStringLiteral("PopMenuScreenState"));
    connect(PopMenuScreenState, &QAction::triggered, this, [this] { Image1DblClick(PopMenuScreenState); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

void TfmView::tBtnFirstImageClick(QObject *Sender)
{
    if (ConfirmDiscardEdits(true) == 2)
        return;
    const TEffectGuard Guard;
    if (Guard.Busy)
        return;
    tBtnScrollClick(nullptr);
    const int Tag = Sender ? GetTag(Sender) : -1;
    if (ViewMode == vmWebPage) {
        AlbumPageCommand(Tag);
        return;
    }
    const int Count = int(FileList.size());
    if (Count <= 1)
        return;
    const int Current = MyViewContent.FileIndex;
    int Typed = 0;
    if (Tag == 4 || Tag == -1) {
        const QString Answer = InputQuery(
            QGuiApplication::applicationDisplayName(),
            QStringLiteral("请输入要查看的页码（%1~%2）：").arg(1).arg(Count));
        bool Ok = false;
        Typed = Answer.trimmed().toInt(&Ok);
        if (!Ok)
            return;
    }
    const int Target = ComputeTargetIndex(Tag, Count, Current, BrowseOptions.Cycview, Typed);
    if (Target < 0 || Target == Current)
        return;
    MyViewContent.FileIndex = Target;
    LoadAndShowPicture(QString(), ViewMode == vmCache);
}

bool TfmView::ScrollStep(int Direction)
{
    const QRect Shown = ShownRect();
    const QSize Box = ViewBoxSize();
    int Dx = 0, Dy = 0;
    switch (Direction) {
    case 0:
        Dy = std::min(10, std::max(0, -Shown.top()));
        break;
    case 1:
        Dy = -std::min(10, std::max(0, Shown.top() + Shown.height() - Box.height()));
        break;
    case 2:
        Dx = std::min(10, std::max(0, -Shown.left()));
        break;
    case 3:
        Dx = -std::min(10, std::max(0, Shown.left() + Shown.width() - Box.width()));
        break;
    default:
        break;
    }
    if (Dx == 0 && Dy == 0)
        return false;
    ScrollViewBy(Dx, Dy);
    return true;
}

void TfmView::MenuUpClick(QObject *Sender)
{
    const int Tag = GetTag(Sender);
    const QWidget *Control = !Image1->isHidden() ? static_cast<QWidget *>(Image1)
                             : !ImageGif->isHidden() ? static_cast<QWidget *>(ImageGif)
                                                     : nullptr;
    const QSize Box = ViewBoxSize();
    const int Mode = MyViewContent.SizeMode;
    if (Mode != 0 && Mode != 2 && Control && (Control->width() > Box.width() || Control->height() > Box.height())) {
        ScrollStep(Tag);
        return;
    }
    tBtnFirstImageClick(Tag == 0 || Tag == 2 ? MenuPreImage : MenuNextImage);
}

void TfmView::MenuFullScreenClick()
{
    if (MyViewContent.FullScreen)
        return;
    SelectToolBeforeFullScreen = OvixConfig.SelMode == 1;
    if (SelectToolBeforeFullScreen)
        tBtnScrollClick(tBtnScroll);
    PanelProperty->hide();
    PanelOri->hide();
    PanelAd->setFixedWidth(0);
    // The promotional frames go; leaving full screen makes them again.
    delete AdFrame;
    delete AdFrameRight;
    PanelAdR->setFixedHeight(0);
    if (MyViewContent.SizeMode != 2)
        MyViewContent.SizeMode = 0;
    PanelCoolbar->hide();
    menuBar()->hide();
    CoolBarLeft->hide();
    statusBar()->hide();
    MyViewContent.FullScreen = true;
    CommitFloatingPaste();
    RemoveSelection();
    FWasMaximized = windowState() & Qt::WindowMaximized;
    if (!FWasMaximized)
        ViewRect = geometry();
    FNormalGeometry = geometry();
    setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
    if (QScreen *Screen = screen())
        setGeometry(Screen->geometry());
    ScrollBoxView->viewport()->setMouseTracking(true);
    ScrollBoxContent->setMouseTracking(true);
    // The keys' receiver of full screen, made the first time.
    if (!ListBoxKeyDown) {
        ListBoxKeyDown = Named(new QListWidget(centralWidget()), "ListBoxKeyDown");
        ListBoxKeyDown->installEventFilter(this);
    }
    ListBoxKeyDown->setGeometry(0, 0, 1, 1);
    ListBoxKeyDown->show();
    ListBoxKeyDown->setFocus();
    ApplyZoom(MyViewContent.SizeMode, false, true, false, QString());
}

void TfmView::LeaveFullScreen()
{
    if (!MyViewContent.FullScreen)
        return;
    if (ListBoxKeyDown)
        ListBoxKeyDown->hide();
    setFocus();
    ImageLeft->hide();
    ImageRight->hide();
    PanelProperty->show();
    statusBar()->show();
    menuBar()->show();
    PanelCoolbar->show();
    CoolBarLeft->show();
    PanelAd->setMinimumWidth(0);
    PanelAd->setMaximumWidth(QWIDGETSIZE_MAX);
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (FWasMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (ViewRect.width() > 0)
        setGeometry(ViewRect);
    ShowAdFrames();
    MyViewContent.FullScreen = false;
    // Compare mode goes on beside the picture.
    if (MenuCompareMode->isChecked() && FrameFlash1->isHidden() && (!Image1->isHidden() || !ImageGif->isHidden())) {
        PanelOri->setFixedWidth(PanelView->width() / 2 + 1);
        PanelOri->show();
        LayoutComparePicture();
    }
    if (SelectToolBeforeFullScreen)
        tBtnScrollClick(tBtnSel);
    ApplyZoom(MyViewContent.SizeMode, false, true, false, QString());
    NotebookPropertyPageChanged();
    // The list missed the pictures shown meanwhile.
    RzPageControl1Change();
    RelayoutQuickEffectList();
}

void TfmView::Image1DblClick(QObject *Sender)
{
    if (MyViewContent.FullScreen) {
        LeaveFullScreen();
        return;
    }
    if (Sender && Sender == PopMenuScreenState) {
        MenuFullScreenClick();
        return;
    }
    if (HasSelection) {
        // The crop runs from the timer pool, after the click is over.
        tpTimer->Enable(24);
        return;
    }
    if (::DblAct == 3)
        DllPromptWheelAct(::WheelAct, ::DblAct, ::ClickAct);
    if (::DblAct == 0)
        tBtnReturnBrowModeClick(MenuReturn);
    else if (::DblAct == 1)
        MenuFullScreenClick();
}

bool TfmView::MemoKeyActionKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    Shift &= ~Qt::KeypadModifier;
    switch (Key) {
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
        tBtnFirstImageClick(MenuPreImage);
        return true;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
        tBtnFirstImageClick(MenuNextImage);
        return true;
    case Qt::Key_Home:
        tBtnFirstImageClick(MenuFirstPage);
        return true;
    case Qt::Key_End:
        tBtnFirstImageClick(MenuLastPage);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        Image1DblClick(nullptr);
        return true;
    case Qt::Key_Left:
        MenuUpClick(MenuLeft);
        return true;
    case Qt::Key_Up:
        MenuUpClick(MenuUp);
        return true;
    case Qt::Key_Down:
        MenuUpClick(MenuDown);
        return true;
    case Qt::Key_Right:
        MenuUpClick(MenuRight);
        return true;
    case Qt::Key_Delete:
        if (!ImagePaste->isHidden() && !ImagePaste->Picture().Bitmap().Empty())
            MenuDelPasteClick();
        else
            MenuFileDelDirectClick(Shift == Qt::ShiftModifier ? 1 : 0);
        return true;
    case Qt::Key_F:
        if (Shift == Qt::ControlModifier && MyViewContent.FullScreen) {
            Image1DblClick(nullptr);
            return true;
        }
        return false;
    case Qt::Key_S:
        if (Shift == Qt::ControlModifier) {
            MenuSaveClick();
            return true;
        }
        return false;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        if (MenuZoomIn->isEnabled())
            NFitScreenClick(MenuZoomIn);
        return true;
    case Qt::Key_Minus:
        if (MenuZoomOut->isEnabled())
            NFitScreenClick(MenuZoomOut);
        return true;
    case Qt::Key_Slash:
        if (Shift == Qt::ControlModifier) {
            NFitScreenClick(MenuOrigin);
            return true;
        }
        return false;
    case Qt::Key_Backslash:
        if (Shift == Qt::NoModifier || Shift == Qt::ControlModifier) {
            NFitScreenClick(MenuFitScreen);
            return true;
        }
        return false;
    default:
        return RotateShortcut(Key, Shift);
    }
}

void TfmView::keyPressEvent(QKeyEvent *Event)
{
    if (MemoKeyActionKeyDown(Event->key(), Event->modifiers()))
        Event->accept();
    else
        TForm::keyPressEvent(Event);
}

void TfmView::PopupMenu1Popup()
{
    NCycView->setChecked(BrowseOptions.Cycview);
    NUndo->setEnabled(HasUndoSteps(UndoList));
    NRedo->setEnabled(HasRedoSteps(UndoList));
    PopMenuScreenState->setText(MyViewContent.FullScreen ? QStringLiteral("返回") : QStringLiteral("全屏"));
}

void TfmView::ShowHoverArrows(QPoint BoxPos)
{
    if (!MyViewContent.FullScreen)
        return;
    const QSize Box = ViewBoxSize();
    const int ScrollX = ScrollBoxView->horizontalScrollBar()->value();
    const int ScrollY = ScrollBoxView->verticalScrollBar()->value();
    auto Prepare = [](QLabel *Arrow, const char *File) {
        // The arrow's picture comes from the program folder, once; without it
        // the arrow stays hidden.
        if (Arrow->pixmap().isNull()) {
            const QString Name = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Extend/") +
                                 QString::fromLatin1(File);
            QPixmap Picture;
            if (!QFileInfo::exists(Name) || !Picture.load(Name))
                return false;
            Arrow->setText(QString());
            Arrow->setPixmap(Picture);
            Arrow->resize(Picture.size());
        }
        return true;
    };
    if (BoxPos.x() <= ImageLeft->width() + 8 && Prepare(ImageLeft, "Qleft.png")) {
        ImageLeft->move(ScrollX + 8, ScrollY + (Box.height() - ImageLeft->height()) / 2);
        ImageLeft->show();
        ImageLeft->raise();
        ImageRight->hide();
    } else if (BoxPos.x() >= Box.width() - ImageRight->width() - 8 && Prepare(ImageRight, "Qright.png")) {
        ImageRight->move(ScrollX + Box.width() - ImageRight->width() - 8,
                         ScrollY + (Box.height() - ImageRight->height()) / 2);
        ImageRight->show();
        ImageRight->raise();
        ImageLeft->hide();
    } else {
        ImageLeft->hide();
        ImageRight->hide();
    }
}
