// File associations on the desktop's tables in a temporary home, and the
// options dialog that edits them.
#include "browser/uFileAssociation.h"
#include "browser/uSetup.h"
#include "browser_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/files/TempFiles.h"
#include "tests/common/ScratchMount.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QRadioButton>
#include <QScopeGuard>
#include <cerrno>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

struct AssocFixture : ::testing::Test {
    QTemporaryDir Dir;
    QByteArray SavedEnv[3];
    const char *EnvNames[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"};
    TdcFileAssociation Component;

    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            SavedEnv[i] = qgetenv(EnvNames[i]);
            QDir().mkpath(Dir.path() + "/" + EnvNames[i]);
            qputenv(EnvNames[i], QFile::encodeName(Dir.path() + "/" + EnvNames[i]));
        }
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/prog/"));
        QDir().mkpath(Dir.path() + "/prog");
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            if (SavedEnv[i].isEmpty())
                qunsetenv(EnvNames[i]);
            else
                qputenv(EnvNames[i], SavedEnv[i]);
        }
        TRegistry::SetStoreFolder(QString());
        FolderData.ProgramFolder[0] = 0;
    }
    QString Ovix() const { return RunningProgramFile(); }
    QString QView() const { return QViewProgramFile(); }
    // Another program's entry, made the default of the extension's type.
    void InstallForeignOwner(const QString &Extension, const QString &Id = "viewer.desktop", bool WithExec = true)
    {
        const QString Apps = XdgAssoc::ApplicationsFolder();
        QDir().mkpath(Apps);
        WriteFile(Apps + "/" + Id, QByteArray("[Desktop Entry]\nType=Application\nName=Viewer\n") +
                                       (WithExec ? "Exec=/usr/bin/viewer %f\n" : ""));
        ASSERT_TRUE(XdgAssoc::SetDefaultApplication(XdgAssoc::MimeTypeOfExtension(Extension), Id));
    }
    QString Owner(const QString &Extension) const
    {
        return XdgAssoc::DefaultApplication(XdgAssoc::MimeTypeOfExtension(Extension));
    }
    QString OldApp(const QString &Extension) const
    {
        TRegistry R;
        R.SetRootKey(HKEY_CLASSES_ROOT);
        return R.OpenKeyReadOnly(OwnFileTypeKey(Extension)) ? R.ReadString("OldApp") : QString("<no key>");
    }
};

TEST_F(AssocFixture, AssociateRemembersTheOwnerAndReleaseGivesItBack)
{
    InstallForeignOwner(".png");
    AssociateExtension(Ovix(), ".png", Component);
    EXPECT_EQ(Owner(".png"), XdgAssoc::DesktopIdOf(Ovix()));
    EXPECT_EQ(OldApp(".png"), "viewer.desktop");
    // Again, and through the quick viewer and back: the real owner survives.
    AssociateExtension(Ovix(), ".png", Component);
    AssociateExtension(QView(), ".png", Component);
    AssociateExtension(Ovix(), ".png", Component);
    EXPECT_EQ(OldApp(".png"), "viewer.desktop");

    // A row of several extensions of one type: each counts, released once.
    UnassociateExtension(Ovix(), ".png", Component);
    EXPECT_EQ(Owner(".png"), "viewer.desktop");
    EXPECT_EQ(OldApp(".png"), "<no key>");
    // The two verbs stay offered on the owner's type.
    EXPECT_TRUE(XdgAssoc::AddedAssociations(XdgAssoc::MimeTypeOfExtension(".png"))
                    .contains(XdgAssoc::DesktopIdOf(Dir.path() + "/Ovix")));
    // Another program's type is not ours to give back.
    EXPECT_FALSE(Component.UnAssociate(".png", false, Ovix()));
    EXPECT_EQ(Owner(".png"), "viewer.desktop");
}

TEST_F(AssocFixture, OwnerWithoutACommandIsNotRemembered)
{
    InstallForeignOwner(".bmp", "broken.desktop", false);
    AssociateExtension(Ovix(), ".bmp", Component);
    EXPECT_EQ(OldApp(".bmp"), "");
    UnassociateExtension(Ovix(), ".bmp", Component);
    EXPECT_EQ(Owner(".bmp"), "");
}

TEST_F(AssocFixture, OwnershipComparesWholeProgramNames)
{
    AssociateExtension(Ovix(), ".gif", Component);
    EXPECT_TRUE(IsAssociatedWith(Component, Ovix(), ".gif"));
    EXPECT_FALSE(IsAssociatedWith(Component, QView(), ".gif"));
    // "ovix" against "ovixqview": a choice of one is not one of the other.
    const QString Folder = Dir.path() + "/prog/";
    AssociateExtension(Folder + "Ovix", ".tga", Component);
    EXPECT_FALSE(IsAssociatedWith(Component, Folder + "OvixQView", ".tga"));
    EXPECT_TRUE(IsAssociatedWith(Component, Folder + "Ovix", ".tga"));
    EXPECT_EQ(GetCommonTypesOwner(".gif"), 1);
    EXPECT_EQ(GetCommonTypesOwner(".gif, .png"), 2);
}

TEST_F(AssocFixture, DesktopEntryQuotesTheProgramAndCarriesBothVerbs)
{
    const QString Odd = Dir.path() + "/my \"pics\" $HOME 100%/Ovix";
    QDir().mkpath(QFileInfo(Odd).absolutePath());
    AssociateExtension(Odd, ".jpg", Component);
    Component.SetEXTENSION("jpg");
    EXPECT_EQ(Component.EXTENSION(), ".jpg");
    EXPECT_EQ(Component.ExtDescription, "ovix.desktop");
    EXPECT_EQ(Component.ExecutableFile, Odd);
    EXPECT_EQ(Component.ParamString, "%f");
    QFile Entry(XdgAssoc::ApplicationsFolder() + "/ovix.desktop");
    ASSERT_TRUE(Entry.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Entry.readAll());
    EXPECT_TRUE(Text.contains("Name=Ovix快速浏览"));
    EXPECT_TRUE(Text.contains("Name=Ovix编辑美化"));
    EXPECT_TRUE(Text.contains("Actions=QuickView;Edit;"));
    // A line break in a program path cannot be written: nothing is registered.
    EXPECT_FALSE(Component.Associate(".png", Dir.path() + "/a\nb", "%1", "", "", "", 0, false, true));
}

TEST_F(AssocFixture, CommandsTwoAndThreeLeaveAnOwnedJpegAlone)
{
    AssociateExtension(QView(), ".jpg", Component);
    RunAssociationCommand(2);
    EXPECT_EQ(Owner(".jpg"), XdgAssoc::DesktopIdOf(QView()));
    EXPECT_FALSE(IsAssociatedWith(Component, Ovix(), ".bmp"));
    // Uninstall gives every type back and marks the next start as the first.
    RemoveAllAssociations();
    EXPECT_EQ(Owner(".jpg"), "");
    TRegistry R;
    ASSERT_TRUE(R.OpenKeyReadOnly("Software\\Varnel\\Ovix"));
    EXPECT_EQ(R.ReadInteger("FirstRun"), 1);
}

// The options dialog, run modally: Body acts on it while it is up.
bool RunSetup(int Page, const QString &Text, const std::function<void(TfmSetup &)> &Body)
{
    QTimer::singleShot(0, [Body] {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *Form = qobject_cast<TfmSetup *>(W); Form && Form->isVisible()) {
                Body(*Form);
                return;
            }
    });
    return ShowSetupDialog(Page, Text, false);
}

int Row(TfmSetup &Form, const QString &Format)
{
    for (int i = 0; i < Form.lvFileType->topLevelItemCount(); ++i)
        if (Form.lvFileType->topLevelItem(i)->text(0) == Format)
            return i;
    return -1;
}

TEST_F(AssocFixture, SetupDialogPagesAndTheAssociationForm)
{
    for (const auto &[Asked, Shown] : {std::pair{-1, 0}, {4, 0}, {2, 2}, {3, 3}}) {
        int Current = -9;
        EXPECT_FALSE(RunSetup(Asked, QString(), [&](TfmSetup &Form) {
            Current = Form.PageControl1->currentIndex();
            Form.BtnCancel->click();
        }));
        EXPECT_EQ(Current, Shown) << Asked;
    }
    // "  ": the association page alone with exactly the common rows ticked.
    QStringList Ticked;
    bool DefaultShown = true, OtherTabs = true;
    RunSetup(2, "  ", [&](TfmSetup &Form) {
        for (int i = 0; i < Form.lvFileType->topLevelItemCount(); ++i)
            if (Form.RowTicked(i))
                Ticked << Form.lvFileType->topLevelItem(i)->text(0);
        DefaultShown = !Form.BtnDefault->isHidden();
        OtherTabs = Form.PageControl1->isTabVisible(0) || Form.PageControl1->isTabVisible(3);
        EXPECT_EQ(Form.PageControl1->currentIndex(), 1);
        Form.BtnCancel->click();
    });
    EXPECT_EQ(Ticked, (QStringList{"SWF", "BMP", "JPEG", "GIF", "TIFF", "PNG", "PSD"}));
    EXPECT_FALSE(DefaultShown);
    EXPECT_FALSE(OtherTabs);
}

TEST_F(AssocFixture, SetupOkMovesTickedRowsAndReleasesUntickedOnes)
{
    AssociateExtension(QView(), ".png", Component);
    AssociateExtension(QView(), ".gif", Component);
    // Unchanged ticks, program switched to Ovix: the ticked rows move.
    EXPECT_TRUE(RunSetup(1, " ", [&](TfmSetup &Form) {
        EXPECT_TRUE(Form.rbQView->isChecked());
        EXPECT_TRUE(Form.RowTicked(Row(Form, "PNG")));
        Form.SetRowTicked(Row(Form, "GIF"), false);
        Form.rbOvixView->setChecked(true);
        Form.BtnOK->click();
    }));
    EXPECT_TRUE(IsAssociatedWith(Component, Ovix(), ".png"));
    EXPECT_FALSE(IsAssociatedWith(Component, QView(), ".gif"));
    EXPECT_FALSE(IsAssociatedWith(Component, Ovix(), ".gif"));
}

// 全选 + 确定, then 全不选 + 确定: the desktop answers as before, read back as
// the desktop's own tool reads its tables.
TEST_F(AssocFixture, UntickingGivesTheTypesBackToWhatTheDesktopHad)
{
    // An installed viewer lists JPEG and PNG (no default chosen); the user chose another PNG viewer.
    const QString System = Dir.path() + "/system";
    QDir().mkpath(System + "/applications");
    WriteFile(System + "/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=sh %f\nMimeType=image/jpeg;image/png;\n");
    // The desktop's MIME database stays the system's.
    for (const QString &Shared : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (QFileInfo::exists(Shared + "/mime/mime.cache")) {
            QFile::link(Shared + "/mime", System + "/mime");
            break;
        }
    const QByteArray SavedDataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(System));
    // The desktop's tool takes a chosen program only when its command exists.
    QDir().mkpath(XdgAssoc::ApplicationsFolder());
    WriteFile(XdgAssoc::ApplicationsFolder() + "/pngview.desktop",
              "[Desktop Entry]\nType=Application\nName=PngView\nExec=sh %f\n");
    ASSERT_TRUE(XdgAssoc::SetDefaultApplication("image/png", "pngview.desktop"));
    auto Query = [&](const QString &Type) {
        QProcessEnvironment Env;
        Env.insert("PATH", qEnvironmentVariable("PATH"));
        Env.insert("HOME", Dir.path());
        for (const char *Name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            Env.insert(Name, qEnvironmentVariable(Name));
        QProcess P;
        P.setProcessEnvironment(Env);
        P.start("xdg-mime", {"query", "default", Type});
        P.waitForFinished(60000);
        return QString::fromUtf8(P.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(Query("image/jpeg"), "viewer.desktop");
    EXPECT_EQ(Query("image/png"), "pngview.desktop");

    RunSetup(1, " ", [](TfmSetup &Form) {
        Form.rbOvixView->setChecked(true);
        Form.BtnSelAll->click();
        Form.BtnOK->click();
    });
    const QString Own = XdgAssoc::DesktopIdOf(Ovix());
    EXPECT_EQ(Query("image/jpeg"), Own);
    EXPECT_EQ(Query("image/png"), Own);

    RunSetup(1, " ", [](TfmSetup &Form) {
        Form.BtnSelNone->click();
        Form.BtnOK->click();
    });
    EXPECT_EQ(Query("image/jpeg"), "viewer.desktop");
    EXPECT_EQ(Query("image/png"), "pngview.desktop");
    // The user's table chooses only what the user had chosen; our entry offers neither type.
    auto Text = [](const QString &Name) {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    };
    const QString Chosen = Text(XdgAssoc::MimeAppsFile());
    EXPECT_TRUE(Chosen.contains("image/png=pngview.desktop;")) << Chosen.toStdString();
    EXPECT_FALSE(Chosen.contains("image/jpeg=")) << Chosen.toStdString();
    const QString Entry = Text(XdgAssoc::ApplicationsFolder() + "/" + Own);
    EXPECT_FALSE(Entry.contains("image/jpeg")) << Entry.toStdString();
    EXPECT_FALSE(Entry.contains("image/png")) << Entry.toStdString();
    if (SavedDataDirs.isEmpty())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", SavedDataDirs);
}

// A configuration folder that takes nothing: the types whose association was
// not kept are named, with the desktop's table, instead of vanishing.
TEST_F(AssocFixture, AssociationsIntoAReadOnlyConfigFolderAreSaid)
{
    TScratchMount Config(Dir.path() + "/XDG_CONFIG_HOME", "size=1m", MS_RDONLY);
    TScratchMount Store(Dir.path() + "/registry", "size=1m", MS_RDONLY);
    if (!Config.Mounted() || !Store.Mounted())
        GTEST_SKIP() << "no right to mount";
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    RunSetup(1, " ", [](TfmSetup &Form) {
        Form.BtnSelNone->click();
        Form.rbOvixView->setChecked(true);
        Form.SetRowTicked(Row(Form, "PNG"), true);
        Form.SetRowTicked(Row(Form, "GIF"), true);
        Form.BtnOK->click();
    });
    EXPECT_FALSE(IsAssociatedWith(Component, Ovix(), ".png"));
    ASSERT_EQ(Said.size(), 1) << Said.join('|').toStdString();
    EXPECT_TRUE(Said[0].startsWith("保存设置失败：" + FileErrorText(EROFS))) << Said[0].toStdString();
    EXPECT_TRUE(Said[0].contains("以下文件类型的关联未能保存：GIF、PNG")) << Said[0].toStdString();
    EXPECT_TRUE(Said[0].endsWith("出错文件：" + XdgAssoc::MimeAppsFile())) << Said[0].toStdString();
}

TEST_F(AssocFixture, RawIsSharedByTwoRows)
{
    ApplyToExtensions(Ovix(), "raw, dng", true, Component);
    RunSetup(1, " ", [&](TfmSetup &Form) {
        EXPECT_TRUE(Form.RowTicked(Row(Form, "RAW")));
        EXPECT_FALSE(Form.RowTicked(Row(Form, "RW2")));
        // Unticking the RAW row releases "raw" too.
        Form.SetRowTicked(Row(Form, "RAW"), false);
        Form.BtnOK->click();
    });
    EXPECT_FALSE(IsAssociatedWith(Component, Ovix(), ".raw"));
    EXPECT_FALSE(IsAssociatedWith(Component, Ovix(), ".dng"));
}

TEST_F(AssocFixture, SetupOkStoresHabitsAndPromptsAtOnce)
{
    OvixConfig = TOvixConfig();
    RunSetup(0, QString(), [&](TfmSetup &Form) {
        EXPECT_EQ(Form.lblSaveQuality->text(), "好(推荐)");
        Form.BtnDefaultClick();
        Form.cbPromptSave->setChecked(false);
        Form.rgWheelAct->SetItemIndex(1);
        Form.SlideSaveQuality->setValue(5);
        EXPECT_EQ(Form.lblSaveQuality->text(), "最佳(文件过大，不建议)");
        Form.BtnOK->click();
    });
    EXPECT_EQ(OvixConfig.SaveQuality, 5);
    EXPECT_EQ(OvixConfig.SaveSearchCacheSize, 200);
    EXPECT_TRUE(OvixConfig.BrowHideFile);
    TmhQuickIni Ovix2(Dir.path() + "/prog/Ovix2.ini");
    EXPECT_EQ(Ovix2.ReadInteger("PromptSave", "NotPrompt1", -1), 1);
    EXPECT_EQ(Ovix2.ReadInteger("PromptSave", "NotPrompt2", -1), 0);
    TmhQuickIni Ini(Dir.path() + "/prog/Ovix.ini");
    EXPECT_EQ(Ini.ReadInteger("Common", "WheelAct", -1), 1);
    EXPECT_EQ(Ini.ReadInteger("Common", "ClickAct", -1), 1);
    // The options too, under the keys start-up reads: a restart without the
    // shut-down keeps them.
    EXPECT_EQ(Ini.ReadInteger("Save", "SaveQuality", -1), 5);
    EXPECT_EQ(Ini.ReadInteger("Save", "SaveSearchCacheSize", -1), 200);
    EXPECT_TRUE(Ini.ReadBool("Browser", "BrowHideFile", false));
    EXPECT_TRUE(Ini.ReadBool("Browser", "BrowVPreviewHint", false));
    // The reset ticked the common rows, so OK associated them.
    EXPECT_TRUE(IsAssociatedWith(Component, Ovix(), ".jpg"));
    OvixConfig = TOvixConfig();
    WheelAct = 2;
    ClickAct = 0;
}

} // namespace
