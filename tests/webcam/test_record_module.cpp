// OvixRecord.so as a host uses it: linked into a program folder's "dll/",
// registered with a folder record that names another program folder, and its
// capture window driven on the synthetic camera.
#include "record_fixture.h"
#include "tests/decorate/frame_fixtures.h"
#include "tests/dialogs/ModalDriver.h"

#include "core/mhQuickIni.h"
#include "core/uZyDllExports.h"

#include <QFile>
#include <QRadioButton>
#include <cstring>
#include <dlfcn.h>

using namespace recordtest;

namespace {

class RecordModule : public ::testing::Test {
protected:
    // Loaded once: a module that uses C++ inline statics stays in memory after
    // dlclose, so a second load would find the first one's program folder.
    static void SetUpTestSuite()
    {
        Program = new QTemporaryDir;
        Root = Program->path() + "/";
        QDir().mkpath(Root + "dll");
        ASSERT_TRUE(QFile::link(OVIX_RECORD_MODULE, Root + "dll/OvixRecord.so"));
        Handle = dlopen(QFile::encodeName(Root + "dll/OvixRecord.so").constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Handle, nullptr) << dlerror();
        SetMyFolderData = reinterpret_cast<TSetMyFolderData>(dlsym(Handle, "SetMyFolderData"));
        ShowRecord = reinterpret_cast<TOvixShowRecord>(dlsym(Handle, "OvixShowRecord"));
        ASSERT_TRUE(SetMyFolderData && ShowRecord);
        TWindowFolder Folders{};
        std::strcpy(Folders.ProgramFolder, "/nowhere/program/");
        SetMyFolderData(qApp, &Folders);
    }
    static void TearDownTestSuite()
    {
        if (Handle)
            dlclose(Handle);
        delete Program;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Handle);
        QDir(Root + "out").removeRecursively();
        QDir(Root + "PhotoFrm").removeRecursively();
        QFile::remove(Root + "Ovix.ini");
        QDir().mkpath(Root + "out");
        qputenv("OVIX_CAMERA", "synthetic");
        Host = THostLog();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        qunsetenv("OVIX_CAMERA");
    }

    static QTemporaryDir *Program;
    static QString Root;
    static void *Handle;
    static TSetMyFolderData SetMyFolderData;
    static TOvixShowRecord ShowRecord;
    QStringList Boxes;
};
QTemporaryDir *RecordModule::Program = nullptr;
QString RecordModule::Root;
void *RecordModule::Handle = nullptr;
TSetMyFolderData RecordModule::SetMyFolderData = nullptr;
TOvixShowRecord RecordModule::ShowRecord = nullptr;

} // namespace

TEST_F(RecordModule, CapturesFramedShotsIntoTheChosenFolder)
{
    // Frame material and settings in the folder above "dll/", not the record's folder.
    frametest::MakeMaterial(Root + "PhotoFrm/ImgFrm/01简单", "f", frametest::NinePatchImage(),
                            frametest::NinePatchLines(""));
    {
        TmhQuickIni Ini(Root + "Ovix.ini");
        Ini.WriteString("Record", "SavePath", WideToAnsi(Root + "out"));
        Ini.WriteBool("Record", "AddFrm", true);
    }
    QString Caption;
    auto Shoot = [&](QWidget *W) {
        Caption = W->windowTitle();
        auto *Record = W->findChild<QPushButton *>("BtnRecord");
        ASSERT_NE(Record, nullptr);
        Record->click();
        Record->click();
        W->findChild<QPushButton *>("BtnExit")->click(); // closes, also over the shot preview
    };
    TModalDriver Driver({Shoot});
    ShowRecord(&HostLoad, &HostCommand);
    EXPECT_TRUE(Driver.Done());
    EXPECT_EQ(Caption, "我要录象");
    const QStringList Shots = FilesIn(Root + "out");
    ASSERT_EQ(Shots.size(), 2) << Boxes.join('|').toStdString();
    QRegularExpression Name("^照片\\d{8} \\d{6}-\\d{5}\\.jpg$");
    for (const QString &Shot : Shots)
        EXPECT_TRUE(Name.match(Shot).hasMatch()) << Shot.toStdString();
    const QImage Saved = LoadImage(Root + "out/" + Shots[0]);
    EXPECT_TRUE(frametest::NearColour(Saved.pixel(5, 5) & 0xFFFFFF, frametest::Red, 12));
    EXPECT_TRUE(Host.Commands.contains("10,384,384"));
    EXPECT_TRUE(Boxes.isEmpty());
    // The settings went back where they came from.
    TmhQuickIni Ini(Root + "Ovix.ini");
    EXPECT_EQ(AnsiToWide(Ini.ReadString("Record", "SavePath", "")), Root + "out");
    EXPECT_EQ(Ini.ReadInteger("Record", "Frame", -1), 0);
}

TEST_F(RecordModule, ManualGifFramesGoThroughTheHostsLoader)
{
    {
        TmhQuickIni Ini(Root + "Ovix.ini");
        Ini.WriteString("Record", "SavePath", WideToAnsi(Root + "out"));
        Ini.WriteInteger("Record", "CameraType", 4);
    }
    auto Run = [&](QWidget *W) {
        auto *Record = W->findChild<QPushButton *>("BtnRecord");
        Record->click();
        Record->click();
        W->findChild<QPushButton *>("BtnCancelMulti")->click();
        W->findChild<QPushButton *>("BtnExit")->click(); // closes, also over the animation's preview
    };
    // A box of the module's own (a failure) is read and closed.
    QString ModuleBox;
    auto Note = [&](QWidget *W) {
        if (auto *Box = qobject_cast<QMessageBox *>(W)) {
            ModuleBox = Box->text();
            Box->accept();
        }
    };
    TModalDriver Driver({Run, Note});
    ShowRecord(&HostLoad, &HostCommand);
    EXPECT_EQ(ModuleBox, "");
    EXPECT_EQ(Host.Loads, 2);
    EXPECT_EQ(FilesIn(Root + "out", "*.jpg"), QStringList());
    EXPECT_EQ(FilesIn(Root + "out", "*.gif").size(), 1);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
}
