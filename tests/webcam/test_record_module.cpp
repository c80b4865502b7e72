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
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path() + "/";
        QDir().mkpath(Root + "dll");
        QDir().mkpath(Root + "out");
        ASSERT_TRUE(QFile::link(OVIX_RECORD_MODULE, Root + "dll/OvixRecord.so"));
        qputenv("OVIX_CAMERA", "synthetic");
        Host = THostLog();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        if (Handle)
            dlclose(Handle);
        SetMessageBoxHook({});
        qunsetenv("OVIX_CAMERA");
    }
    void Load()
    {
        Handle = dlopen(QFile::encodeName(Root + "dll/OvixRecord.so").constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Handle, nullptr) << dlerror();
        SetMyFolderData = reinterpret_cast<TSetMyFolderData>(dlsym(Handle, "SetMyFolderData"));
        ShowRecord = reinterpret_cast<TOvixShowRecord>(dlsym(Handle, "OvixShowRecord"));
        ASSERT_TRUE(SetMyFolderData && ShowRecord);
        TWindowFolder Folders{};
        std::strcpy(Folders.ProgramFolder, "/nowhere/program/");
        SetMyFolderData(qApp, &Folders);
    }

    QTemporaryDir Dir;
    QString Root;
    QStringList Boxes;
    void *Handle = nullptr;
    TSetMyFolderData SetMyFolderData = nullptr;
    TOvixShowRecord ShowRecord = nullptr;
};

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
    Load();
    QString Caption;
    auto Shoot = [&](QWidget *W) {
        Caption = W->windowTitle();
        auto *Record = W->findChild<QPushButton *>("BtnRecord");
        ASSERT_NE(Record, nullptr);
        Record->click();
        Record->click();
        W->findChild<QPushButton *>("BtnExit")->click(); // hides the shot preview
        W->findChild<QPushButton *>("BtnExit")->click(); // closes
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
