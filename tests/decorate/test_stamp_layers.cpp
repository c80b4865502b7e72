// Stamp and text layers: the text field, the descriptor, the stamp list, the
// remembered records and the character-code form of the typed text.
#include "core/mhQuickIni.h"
#include "decorate/uStampLayer.h"
#include "platform/rtl/StringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Touch(const QDir &Dir, const QString &Name)
{
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("x");
    return Path;
}

} // namespace

TEST(StampText, FieldSplitsAtTheFirstSeparator)
{
    const QString Field = JoinStampText(QStringLiteral("<原文件名>"), QStringLiteral("IMG_1\r~\nrest"));
    EXPECT_EQ(StampTypedText(Field), QStringLiteral("<原文件名>"));
    EXPECT_EQ(StampDrawnText(Field), QStringLiteral("IMG_1\r~\nrest"));

    TStampLayer L;
    L.Kind = 1;
    L.Source = JoinStampText(QString(), StampTextPlaceholder);
    EXPECT_TRUE(IsPlaceholderLayer(L));
    L.Source = JoinStampText(QStringLiteral("a"), QStringLiteral("a"));
    EXPECT_FALSE(IsPlaceholderLayer(L));
    L.Kind = 0;
    L.Source.clear();
    EXPECT_FALSE(IsPlaceholderLayer(L)); // a picture layer always counts
}

TEST(StampText, CharCodes)
{
    struct Case {
        const char *Codes;
        QString Text;
    };
    const Case Cases[] = {
        {"abc#20320#22909", QStringLiteral("你好")}, // text before the first '#' is ignored
        {"#0#65", QStringLiteral("A")},              // below 1 adds nothing
        {"#65#x#-3##66", QStringLiteral("AB")},      // no number adds nothing
        {"#13#10", QStringLiteral("\r\n")},
        {"plain", QString()},
        {"", QString()},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(DecodeCharCodes(C.Codes), C.Text) << C.Codes;

    const QString Text = QStringLiteral("AB\r\n水印");
    EXPECT_EQ(EncodeCharCodes(QStringLiteral("AB\r\n")), "#65#66#13#10");
    EXPECT_EQ(DecodeCharCodes(EncodeCharCodes(Text)), Text);
}

TEST(StampText, MemoWordPrefersTheOlderKeyOnce)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("Ovix.ini"));
    {
        TmhQuickIni Ini(File);
        Ini.WriteString("AddWord", "MemoWord", "one>`^two");
        Ini.WriteString("AddWord", "MemoWord1", "#65");
        EXPECT_EQ(ReadStampMemoWord(Ini), QStringLiteral("one\r\ntwo"));
        EXPECT_EQ(Ini.ReadString("AddWord", "MemoWord", ""), "");
        EXPECT_EQ(ReadStampMemoWord(Ini), QStringLiteral("A"));
        WriteStampMemoWord(Ini, QStringLiteral("你"));
        EXPECT_EQ(Ini.ReadString("AddWord", "MemoWord1", ""), "#20320");
    }
}

TEST(StampDescriptor, WritesTheDocumentedForm)
{
    TTextLayerDescriptor D;
    D.Bold = true;
    D.Alignment = 1;
    EXPECT_EQ(FormatTextDescriptor(D), "0,clBlack,-1,0,0,0,1,0,0,0,0,clFuchsia,$00FF8000,\"\",0");

    // Texture and spray are written only when their style is on.
    D.TextureFile = QStringLiteral("/t/a.png");
    D.SprayStrength = 40;
    EXPECT_EQ(FormatTextDescriptor(D), "0,clBlack,-1,0,0,0,1,0,0,0,0,clFuchsia,$00FF8000,\"\",0");
    D.ArtText = true;
    D.ArtStyle = 2;
    EXPECT_EQ(FormatTextDescriptor(D), "0,clBlack,-1,0,0,0,1,0,-1,2,0,clFuchsia,$00FF8000,\"\",40");
}

TEST(StampDescriptor, QuotedTexturePathReadsBackWhole)
{
    TTextLayerDescriptor D;
    D.FontIndex = 3;
    D.TextColor = TColor(0x123456);
    D.Italic = D.Underline = D.StrikeOut = D.Hollow = true;
    D.Alignment = 4;
    D.ArtText = true;
    D.ArtStyle = 1;
    D.GradientDirection = 5;
    D.GradientStart = clWhite;
    D.GradientEnd = TColor(0x0000FF);
    for (const QString &Path : {QStringLiteral("/纹理/my tex, v2.png"), QStringLiteral("/t/say \"hi\", now.png")}) {
        D.TextureFile = Path;
        TTextLayerDescriptor R;
        ASSERT_TRUE(ParseTextDescriptor(FormatTextDescriptor(D), R)) << FormatTextDescriptor(D);
        EXPECT_EQ(R.TextureFile, Path);
        EXPECT_EQ(R.FontIndex, 3);
        EXPECT_EQ(R.TextColor, TColor(0x123456));
        EXPECT_TRUE(R.Italic && R.Underline && R.StrikeOut && R.Hollow && R.ArtText);
        EXPECT_FALSE(R.Bold);
        EXPECT_EQ(R.Alignment, 4);
        EXPECT_EQ(R.ArtStyle, 1);
        EXPECT_EQ(R.GradientDirection, 5);
        EXPECT_EQ(R.GradientStart, clWhite);
        EXPECT_EQ(R.GradientEnd, TColor(0x0000FF));
        EXPECT_EQ(R.SprayStrength, 0);
    }
}

TEST(StampDescriptor, ReadsOtherBooleanFormsAndRefusesShortTexts)
{
    TTextLayerDescriptor R;
    ASSERT_TRUE(ParseTextDescriptor("2,$000000FF,True,False,7,0,2,0,1,0,3,clRed,clLime,\"\",0", R));
    EXPECT_TRUE(R.Bold);
    EXPECT_FALSE(R.Italic);
    EXPECT_TRUE(R.Underline); // any non-zero integer
    EXPECT_TRUE(R.ArtText);
    EXPECT_EQ(R.TextColor, TColor(0xFF));
    EXPECT_FALSE(ParseTextDescriptor("0,clBlack,-1", R));
}

TEST(StampList, KeepsTwentyExistingFiles)
{
    QTemporaryDir Dir;
    const QDir D(Dir.path());
    TStringList Lines;
    QStringList Existing;
    for (int I = 0; I < 25; ++I) {
        if (I % 8 == 3) { // three entries whose files are gone
            Lines.Add(WideToAnsi(D.filePath(QStringLiteral("gone%1.png").arg(I))));
            continue;
        }
        const QString P = Touch(D, QStringLiteral("水印%1.png").arg(I));
        Existing << P;
        Lines.Add(WideToAnsi(P));
    }
    const QString File = D.filePath(QStringLiteral("brStamp.ovct"));
    Lines.SaveToFile(File);

    const QStringList List = LoadStampList(File);
    EXPECT_EQ(List, Existing.mid(0, 20));

    // All deleted: empty, and written back empty.
    for (const QString &P : Existing)
        QFile::remove(P);
    const QStringList Empty = LoadStampList(File);
    EXPECT_TRUE(Empty.isEmpty());
    ASSERT_TRUE(SaveStampList(File, Empty));
    EXPECT_EQ(QFileInfo(File).size(), 0);
    EXPECT_TRUE(LoadStampList(D.filePath(QStringLiteral("missing.ovct"))).isEmpty());
}

TEST(StampList, AddsNewPathsFirstAndWritesCrLf)
{
    QTemporaryDir Dir;
    QStringList List = {QStringLiteral("/p/A.png"), QStringLiteral("/p/b.png")};
    EXPECT_EQ(AddToStampList(List, QStringLiteral("/p/B.PNG")), 1);
    EXPECT_EQ(List.size(), 2);
    EXPECT_EQ(AddToStampList(List, QStringLiteral("/p/c.png")), 0);
    EXPECT_EQ(List.first(), QStringLiteral("/p/c.png"));

    const QString File = Dir.filePath(QStringLiteral("brStamp.ovct"));
    ASSERT_TRUE(SaveStampList(File, {QStringLiteral("/p/星.png"), QStringLiteral("/q/x.bmp")}));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray(WideToAnsi(QStringLiteral("/p/星.png\r\n/q/x.bmp\r\n")).c_str()));

    // Paths kept with the other separator still read.
    const QString Real = Touch(QDir(Dir.path()), QStringLiteral("w.png"));
    TStringList Lines;
    Lines.Add(WideToAnsi(QString(Real).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    Lines.SaveToFile(File);
    EXPECT_EQ(LoadStampList(File), QStringList{Real});

    // Stamps whose names GBK cannot hold come back under their own names.
    const QStringList Outside = {Touch(QDir(Dir.path()), QStringLiteral("Größe.png")),
                                 Touch(QDir(Dir.path()), QStringLiteral("사진.png"))};
    ASSERT_TRUE(SaveStampList(File, Outside));
    EXPECT_EQ(LoadStampList(File), Outside);

    EXPECT_EQ(StampMaskFileName(QStringLiteral("/m/star.png")), QStringLiteral("/m/star_mask.jpg"));
    EXPECT_EQ(StampMaskFileName(QStringLiteral("/m.d/star")), QStringLiteral("/m.d/star_mask.jpg"));
}

TEST(StampRecords, DefaultsAndRoundTripUnderBothPrefixes)
{
    QTemporaryDir Dir;
    TmhQuickIni Ini(Dir.filePath(QStringLiteral("Ovix.ini")));
    TRememberedLayer R;
    ReadRememberedLayer(Ini, false, R);
    EXPECT_EQ(R.PosX, NoRememberedPlace);
    EXPECT_EQ(R.PictureWidth, 800);
    EXPECT_EQ(R.WidthShare, 1);
    EXPECT_EQ(R.BorderColor, clWhite);

    R.Rotation = 44.6;
    R.WidthShare = 0.25;
    R.ScaleX = 1.5;
    R.ScaleY = 0.5;
    R.Transparency = 128;
    R.Operation = 7;
    R.PictureWidth = 1200;
    R.PosX = CentreRememberedSize;
    R.PosY = 33;
    R.Effect = 3;
    R.ShadowColor = TColor(0x00FF00);
    WriteRememberedLayer(Ini, true, R);
    EXPECT_EQ(Ini.ReadInteger("AddStamp", "FontlsRotate", 0), 45); // whole degrees
    EXPECT_EQ(Ini.ReadInteger("AddStamp", "FontOldImgW", 0), 1200);
    EXPECT_EQ(Ini.ReadString("AddStamp", "FontLyrScaleW", ""), "1.5");
    EXPECT_EQ(Ini.ReadString("AddStamp", "lsPosX", "none"), "none"); // the picture record is apart

    TRememberedLayer Back;
    ReadRememberedLayer(Ini, true, Back);
    EXPECT_EQ(Back.Rotation, 45);
    EXPECT_EQ(Back.WidthShare, 0.25);
    EXPECT_EQ(Back.ScaleX, 1.5);
    EXPECT_EQ(Back.ScaleY, 0.5);
    EXPECT_EQ(Back.Transparency, 128);
    EXPECT_EQ(Back.Operation, 7);
    EXPECT_EQ(Back.PosX, CentreRememberedSize);
    EXPECT_EQ(Back.PosY, 33);
    EXPECT_EQ(Back.Effect, 3);
    EXPECT_EQ(Back.ShadowColor, TColor(0x00FF00));
}
