// Slideshow settings in "Ovix.ini", the enabled-transition lists and the
// collection of a folder's pictures.
#include "animation/uSlideConfig.h"
#include "animation/ui/uSlideEffectList.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString IniIn(const QTemporaryDir &Dir)
{
    return Dir.filePath(QStringLiteral("Ovix.ini"));
}

void Touch(const QString &Path)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("x");
}

QSet<QString> Names(const TStringList &List)
{
    QSet<QString> Result;
    for (int I = 0; I < List.Count(); ++I)
        Result.insert(AnsiToWide(List[I]));
    return Result;
}

} // namespace

TEST(SlideConfig, MissingKeysGiveTheDefaults)
{
    QTemporaryDir Dir;
    TmhQuickIni Ini(IniIn(Dir));
    TSlideConfig C;
    C.Interval = 7000;
    C.iViewBigImage = 0;
    C.SlideEffect = "1";
    ReadSlideConfig(Ini, "Slide", C);
    EXPECT_FALSE(C.ShowSubFolder);
    EXPECT_EQ(C.ShowType, 0);
    EXPECT_EQ(C.Interval, 3000);
    EXPECT_EQ(C.Order, 0);
    EXPECT_FALSE(C.bViewBigImage);
    EXPECT_EQ(C.iViewBigImage, 3);
    EXPECT_TRUE(C.bContinueView);
    EXPECT_EQ(C.SlideEffect, DefaultSlideEffect);
    TStringList Enabled;
    ParseEffectList(Enabled, C.SlideEffect, 70);
    EXPECT_EQ(Enabled.Count(), 46);
}

TEST(SlideConfig, RoundTripKeepsEveryStoredField)
{
    QTemporaryDir Dir;
    TSlideConfig Out;
    Out.ShowSubFolder = true;
    Out.ShowType = 2;
    Out.Interval = 9000;
    Out.Order = 1;
    Out.bViewBigImage = true;
    Out.iViewBigImage = 5;
    Out.bContinueView = false;
    Out.SlideEffect = "4,44,68";
    {
        TmhQuickIni Ini(IniIn(Dir));
        WriteSlideConfig(Ini, "Slide", Out);
    }
    TSlideConfig In;
    In.PlayState = 2;
    In.BackColor = 0x123456;
    {
        TmhQuickIni Ini(IniIn(Dir));
        EXPECT_EQ(Ini.ReadInteger("Slide", "Interval", 0), 9);
        ReadSlideConfig(Ini, "Slide", In);
    }
    EXPECT_TRUE(In.ShowSubFolder);
    EXPECT_EQ(In.ShowType, 2);
    EXPECT_EQ(In.Interval, 9000);
    EXPECT_EQ(In.Order, 1);
    EXPECT_TRUE(In.bViewBigImage);
    EXPECT_EQ(In.iViewBigImage, 5);
    EXPECT_FALSE(In.bContinueView);
    EXPECT_EQ(In.SlideEffect, "4,44,68");
    // Run-time fields are not read.
    EXPECT_EQ(In.PlayState.load(), 2);
    EXPECT_EQ(In.BackColor, 0x123456);
}

TEST(SlideConfig, IntervalIsReadInSecondsWithinTheTimersRange)
{
    struct Case {
        const char *Stored;
        int Ms;
        int WrittenBack;
    } Cases[] = {
        {"0", 1000, 1},  {"-5", 1000, 1},         {"2", 2000, 2},
        {"x", 3000, 3},  {"3000000", MaxSlideInterval, MaxSlideInterval / 1000},
    };
    for (const Case &C : Cases) {
        QTemporaryDir Dir;
        TmhQuickIni Ini(IniIn(Dir));
        Ini.WriteString("Slide", "Interval", C.Stored);
        TSlideConfig Config;
        ReadSlideConfig(Ini, "Slide", Config);
        EXPECT_EQ(Config.Interval, C.Ms) << C.Stored;
        WriteSlideConfig(Ini, "Slide", Config);
        EXPECT_EQ(Ini.ReadInteger("Slide", "Interval", -1), C.WrittenBack) << C.Stored;
    }
}

TEST(SlideConfig, ProgramSettingsFileHoldsTheSlideSection)
{
    QTemporaryDir Dir;
    const AnsiString Saved = FolderText(FolderData.ProgramFolder);
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
    const TSlideConfig Before = SlideConfig;
    SlideConfig.Order = 2;
    SlideConfig.Interval = 5000;
    SaveSlideConfig();
    SlideConfig.Order = 0;
    SlideConfig.Interval = 1000;
    LoadSlideConfig();
    EXPECT_EQ(SlideConfig.Order, 2);
    EXPECT_EQ(SlideConfig.Interval, 5000);
    {
        TmhQuickIni Ini(IniIn(Dir));
        EXPECT_EQ(Ini.ReadInteger("Slide", "Order", -1), 2);
    }
    SlideConfig = Before;
    SetFolderText(FolderData.ProgramFolder, Saved);
}

TEST(SlideEffectLists, ParseKeepsNumbersBelowTheCount)
{
    struct Case {
        const char *List;
        std::vector<std::string> Numbers;
    } Cases[] = {
        {"255", {}},
        {"3,255", {}},
        {"5,80,x,7", {"5", "7"}},
        {"0,69,70,", {"0", "69"}},
        {"", {}},
        {"-1,2", {"2"}},
    };
    for (const Case &C : Cases) {
        TStringList Numbers;
        ParseEffectList(Numbers, C.List, 70);
        std::vector<std::string> Got;
        for (int I = 0; I < Numbers.Count(); ++I)
            Got.push_back(Numbers[I]);
        EXPECT_EQ(Got, C.Numbers) << C.List;
    }
}

TEST(SlideEffectLists, CheckListBoxRoundTrip)
{
    QListWidget Box;
    for (int I = 0; I < 70; ++I) {
        auto *Item = new QListWidgetItem(QString::number(I), &Box);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    AnsiString List;
    CheckEffectList(&Box, "5,80,x,7");
    GetCheckedEffects(&Box, List);
    EXPECT_EQ(List, "5,7");
    // Rows not named keep their marks.
    CheckEffectList(&Box, "9");
    GetCheckedEffects(&Box, List);
    EXPECT_EQ(List, "5,7,9");
    // 255 anywhere checks every row, which reads back as 255.
    CheckEffectList(&Box, "3,255");
    for (int I = 0; I < 70; ++I)
        EXPECT_EQ(Box.item(I)->checkState(), Qt::Checked) << I;
    GetCheckedEffects(&Box, List);
    EXPECT_EQ(List, "255");
    for (int I = 0; I < 70; ++I)
        Box.item(I)->setCheckState(Qt::Unchecked);
    GetCheckedEffects(&Box, List);
    EXPECT_EQ(List, "255");
}

class SlideCollection : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = Dir.path() + "/";
        for (const char *Name : {"a.jpg", "b.PNG", "notes.txt", "c", "sub/d.gif", "sub/deeper/e.bmp",
                                 "sub/readme", "图片.jpg"})
            Touch(Root + QString::fromUtf8(Name));
        // A link back up must not make the walk go round.
        QFile::link(Root, Root + "sub/loop");
    }
    QTemporaryDir Dir;
    QString Root;
};

TEST_F(SlideCollection, OwnPicturesOnlyUnlessRecursive)
{
    TStringList List;
    CollectFolderPictures(Root, List, false);
    EXPECT_EQ(Names(List), (QSet<QString>{Root + "a.jpg", Root + "b.PNG", Root + "图片.jpg"}));

    TStringList All;
    CollectFolderPictures(Dir.path(), All, true);  // no trailing separator
    EXPECT_EQ(All.Count(), 5);
    EXPECT_EQ(Names(All), (QSet<QString>{Root + "a.jpg", Root + "b.PNG", Root + "图片.jpg", Root + "sub/d.gif",
                                         Root + "sub/deeper/e.bmp"}));
}

TEST_F(SlideCollection, CancelKeepsWhatWasFound)
{
    TStringList List;
    SlideCancelled = true;
    AddFolderPictures(Root, List, true, false);
    EXPECT_EQ(List.Count(), 0);
    // A new collection clears the flag first.
    CollectFolderPictures(Root, List, false);
    EXPECT_EQ(List.Count(), 3);

    TStringList Part;
    int Entries = 0;
    CollectFolderPictures(Root, Part, true, [&] {
        if (++Entries == 2)
            SlideCancelled = true;
    });
    EXPECT_EQ(Entries, 2);
    EXPECT_LE(Part.Count(), 2);
    SlideCancelled = false;

    TStringList None;
    CollectFolderPictures(Root + "missing/", None, true);
    EXPECT_EQ(None.Count(), 0);
}

// A Latin-1 name beside its decoded look-alike: every entry is taken by its
// bytes, so each picture is taken once as itself, and the one no text path
// reaches is named for the caller's refusal, never left out unsaid.
TEST(SlideCollectionBytes, LookAlikeNamesAreTakenOnceOrNamed)
{
    QTemporaryDir Dir;
    const QString Root = Dir.path() + "/";
    const QByteArray Bytes = QFile::encodeName(Root);
    const testfiles::TByteTreeRemover Remover(Bytes);
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(Bytes));
    ASSERT_EQ(::mkdir(QByteArray(Bytes + "d\xE9j\xE0").constData(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteRawFile(Bytes + "d\xE9j\xE0/in.jpg", testfiles::JpegBytes(8, 8)));
    ASSERT_TRUE(testfiles::WriteRawFile(Bytes + "caf\xE9.txt", "not a picture"));

    // The pictures taken, by pixel size.
    const auto Sizes = [](const TStringList &List) {
        QStringList Result;
        for (int I = 0; I < List.Count(); ++I) {
            const QImage Picture(AnsiToWide(List[I]));
            Result << QStringLiteral("%1x%2").arg(Picture.width()).arg(Picture.height());
        }
        Result.sort();
        return Result;
    };
    const QStringList Text{QStringLiteral("160x120"), QStringLiteral("32x24")};
    const QString Latin1 = Root + QStringLiteral("caf\\xE9.jpg"), Folder = Root + QStringLiteral("d\\xE9j\\xE0");
    struct Case {
        bool Recursive;
        QStringList Unreadable;
    };
    for (const Case &C : {Case{false, {Latin1}}, Case{true, {Latin1, Folder}}}) {
        TStringList List;
        QStringList Unreadable;
        CollectFolderPictures(Root, List, C.Recursive, {}, &Unreadable);
        EXPECT_EQ(Sizes(List), Text) << C.Recursive;
        Unreadable.sort();
        QStringList Expected = C.Unreadable;
        Expected.sort();
        EXPECT_EQ(Unreadable, Expected) << C.Recursive;
    }

    // The folder's own files alone, never stopped by a cancelled show.
    SlideCancelled = true;
    TStringList Own;
    QStringList Unreadable;
    ListFolderPictures(Root, Own, false, [](const AnsiString &Name) { return IsPictureFile(Name); }, &Unreadable);
    SlideCancelled = false;
    EXPECT_EQ(Sizes(Own), Text);
    EXPECT_EQ(Unreadable, QStringList{Latin1});
}
