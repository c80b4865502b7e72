// The frame action of batch runs: its action text, and frames put on a folder of pictures.
#include "decorate/uBatchFrame.h"
#include "frame_fixtures.h"

#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/mhQuickIni.h"
#include "core/uZyWideLib.h"
#include "decorate/ui/uBatchFrameDialog.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace frametest;

TEST(FrameActionText, WrittenInFieldOrderAndReadBack)
{
    TFrameProperty P;
    P.FrameName = QStringLiteral("金色");
    P.FrameFile = QStringLiteral("07古典/gold.ovpet");
    P.FrameKind = fkPhotoFrame;
    P.ClassIndex = 1;
    P.ItemIndex = 2;
    P.KeepSize = true;
    P.TransparentFrame = true;
    P.Transparency = 30;
    P.FillColor = clWhite;
    P.FillMode = 3;
    const AnsiString Text = FormatFrameAction(P);
    EXPECT_EQ(AnsiToWide(Text), QStringLiteral("t=6,\"Name=金色\",\"ini=07古典/gold.ovpet\",frmType=0,frmCls=1,"
                                               "FrmIdx=2,KeepS=-1,KeepFrm=0,Trans=-1,Du=30,fClr=clWhite,Filter=3"));
    TFrameProperty Q;
    Q.FrameKind = 9;
    Q.KeepFrameRatio = true;
    ASSERT_TRUE(ParseFrameAction(Text, Q));
    EXPECT_EQ(Q.FrameName, P.FrameName);
    EXPECT_EQ(Q.FrameFile, P.FrameFile);
    EXPECT_EQ(Q.FrameKind, 0);
    EXPECT_EQ(Q.ClassIndex, 1);
    EXPECT_EQ(Q.ItemIndex, 2);
    EXPECT_TRUE(Q.KeepSize);
    EXPECT_FALSE(Q.KeepFrameRatio);
    EXPECT_TRUE(Q.TransparentFrame);
    EXPECT_EQ(Q.Transparency, 30);
    EXPECT_EQ(Q.FillColor, clWhite);
    EXPECT_EQ(Q.FillMode, 3);
}

TEST(FrameActionText, TextFieldsSurviveQuotesSpacesAndLength)
{
    TFrameProperty P;
    P.FrameName = QStringLiteral("a \"b\", c 0123456789012345678901234567890123");
    // Longer than 40 characters: kept whole.
    P.FrameFile = QStringLiteral("12 很长的分类名称/a frame, with \"quotes\" and a long name.ini");
    P.FrameKind = fkTornEdge;
    P.FillColor = TColor(0x123456);
    P.FillMode = 8;
    TFrameProperty Q;
    ASSERT_TRUE(ParseFrameAction(FormatFrameAction(P), Q));
    EXPECT_EQ(Q.FrameName, P.FrameName.left(30));
    EXPECT_EQ(Q.FrameFile, P.FrameFile);
    EXPECT_EQ(Q.FrameKind, fkTornEdge);
    EXPECT_EQ(Q.FillColor, TColor(0x123456));
    EXPECT_EQ(Q.FillMode, 8);
}

TEST(FrameActionText, ReaderIgnoresKeyCaseAndOtherActions)
{
    TFrameProperty Q;
    ASSERT_TRUE(ParseFrameAction("T=6,\"INI=x\\y.ini\",FRMTYPE=2,frmIdx=5,keeps=1,fClr=nonsense", Q));
    EXPECT_EQ(Q.FrameFile, QStringLiteral("x/y.ini"));
    EXPECT_EQ(Q.FrameKind, fkBigHeadFrame);
    EXPECT_EQ(Q.ItemIndex, 5);
    EXPECT_TRUE(Q.KeepSize);
    EXPECT_EQ(Q.FillColor, clWhite);

    TFrameProperty R;
    R.FrameFile = "keep";
    EXPECT_FALSE(ParseFrameAction("t=5,\"File=x.png\"", R));
    EXPECT_FALSE(ParseFrameAction("", R));
    EXPECT_EQ(R.FrameFile, QStringLiteral("keep"));
}

namespace {

// A program folder with a photo frame in a long class folder, a big-head frame
// and a torn edge, and a folder of small pictures.
class BatchFrame : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        FrameFile = QStringLiteral("01 一个名字很长很长的相框分类文件夹 old photos/金色相框 gold frame.ovpet");
        ASSERT_GT(FrameFile.size(), 40);
        const QString Package = Root + "PhotoFrm/ImgFrm/" + FrameFile;
        QDir().mkpath(QFileInfo(Package).path());
        ASSERT_TRUE(PackMaterial(MakeMaterial(Root + "src", "frame", NinePatchImage(), NinePatchLines("")),
                                 pkPhotoFrame, Package));
        QImage Head = NinePatchImage();
        FillImage(Head, QRect(0, 0, 3, 3), Green);
        MakeMaterial(Root + "PhotoFrm/BigHead/02人物", "head", Head, NinePatchLines(""));
        QImage Edge(10, 10, QImage::Format_RGB32);
        Edge.fill(Black);
        MakeMaterial(Root + "PhotoEdg/03撕边", "edge", Edge, "LeftTop=2,2\r\nRightBottom=2,2\r\nMatchWidth=20\r\n");

        In = Root + "in/";
        Out = Root + "out/";
        QDir().mkpath(In);
        QDir().mkpath(Out);
        const char *Names[] = {"a.png", "b.bmp", "c.png"};
        const QSize Sizes[] = {QSize(20, 14), QSize(14, 20), QSize(16, 16)};
        for (int I = 0; I < 3; ++I) {
            QImage Image(Sizes[I], QImage::Format_RGB32);
            Image.fill(Photo);
            ASSERT_TRUE(Image.save(In + Names[I]));
            Sources << In + Names[I];
            SourceBytes << FileBytes(In + Names[I]);
        }
    }

    // What a runner does with the action: fill the settings once, then load,
    // frame and save every picture; returns how many were framed.
    int RunFolder(const AnsiString &Action)
    {
        EXPECT_TRUE(ParseFrameAction(Action, FrameProperty));
        int Framed = 0;
        for (const QString &Source : Sources) {
            TBitmap B;
            if (!LoadPictureFile(B, Source, 1)) {
                ADD_FAILURE() << Source.toStdString();
                continue;
            }
            if (!ApplyBatchFrame(B, FrameProperty.FrameFile))
                continue;
            ++Framed;
            EXPECT_TRUE(SavePictureFile(B, Out + QFileInfo(Source).completeBaseName() + ".png", 6, QString(), 5, 0, 0));
        }
        return Framed;
    }

    void ExpectSourcesUnchanged()
    {
        for (int I = 0; I < Sources.size(); ++I)
            EXPECT_EQ(FileBytes(Sources[I]), SourceBytes[I]) << Sources[I].toStdString();
    }

    void Output(TBitmap &B, const char *Name) { EXPECT_TRUE(LoadPictureFile(B, Out + Name, 1)) << Name; }

    // A transparency above 0 turns the transparent frame on.
    AnsiString Action(int Kind, const QString &File, int Transparency = 0)
    {
        TFrameProperty P;
        P.FrameKind = Kind;
        P.FrameFile = File;
        P.FillColor = clRed;
        P.TransparentFrame = Transparency > 0;
        P.Transparency = Transparency;
        return FormatFrameAction(P);
    }

    QString FrameFile, In, Out;
    QStringList Sources;
    QList<QByteArray> SourceBytes;
};

} // namespace

TEST_F(BatchFrame, FramesEveryPictureOfAFolderWithTheLongRelativePath)
{
    ASSERT_EQ(RunFolder(Action(fkPhotoFrame, FrameFile)), 3);
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(FrameComposeState.Batch);
    TBitmap A, B, C;
    Output(A, "a.png");
    Output(B, "b.png");
    Output(C, "c.png");
    EXPECT_EQ(QSize(A.Width(), A.Height()), QSize(26, 20));
    EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(20, 26));
    EXPECT_EQ(QSize(C.Width(), C.Height()), QSize(22, 22));
    for (const TBitmap *Out : {&A, &B, &C}) {
        EXPECT_TRUE(NearColour(PixelAt(*Out, 0, 0), Red));
        EXPECT_TRUE(NearColour(PixelAt(*Out, Out->Width() - 1, Out->Height() - 1), Black));
        EXPECT_TRUE(NearColour(PixelAt(*Out, Out->Width() / 2, Out->Height() / 2), Photo));
    }
    ExpectSourcesUnchanged();
}

TEST_F(BatchFrame, BatchIgnoresTheWindowsPlacementAndOffset)
{
    SelectionOptions Options;
    FrameComposeState.Placement = std::make_unique<TRectangleGeometry>(Options);
    FrameComposeState.Placement->EndPoint = QPoint(5, 5);
    FrameComposeState.PlacementSurface = QSize(26, 20);
    FrameComposeState.OffsetX = 7;
    FrameComposeState.Preview = true;
    ASSERT_EQ(RunFolder(Action(fkPhotoFrame, FrameFile)), 3);
    TBitmap A;
    Output(A, "a.png");
    EXPECT_EQ(QSize(A.Width(), A.Height()), QSize(26, 20));
    EXPECT_TRUE(NearColour(PixelAt(A, 3, 3), Photo));
}

TEST_F(BatchFrame, KindsPickTheirComposerAndFolder)
{
    ASSERT_EQ(RunFolder(Action(fkBigHeadFrame, "02人物/head.ini")), 3);
    TBitmap Head;
    Output(Head, "a.png");
    EXPECT_TRUE(NearColour(PixelAt(Head, 0, 0), Green));

    ASSERT_EQ(RunFolder(Action(fkTornEdge, "03撕边\\edge.ini")), 3);
    TBitmap Edge;
    Output(Edge, "a.png");
    EXPECT_EQ(Edge.Width(), 24) << "s = 20 / 20, margins 2 + 2";
    EXPECT_EQ(Edge.Height(), 18);
    EXPECT_TRUE(NearColour(PixelAt(Edge, 10, 8), Red)) << "black edge: the fill colour everywhere";

    // Calendars and cards are not batch frames.
    TBitmap B;
    MakePhoto(B, 20, 14);
    ASSERT_TRUE(ParseFrameAction(Action(3, FrameFile), FrameProperty));
    EXPECT_FALSE(ApplyBatchFrame(B, FrameProperty.FrameFile));
    EXPECT_EQ(B.Width(), 20);
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Photo));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(BatchFrame, TransparentFrameFromTheAction)
{
    // KeepS 0, Trans -1, Du 30: the frame is drawn 30 % transparent around the enlarged canvas.
    const AnsiString Text = Action(fkPhotoFrame, FrameFile, 30);
    ASSERT_NE(Text.find("KeepS=0,KeepFrm=0,Trans=-1,Du=30"), AnsiString::npos);
    ASSERT_EQ(RunFolder(Text), 3);
    TBitmap A;
    Output(A, "a.png");
    EXPECT_EQ(A.Width(), 26);
    const QRgb C = PixelAt(A, 0, 0);
    EXPECT_EQ(qRed(C), 255);
    EXPECT_GT(qGreen(C), 20);
    EXPECT_LT(qGreen(C), 235);
}

TEST_F(BatchFrame, MissingFrameIsReportedForEachPictureAndLeavesThemAlone)
{
    EXPECT_EQ(RunFolder(Action(fkPhotoFrame, "01 gone/none.ovpet")), 0);
    EXPECT_EQ(Messages, QStringList(3, QStringLiteral("该相框插件不存在，请选择其它相框！")));
    EXPECT_TRUE(QDir(Out).entryList(QDir::Files).isEmpty());
    ExpectSourcesUnchanged();
}

// A frame whose class folder and name GBK cannot hold: the choice comes back after
// a restart, and the batch frames every picture with it.
TEST_F(BatchFrame, AFrameNamedInAnyScriptFramesTheBatch)
{
    const QString File = QStringLiteral("사진틀 Größe 🌸/프레임 🌸.ovpet");
    const QString Package = Root + "PhotoFrm/ImgFrm/" + File;
    QDir().mkpath(QFileInfo(Package).path());
    ASSERT_TRUE(QFile::copy(Root + "PhotoFrm/ImgFrm/" + FrameFile, Package));
    TFrameProperty P;
    P.FrameName = QStringLiteral("한글 프레임 🌸");
    P.FrameFile = File;
    P.FrameKind = fkPhotoFrame;
    FrameProperty = P;
    {
        TmhQuickIni Ini(Root + "Ovix2.ini");
        WriteBatchFrameChoice(Ini);
    }
    FrameProperty = TFrameProperty();
    {
        TmhQuickIni Ini(Root + "Ovix2.ini");
        ReadBatchFrameChoice(Ini);
    }
    EXPECT_EQ(FrameProperty.FrameName, P.FrameName);
    EXPECT_EQ(FrameProperty.FrameFile, File);
    // The action line, in its stored form, names the same frame.
    const AnsiString Line = FormatFrameAction(FrameProperty);
    EXPECT_TRUE(StoredTextToPath(Line).contains(QStringLiteral("\"ini=") + File + "\""));
    FrameProperty = TFrameProperty();
    ASSERT_EQ(RunFolder(Line), 3);
    EXPECT_EQ(FrameProperty.FrameName, P.FrameName);
    EXPECT_TRUE(Messages.isEmpty());
    TBitmap A;
    Output(A, "a.png");
    EXPECT_EQ(QSize(A.Width(), A.Height()), QSize(26, 20));
    ExpectSourcesUnchanged();
    // A frame whose names GBK holds keeps its line in GBK, as before.
    P.FrameName = QStringLiteral("金色");
    P.FrameFile = QStringLiteral("07古典/gold.ovpet");
    EXPECT_FALSE(IsUtf8PathText(FormatFrameAction(P)));
}
