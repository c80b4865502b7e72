// The plug-in's binding to the camera-RAW decoder library in the program folder.
#include "webcam/uRawBinding.h"
#include "webcam/uRecordLib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class RawBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetRecordProgramFolder(Dir.path());
        FreeRawLibrary();
    }
    void TearDown() override
    {
        FreeRawLibrary();
        SetRecordProgramFolder(QString());
    }
    int Call()
    {
        TRawStdioTable Table;
        InitStdioCallbacks(Table);
        TRawContext Extra{};
        TRawInfo Info{};
        int32_t A1 = 0, A2 = 0, B1 = 0, B2 = 0;
        char T1[RawTextSize], T2[RawTextSize], T3[RawTextSize];
        return CallRawInfo(Table, Extra, Info, AnsiString(), false, false, 0, A1, A2, B1, B2, T1, T2, T3);
    }
    static bool Loaded(const char *Path)
    {
        void *H = dlopen(Path, RTLD_NOW | RTLD_NOLOAD);
        if (H)
            dlclose(H);
        return H != nullptr;
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(RawBinding, MissingLibraryGivesMinusThreeAndLoadsNothing)
{
    EXPECT_EQ(Call(), -3);
    EXPECT_FALSE(RawLibraryBound());
    TRawInfo Info{};
    AnsiString Maker, Model;
    int32_t A1, A2, B1, B2;
    EXPECT_FALSE(GetRawFileInfo(Dir.filePath("none.cr2"), Info, Maker, A1, A2, B1, B2, Model));
}

TEST_F(RawBinding, AnotherInterfaceVersionGivesMinusTwoAndIsUnloaded)
{
    ASSERT_TRUE(QFile::copy(OVIX_FAKE_RAW_V4, Dir.filePath("OvixRAW.so")));
    EXPECT_EQ(Call(), -2);
    EXPECT_FALSE(RawLibraryBound());
    EXPECT_FALSE(Loaded(QFile::encodeName(Dir.filePath("OvixRAW.so")).constData()));
}

TEST_F(RawBinding, TheDecoderLibraryBindsAndRefusesAFileThatIsNoRaw)
{
    ASSERT_TRUE(QFile::copy(OVIX_RAW_MODULE, Dir.filePath("OvixRAW.so")));
    ASSERT_TRUE(LoadRawLibrary());
    EXPECT_TRUE(RawLibraryBound());
    QFile Text(Dir.filePath("a.nef"));
    ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
    Text.write(QByteArray(4096, 'x'));
    Text.close();
    TRawInfo Info{};
    AnsiString Maker = "m", Model = "m";
    int32_t A1, A2, B1, B2;
    EXPECT_FALSE(GetRawFileInfo(Dir.filePath("a.nef"), Info, Maker, A1, A2, B1, B2, Model));
    EXPECT_FALSE(GetRawFileInfo(Dir.filePath("missing.nef"), Info, Maker, A1, A2, B1, B2, Model));
    FreeRawLibrary();
    EXPECT_FALSE(RawLibraryBound());
}
