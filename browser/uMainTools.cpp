// The main window's tool commands that hand over to the shared dialogs
// library: importing pictures from a device, moving the user data and cache
// folders, and the plug-in manager.
#include "browser/uMain.h"
#include "viewer/uView.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"

#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/rtl/PathAlias.h"

#include <QScopeGuard>
#include <QAction>
#include <QKeySequence>
#include <QStyle>
#include <QToolBar>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <cstdlib>

void TfmMain::CreateToolCommands()
{
    auto Add = [this](const char *Name, const char *Caption, int Tag) {
        auto *Item = new QAction(QString::fromUtf8(Caption), MenuTool);
        Item->setObjectName(QLatin1String(Name));
        ::SetTag(Item, Tag);
        return Item;
    };
    MenuImport = Add("MenuImport", "从移动设备获取图像", 0);
    MenuMoveFavorite = Add("MenuMoveFavorite", "迁移收藏夹", 2);
    MenuMoveDbCache = Add("MenuMoveDbCache", "迁移数据库和缓冲区", 3);
    NPluginManage = Add("NPluginManage", "插件管理(&P)", 0);
    auto *Separator = new QAction(MenuTool);
    Separator->setSeparator(true);
    MenuTool->insertActions(MenuSetup, {MenuImport, MenuMoveFavorite, MenuMoveDbCache, NPluginManage, Separator});
    connect(MenuImport, &QAction::triggered, this, [this] { MenuImportClick(); });
    for (QAction *Item : {MenuMoveFavorite, MenuMoveDbCache})
        connect(Item, &QAction::triggered, this, [this, Item] { MenuMoveAlbumFolderClick(Item); });
    connect(NPluginManage, &QAction::triggered, this, [this] { NPluginManageClick(); });

    // The camera: tool menu (F6), tool bar and tray menu.
    NCamRecord = Add("NCamRecord", "拍照录像", 0);
    NCamRecord->setShortcut(QKeySequence(Qt::Key_F6));
    MenuTool->insertAction(MenuImport, NCamRecord);
    if (auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar1"))) {
        BtnCamera = Bar->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("拍照"));
        BtnCamera->setObjectName(QStringLiteral("BtnCamera"));
    }
    NTrayCamRecord = new QAction(QStringLiteral("拍照录像"), PopupTray);
    NTrayCamRecord->setObjectName(QStringLiteral("NTrayCamRecord"));
    PopupTray->insertAction(NTrayAbout, NTrayCamRecord);
    for (QAction *Item : {NCamRecord, BtnCamera, NTrayCamRecord})
        if (Item)
            connect(Item, &QAction::triggered, this, [this] { MenuRecordClick(); });
    TerminateSelf = [] {
        // No destructor runs past this point: this run's alias links go now.
        RemoveAliasRunFolders();
        std::_Exit(0);
    };
    RestartProgram = [this] {
        // The other instances of this program file (the user's own) go, a new
        // one starts without arguments, and this one ends; nothing of the normal
        // shut-down runs, the cache it would write to is gone.
        const QString Program = QCoreApplication::applicationFilePath();
        KillProcessesByName(WideToAnsi(QFileInfo(Program).fileName()));
        if (StartProgram)
            StartProgram(Program, {});
        TerminateSelf();
    };
}

void TfmMain::MenuImportClick()
{
    // The mover writes many files: the trees and the list catch up afterwards.
    DisableChangeNotify();
    const auto On = qScopeGuard([this] { EnableChangeNotify(); });
    if (DllShowMoveFolder(1) && (PageFolder->currentIndex() == 2 || PageFolder->currentIndex() == 3))
        MenuRefreshClick(nullptr);
}

void TfmMain::MenuMoveAlbumFolderClick(QObject *Sender)
{
    const int Tag = GetTag(Sender);
    if (Tag == 3 && ConfirmYesNo(QStringLiteral("迁移数据库和缓冲区将自动关闭所有Ovix，是否继续？")) != QMessageBox::Yes)
        return;
    DisableChangeNotify();
    const auto On = qScopeGuard([this] { EnableChangeNotify(); });
    if (!DllShowMoveFolder(Tag))
        return;
    if (Tag == 2)
        PrepareFavorites();
    else if (Tag == 3 && RestartProgram)
        RestartProgram();
}

void TfmMain::MenuRecordClick()
{
    // The camera plug-in loads its GIF frames and resizes its photo frames through the view window.
    if (fmView)
        DllShowRecord(&HostLoadImage, &HostImageCommand);
    else
        DllShowRecord(nullptr, nullptr);
    MenuRefreshClick(nullptr);
}

void TfmMain::NPluginManageClick()
{
    DllShowPluginManage();
}
