// The view window's tool and help items served by the main window.
#include "browser/uMain.h"

#include "viewer/uView.h"
#include "core/uZyConfig.h"
#include "core/ui/uZyDllLib.h"
#include "platform/forms/Named.h"

#include <QAction>
#include <QMenu>

void InstallViewToolCommands(TfmMain &Main, TfmView *View)
{
    QMenu *Tool = View->MenuTool;
    Tool->addSeparator();
    auto Add = [View](QMenu *Menu, const char *Name, const QString &Caption, std::function<void()> Run) {
        QAction *Item = Named(Menu->addAction(Caption), Name);
        QObject::connect(Item, &QAction::triggered, View, std::move(Run));
        return Item;
    };
    Add(Tool, "MenuImportPic", QStringLiteral("从移动设备获取图像"), [&Main] { Main.MenuImportClick(); });
    QAction *Record = Add(Tool, "MenuRecord", QStringLiteral("拍照录像"), [&Main] { Main.MenuRecordClick(); });
    Record->setShortcut(QKeySequence(Qt::Key_F6));
    View->addAction(Record);
    // The main window's external programs, listed under the view window's tool menu too.
    QMenu *Shell = Named(Tool->addMenu(QStringLiteral("外部命令")), "MenuShellOperate");
    QObject::connect(Shell, &QMenu::aboutToShow, View, [&Main, Shell] {
        Main.MenuShellOperateClick();
        Shell->clear();
        if (Main.MenuShellOperate)
            Shell->addActions(Main.MenuShellOperate->actions());
    });
    Add(Tool, "NPluginManage", QStringLiteral("插件管理(&P)"), [] { DllShowPluginManage(); });
    Tool->addSeparator();
    for (const auto &[Name, Caption, Page] :
         {std::tuple{"MenuSetup", "选项(&O)...", 0}, std::tuple{"MenuFileAssociation", "文件关联(&A)", 1}}) {
        QAction *Item = Add(Tool, Name, QString::fromUtf8(Caption), [&Main, Page = Page] { Main.ShowOptionsDialog(Page); });
        ::SetTag(Item, Page);
    }
    View->MenuHelp->addSeparator();
    Add(View->MenuHelp, "MenuAbout", QStringLiteral("关于"), [&Main] { Main.MenuAboutClick(); });
}
