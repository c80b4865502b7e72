// The shared-module wrappers against stand-in modules built in the test tree.
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "platform/classes/Registry.h"
#include "platform/graphics/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstring>
#include <set>

namespace {

const QString LibraryMissing = "无法加载库组件，请检查是否正常安装Ovix！";

class DllLib : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FProgram.isValid() && FRegistry.isValid());
        ASSERT_TRUE(QDir().mkpath(FProgram.filePath("dll")));
        FSaved = FolderData;
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(FProgram.path() + '/'));
        TRegistry::SetStoreFolder(FRegistry.path());
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            FShown << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        FreeDllModule();
        SetMessageBoxHook({});
        TRegistry::SetStoreFolder({});
        FolderData = FSaved;
    }
    void Install(const char *Module)
    {
        ASSERT_TRUE(QFile::copy(QString(OVIX_FAKE_MODULE_DIR "/") + Module, FProgram.filePath(QString("dll/") + Module)));
    }
    // The module as loaded now, or null; asks without loading it.
    QByteArray Loaded(const char *Module, const char *Export) const
    {
        void *Handle = dlopen(QFile::encodeName(FProgram.filePath(QString("dll/") + Module)).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!Handle)
            return {};
        QByteArray Answer = "loaded";
        if (Export && !qstrcmp(Export, "FakeRegisterCount"))
            Answer = QByteArray::number(reinterpret_cast<int32_t (*)()>(dlsym(Handle, Export))());
        else if (Export)
            Answer = reinterpret_cast<const char *(*)()>(dlsym(Handle, Export))();
        dlclose(Handle);
        return Answer;
    }

    QTemporaryDir FProgram, FRegistry;
    TWindowFolder FSaved;
    QStringList FShown;
};

TEST_F(DllLib, MissingModuleGivesDefaultsAndItsMessage)
{
    const struct {
        const char *Name;
        std::function<bool()> Call; // true when the default came back
        QString Message;
    } Cases[] = {
        {"ShowPrompt", [] { return DllShowPrompt("c", "t", 1, 1) == 2; }, LibraryMissing},
        {"SetFuncDegree", [] { return DllSetFuncDegree("c", 1, 100, 1, 50) == -2000; }, LibraryMissing},
        {"ShowSetFeather", [] { return DllShowSetFeather() == -1; }, LibraryMissing},
        {"ShowSelPathClass", [] { return DllShowSelPathClass("c", "p", "/f", "n", "l").empty(); }, LibraryMissing},
        {"ShowImageSize", [] { int W = 1, H = 1; return DllShowImageSize(nullptr, "a.jpg", W, H) == -1; }, LibraryMissing},
        {"ShowActiveWallPaper", [] { return !DllShowActiveWallPaper(); }, LibraryMissing},
        {"ShowMoveFolder", [] { return !DllShowMoveFolder(1); }, "无法加载组件库，请检查是否正常安装Ovix！"},
        {"ShowRecord", [] { DllShowRecord(nullptr, nullptr); return true; },
         "没有安装摄像头、摄像头存在问题或没有正常安装微软媒体播放器8.0以上版本！"},
        {"ShowAbout", [] { DllShowAbout(0, "", "1.0"); return true; }, QString()},
        {"ColorQuantize", [] { TBitmap B; return ExternalColorQuantize(&B) == 0; }, QString()},
    };
    for (const auto &Case : Cases) {
        FShown.clear();
        EXPECT_TRUE(Case.Call()) << Case.Name;
        EXPECT_TRUE(Case.Call()) << Case.Name; // tried again, with its message again
        const QStringList Expected = Case.Message.isEmpty() ? QStringList() : QStringList{Case.Message, Case.Message};
        EXPECT_EQ(FShown, Expected) << Case.Name;
    }

    // The mouse-habit question is asked only while it is open: no load, no message.
    FShown.clear();
    int Wheel = 1, Dbl = 0, Click = 7;
    DllPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_TRUE(FShown.isEmpty());
    Wheel = 2;
    DllPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_EQ(FShown, QStringList{LibraryMissing});
}

TEST_F(DllLib, ModuleIsLoadedAndRegisteredOnce)
{
    Install("OvixLib.so");
    EXPECT_EQ(DllShowPrompt("c", "t", 3, 1), 13);
    EXPECT_EQ(DllSetFuncDegree("c", 1, 100, 1, 21), 42);
    EXPECT_EQ(Loaded("OvixLib.so", "FakeRegisterCount"), "1");
    EXPECT_EQ(Loaded("OvixLib.so", "FakeProgramFolder"), FolderText(FolderData.ProgramFolder).c_str());

    // A missing export or an exception inside the module: the default, no message.
    EXPECT_EQ(DllShowSetFeather(), -1);
    EXPECT_EQ(DllShowPrompt("c", "t", 3, 99), 2);
    EXPECT_TRUE(FShown.isEmpty());
    EXPECT_EQ(DllShowSelPathClass("c", "p", "D:/pics", "n", "l"), "chosen:D:/pics");

    int Wheel = 1, Dbl = 0, Click = 7;
    DllPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_EQ(Click, 7);
    Dbl = 3;
    DllPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_EQ(std::tuple(Wheel, Dbl, Click), std::tuple(1, 0, 8));

    FreeDllModule();
    EXPECT_EQ(Loaded("OvixLib.so", nullptr), "");
    EXPECT_EQ(DllShowPrompt("c", "t", 4, 0), 4);
    EXPECT_EQ(Loaded("OvixLib.so", "FakeRegisterCount"), "1");
}

TEST_F(DllLib, MovedFolderAndWallpaperSettingsAreReadAgain)
{
    Install("OvixLib.so");
    const QString Program = FProgram.path() + '/';
    EXPECT_FALSE(DllShowMoveFolder(0));
    EXPECT_EQ(FolderText(FolderData.FavoritesFolder), FolderText(FSaved.FavoritesFolder));

    EXPECT_TRUE(DllShowMoveFolder(1));
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.FavoritesFolder)), Program + "OvixFav/收藏夹");
    {
        TRegistry Registry;
        ASSERT_TRUE(Registry.OpenKey("Software\\Varnel\\Ovix", true));
        Registry.WriteString("OvixFolder", "/data/新位置\\");
    }
    EXPECT_TRUE(DllShowMoveFolder(1));
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.FavoritesFolder)), "/data/新位置/收藏夹");
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.CaptureFolder)), "/data/新位置/屏幕捕捉");

    QFile Ini(FProgram.filePath("Ovix.ini"));
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("[ActiveWall]\r\nAciveFolder=/pics/wall\r\nInterval=5\r\nViewType=2\r\nActived=1\r\n");
    Ini.close();
    ActiveWallPaper = {};
    EXPECT_TRUE(DllShowActiveWallPaper());
    EXPECT_EQ(ActiveWallPaper.AciveFolder, "/pics/wall");
    EXPECT_EQ(ActiveWallPaper.Interval, 300000);
    EXPECT_EQ(ActiveWallPaper.ViewType, 2);
    EXPECT_TRUE(ActiveWallPaper.Actived);
    EXPECT_FALSE(ActiveWallPaper.RestoreOldWP);
}

TEST_F(DllLib, ResizeDialogAsksTheHostForFileSizes)
{
    Install("OvixLib.so");
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 30);
    int Width = 40, Height = 30;
    // A size that cannot be saved is estimated as 0.
    EXPECT_EQ(DllShowImageSize(&Picture, WideToAnsi(FProgram.filePath("missing/a.jpg")), Width, Height), 0);

    // The module has the half-size picture saved at the quality level and gets the file's size.
    const AnsiString Source = WideToAnsi(FProgram.filePath("a.jpg"));
    OvixConfig.SaveQuality = 4;
    Width = 40, Height = 30;
    const int Size = DllShowImageSize(&Picture, Source, Width, Height);
    const QFileInfo Estimate(FProgram.filePath("a.jpg.est.jpg"));
    ASSERT_TRUE(Estimate.isFile());
    EXPECT_GT(Size, 0);
    EXPECT_EQ(Size, Estimate.size());
    EXPECT_EQ(QImage(Estimate.filePath()).size(), QSize(20, 15));
    EXPECT_EQ(Width, 4); // the module received the save quality level
    EXPECT_FALSE(DllLoaded());
    OvixConfig = {};
}

// Distinct B,G,R colours of a 24- or 32-bit bitmap.
int ColourCount(TBitmap &B)
{
    const int Step = B.PixelFormat() == pf24bit ? 3 : 4;
    std::set<uint32_t> Colours;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const uint8_t *P = B.ScanLine(y) + x * Step;
            Colours.insert(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16);
        }
    return int(Colours.size());
}

TEST(ColorQuantize, ReducesInPlaceToAPaletteKeepingFormatAndAlpha)
{
    for (const TPixelFormat Format : {pf24bit, pf32bit}) {
        // 64 x 64 smooth colours: 4096 of them.
        TBitmap B, Original;
        B.SetPixelFormat(Format);
        B.SetSize(64, 64);
        const int Step = Format == pf24bit ? 3 : 4;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t *P = B.ScanLine(y) + x * Step;
                P[0] = uint8_t(x * 4), P[1] = uint8_t(y * 4), P[2] = uint8_t((x + y) * 2);
                if (Step == 4)
                    P[3] = uint8_t(x + y);
            }
        Original.Assign(B);
        ASSERT_EQ(ColourCount(B), 4096);
        const int Result = ExternalColorQuantize(&B);
        EXPECT_GT(Result, 0);
        EXPECT_LE(Result, 256);
        EXPECT_EQ(B.PixelFormat(), Format);
        EXPECT_LE(ColourCount(B), 256);
        EXPECT_GT(ColourCount(B), 64) << "a palette, not a few flat colours";
        double Error = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < Step; ++c) {
                    const int Was = Original.ScanLine(y)[x * Step + c], Now = B.ScanLine(y)[x * Step + c];
                    if (c == 3) {
                        ASSERT_EQ(Now, Was) << "alpha kept";
                    }
                    Error += std::abs(Now - Was);
                }
        EXPECT_LT(Error / (64 * 64 * 3), 10.0) << "close to the picture";
    }
    // Few colours stay exactly as they are; empty and indexed bitmaps are left alone.
    TBitmap Few;
    Few.SetPixelFormat(pf24bit);
    Few.SetSize(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            std::memcpy(Few.ScanLine(y) + x * 3, x < 5 ? "\x00\x00\xff" : "\x10\x80\x20", 3);
    TBitmap Copy;
    Copy.Assign(Few);
    EXPECT_GT(ExternalColorQuantize(&Few), 0);
    EXPECT_EQ(Few.ToQImage(), Copy.ToQImage());
    TBitmap Empty, Indexed;
    EXPECT_EQ(ExternalColorQuantize(&Empty), 0);
    EXPECT_EQ(ExternalColorQuantize(nullptr), 0);
    Indexed.SetPixelFormat(pf8bit);
    Indexed.SetSize(4, 4);
    EXPECT_EQ(ExternalColorQuantize(&Indexed), 0);
    EXPECT_EQ(Indexed.PixelFormat(), pf8bit);
}

} // namespace
