// The view window's filter plug-in menu "PS滤镜", its tree on the right-hand
// panel, filter runs on the shown picture and imports of filter files.
#include "viewer/uView.h"
#include "core/uZyWideLib.h"

#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/KeyState.h"
#include "platform/rtl/AnsiString.h"
#include "processing/psfilter/uPSFilterLib.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>

namespace {

// Kept apart: the start-up thread's fill of the catalogue and the window's.
// The catalogue exists once it is filled.
std::mutex CatalogueFill;

QString FilterListFile()
{
    return ProgramFolderPath() + QStringLiteral("PSFilter/pscnfg.ini");
}

QString Key(int N)
{
    return QStringLiteral("f_%1").arg(N);
}

// Steps 1 and 2 of a menu build: the user's imported filters, then the
// filter folder with its sub-folders; the catalogue sorted.
void FillCatalogue()
{
    CreatePSPluginList();
    TPSPluginList &List = *PSPluginList();
    try {
        TmhQuickIni Ini(FilterListFile());
        const int Num = Ini.ReadInteger("Filters", "Num", 0);
        for (int N = 1; N <= Num; ++N) {
            const AnsiString Ident = WideToAnsi(Key(N));
            const AnsiString Path = Ini.ReadString("Filters", Ident, "");
            if (Path.empty())
                continue;
            if (!List.AddPluginFile(AnsiToWide(Path)))
                Ini.DeleteKey("Filters", Ident);
        }
    } catch (...) {
    }
    try {
        List.ScanFolder(ProgramFolderPath() + QStringLiteral("PSFilter"), true);
        List.Sort();
    } catch (...) {
    }
}

QTreeWidgetItem *TreeNode(QTreeWidgetItem *Parent, const QString &Text, int Image, int State)
{
    auto *Node = new QTreeWidgetItem(Parent, {Text});
    static const QStyle::StandardPixmap Icons[3] = {QStyle::SP_DirIcon, QStyle::SP_FileIcon,
                                                    QStyle::SP_MessageBoxInformation};
    if (QApplication::style())
        Node->setIcon(0, QApplication::style()->standardIcon(Icons[Image]));
    Node->setData(0, Qt::UserRole, State);
    return Node;
}

} // namespace

void TfmView::CreatePSFilterCommands()
{
    MenuPSFilter = new QMenu(QStringLiteral("PS滤镜"), this);
    MenuPSFilter->setObjectName(QStringLiteral("MenuPSFilter"));
    ::SetTag(MenuPSFilter, -1);
    menuBar()->insertMenu(MenuHelp->menuAction(), MenuPSFilter);
    MenuLastPSFilter = MenuPSFilter->addAction(QStringLiteral("上次滤镜操作"));
    MenuLastPSFilter->setObjectName(QStringLiteral("MenuLastPSFilter"));
    MenuLastPSFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    MenuLastPSFilter->setProperty("Hint", QStringLiteral("11"));
    MenuLastPSFilter->setEnabled(false);
    addAction(MenuLastPSFilter);
    N80 = MenuPSFilter->addMenu(QStringLiteral("PS 滤镜服务"));
    N80->setObjectName(QStringLiteral("N80"));
    MenuInportPSFilter = N80->addAction(QStringLiteral("导入滤镜"));
    MenuInportPSFilter->setObjectName(QStringLiteral("MenuInportPSFilter"));
    N80->addSeparator();
    // Portal pages; the help menu's set-up connects them to the portal command.
    MenuMorePSFilter = N80->addAction(QStringLiteral("获取滤镜"));
    MenuMorePSFilter->setObjectName(QStringLiteral("MenuMorePSFilter"));
    N87 = N80->addAction(QStringLiteral("使用帮助"));
    N87->setObjectName(QStringLiteral("N87"));
    N75 = MenuPSFilter->addSeparator();
    N75->setObjectName(QStringLiteral("N75"));
    connect(MenuPSFilter, &QMenu::aboutToShow, this, [this] { MenuPSClick(); });
    connect(MenuLastPSFilter, &QAction::triggered, this, [this] { MenuLastPSFilterClick(); });
    connect(MenuInportPSFilter, &QAction::triggered, this, [this] { MenuInportPSFilterClick(); });

    // The "PS滤镜" page of the right-hand panel: the tree and two buttons.
    AddPageBuilder(6, [this] { CreatePSFilterPage(); });
    // The tree is built with the menu when the page is first shown.
    connect(NotebookProperty, &QStackedWidget::currentChanged, this, [this](int Index) {
        if (Index == 6)
            MenuPSClick();
    });
}

void TfmView::CreatePSFilterPage()
{
    QWidget *Page = NotebookProperty->widget(6);
    auto *Layout = static_cast<QVBoxLayout *>(Page->layout());
    tvPSFilter = new QTreeWidget(Page);
    tvPSFilter->setObjectName(QStringLiteral("tvPSFilter"));
    tvPSFilter->setHeaderHidden(true);
    tvPSFilter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ::SetTag(tvPSFilter, -2);
    auto *Buttons = new QHBoxLayout;
    btnLastPSFilter = new QPushButton(QStringLiteral("上次操作"), Page);
    btnLastPSFilter->setObjectName(QStringLiteral("btnLastPSFilter"));
    btnInportPSFilter = new QPushButton(QStringLiteral("导入滤镜"), Page);
    btnInportPSFilter->setObjectName(QStringLiteral("btnInportPSFilter"));
    Buttons->addWidget(btnLastPSFilter);
    Buttons->addWidget(btnInportPSFilter);
    // In place of the page's stretch.
    if (QLayoutItem *Stretch = Layout->takeAt(Layout->count() - 1))
        delete Stretch;
    Layout->addWidget(tvPSFilter, 1);
    Layout->addLayout(Buttons);
    connect(btnLastPSFilter, &QPushButton::clicked, this, [this] { MenuLastPSFilterClick(); });
    connect(btnInportPSFilter, &QPushButton::clicked, this, [this] { MenuInportPSFilterClick(); });
    connect(tvPSFilter, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Node) {
        if (!FPSTreeQuiet)
            tvPSFilterChange(Node);
    });
    connect(tvPSFilter, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *Node) {
        if (!FPSTreeQuiet)
            tvPSFilterMouseDown(Node);
    });
}

void TfmView::PreparePSFilterMenu()
{
    if (QThread::currentThread() == thread()) {
        MenuPSClick();
        return;
    }
    {
        const std::lock_guard<std::mutex> Lock(CatalogueFill);
        if (!PSPluginList())
            FillCatalogue();
    }
    QMetaObject::invokeMethod(this, [this] { MenuPSClick(); }, Qt::QueuedConnection);
}

void TfmView::MenuPSClick()
{
    if (MenuPSFilter->actions().size() >= 4)
        return;
    {
        // The start-up thread may still be filling: its build follows.
        std::unique_lock<std::mutex> Lock(CatalogueFill, std::try_to_lock);
        if (!Lock.owns_lock())
            return;
        MenuPSFilter->setProperty("Hint", QString());
        if (!PSPluginList())
            FillCatalogue();
    }
    BuildPSFilterItems();
}

void TfmView::BuildPSFilterItems()
{
    BuildPropertyPage(6);
    TPSFilterMenu Model;
    try {
        BuildPSFilterMenu(Model, ProgramFolderPath());
    } catch (...) {
    }
    MenuPSFilter->setProperty("Hint", QString::fromStdString(Model.Hint));
    for (const TPSFilterCategory &Category : Model.Categories) {
        QMenu *Sub = MenuPSFilter->addMenu(Category.Caption);
        Sub->setObjectName(Category.Name);
        Sub->menuAction()->setObjectName(Category.Name);
        for (const TPSFilterMenuItem &Item : Category.Items) {
            QAction *Action = Sub->addAction(Item.Caption);
            Action->setObjectName(Item.Name);
            ::SetTag(Action, Item.Tag);
            connect(Action, &QAction::triggered, this, [this, Action] { RunPSFilterItem(Action); });
        }
    }

    FPSTreeQuiet = true;
    FLastPSNode = nullptr;
    tvPSFilter->clear();
    const QList<QAction *> Items = MenuPSFilter->actions();
    if (Items.size() < 4) {
        TreeNode(tvPSFilter->invisibleRootItem(), QStringLiteral("请先安装滤镜..."), 2, -2);
        MenuPSFilter->setProperty("Hint", QStringLiteral("-"));
    } else {
        tvPSFilter->setUpdatesEnabled(false);
        for (int I = 3; I < Items.size(); ++I) {
            QTreeWidgetItem *Root = TreeNode(tvPSFilter->invisibleRootItem(), Items[I]->text(), 0, -1);
            if (QMenu *Sub = Items[I]->menu())
                for (QAction *Filter : Sub->actions())
                    TreeNode(Root, Filter->text(), 1, ::GetTag(Filter));
        }
        tvPSFilter->expandAll();
        tvPSFilter->setUpdatesEnabled(true);
    }
    tvPSFilter->setCurrentItem(nullptr);
    FPSTreeQuiet = false;
}

void TfmView::RunPSFilterItem(QObject *Sender)
{
    if (!Sender || !HasStillPicture() || !PSPluginList())
        return;
    bool &Running = EffectRunningFlag();
    if (TryBeginEffect(Running))
        return;
    struct TEnd {
        TfmView *View;
        bool &Flag;
        ~TEnd()
        {
            Flag = false;
            View->StatusGauge()->hide();
        }
    } End{this, Running};
    const bool Repeat = qobject_cast<QAction *>(Sender) && Sender->property("Hint").toString() == QStringLiteral("11");
    QRect Rect(0, 0, 0, 0);
    if (HasSelection)
        GetSelectionRect(Rect);
    const int Index = ::GetTag(Sender);
    TBitmap &Picture = Image1->Picture().Bitmap();

    TPSFilterUi Ui;
    Ui.OwnerWindow = intptr_t(winId());
    Ui.OnProgress = [this](TPSFilterHost *Host, int Done, int Total) { ShowFilterProgress(Host, Done, Total); };
    Ui.ChooseColor = PSChooseColor ? PSChooseColor : [this](int &Red, int &Green, int &Blue) {
        const QColor Color = QColorDialog::getColor(Qt::white, this);
        if (!Color.isValid())
            return false;
        Red = Color.red();
        Green = Color.green();
        Blue = Color.blue();
        return true;
    };
    // Escape held down cancels the run; keys typed meanwhile (that Escape
    // too) are dropped once the window takes input again.
    Ui.EscapePressed = PSEscapePressed ? PSEscapePressed : [] { return EscapeKeyDown(); };
    QString Error;
    const bool Done = RunPSFilter(Ui, Picture, Index, Repeat, Rect, &Error);
    TInputSwallower::SwallowFor(this, 200);
    if (!Done) {
        if (!Error.isEmpty())
            ShowInfoBox(Error);
        return;
    }
    ::SetTag(MenuLastPSFilter, Index);
    const QString Parameters = LastFilterParametersFile();
    MenuLastPSFilter->setEnabled(!Parameters.isEmpty() && QFileInfo::exists(Parameters));
    Image1->InvalidateCache();
    ApplyZoom(MyViewContent.SizeMode, false, true, false, QString());
    PushUndoStep(UndoList, Picture, 0);
}

void TfmView::MenuLastPSFilterClick()
{
    if (MenuLastPSFilter->isEnabled())
        RunPSFilterItem(MenuLastPSFilter);
    else
        ShowInfoBox(QStringLiteral("还没有使用过滤镜，请先在滤镜列表中选择要使用的滤镜！"));
}

void TfmView::ShowFilterProgress(void *Host, int Done, int Total)
{
    if (Host && Done != Total && Total > 0) {
        StatusGauge()->setRange(0, 100);
        StatusGauge()->setValue(int(qint64(Done) * 100 / Total));
        StatusGauge()->show();
    } else {
        StatusGauge()->hide();
    }
    StatusGauge()->repaint();
}

void TfmView::tvPSFilterChange(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    const int State = Node->data(0, Qt::UserRole).toInt();
    ::SetTag(tvPSFilter, State);
    if (State < 0) {
        FLastPSNode = nullptr;
        return;
    }
    FLastPSNode = Node;
    // Clicks are not taken until the run and its repaint are over.
    FPSTreeQuiet = true;
    RunPSFilterItem(tvPSFilter);
    QTimer::singleShot(300, this, [this] { FPSTreeQuiet = false; });
}

void TfmView::tvPSFilterMouseDown(QTreeWidgetItem *Node)
{
    // A click on the node of the last run selects nothing new: run it again.
    if (Node && Node == FLastPSNode && tvPSFilter->currentItem() == Node)
        tvPSFilterChange(Node);
}

void TfmView::MenuInportPSFilterClick()
{
    if (!PSImportDialog)
        PSImportDialog = [this] {
            QFileDialog Dialog(this, QStringLiteral("导入 PS 滤镜"), QString(), QStringLiteral("PS滤镜 (*.8bf)"));
            Dialog.setFileMode(QFileDialog::ExistingFiles);
            Dialog.setSizeGripEnabled(true);
            return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles() : QStringList();
        };
    const QStringList Files = PSImportDialog();
    if (Files.isEmpty())
        return;
    int Imported = 0;
    {
        TmhQuickIni Ini(FilterListFile());
        const int Known = Ini.ReadInteger("Filters", "Num", 0);
        QStringList KnownPaths;
        for (int N = 1; N <= Known; ++N)
            KnownPaths << AnsiToWide(Ini.ReadString("Filters", WideToAnsi(Key(N)), ""));
        for (int J = 0; J < Files.size(); ++J) {
            const QString &File = Files[J];
            if (KnownPaths.contains(File, Qt::CaseInsensitive)) {
                ++Imported;
            } else if (CheckPSFilterFile(File)) {
                ++Imported;
                Ini.WriteString("Filters", WideToAnsi(Key(Known + J + 1)), PathToStoredText(File));
            } else {
                ShowInfoBox(QStringLiteral("滤镜") + QFileInfo(File).fileName() + QStringLiteral("导入失败！"));
            }
        }
        Ini.WriteInteger("Filters", "Num", Known + int(Files.size()));
    }
    if (Imported == 0)
        return;
    {
        const std::lock_guard<std::mutex> Lock(CatalogueFill);
        FreePSFilterGlobals();
    }
    const QList<QAction *> Items = MenuPSFilter->actions();
    for (int I = 3; I < Items.size(); ++I) {
        MenuPSFilter->removeAction(Items[I]);
        if (QMenu *Sub = Items[I]->menu())
            Sub->deleteLater();
        else
            Items[I]->deleteLater();
    }
    MenuPSClick();
    ShowInfoBox(QStringLiteral("已成功导入 %1 个滤镜！").arg(Imported));
}

void TfmView::CompactFilterList()
{
    try {
        TmhQuickIni Ini(FilterListFile());
        const int Num = Ini.ReadInteger("Filters", "Num", 0);
        QStringList Kept;
        for (int N = 1; N <= Num; ++N) {
            const QString Path = AnsiToWide(Ini.ReadString("Filters", WideToAnsi(Key(N)), ""));
            if (!Path.isEmpty() && QFileInfo(Path).isFile())
                Kept << Path;
        }
        if (Kept.size() == Num)
            return;
        Ini.WriteInteger("Filters", "Num", int(Kept.size()));
        for (int I = 0; I < Kept.size(); ++I)
            Ini.WriteString("Filters", WideToAnsi(Key(I + 1)), PathToStoredText(Kept[I]));
    } catch (...) {
    }
}

void TfmView::ReleasePSFilters()
{
    const std::lock_guard<std::mutex> Lock(CatalogueFill);
    FreePSFilterGlobals();
}
