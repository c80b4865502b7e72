// Action lines and scheme files.
#include "tests/batch/qstring_printer.h"
#include "batch/uBatchAction.h"
#include "batch/uBatchFrameStep.h"

#include "core/mhQuickIni.h"
#include "core/ui/uZySkin.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include "tests/common/OpenCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Parses a line into the record of its type and writes it back.
QString Rewrite(const QString &Text)
{
    const TBatchActionLine Line(Text);
    switch (Line.Type()) {
    case 1:
    case 101: {
        TResizeAction A;
        EXPECT_TRUE(A.Parse(Line));
        return A.Format();
    }
    case 2: {
        TConvertAction A;
        EXPECT_TRUE(A.Parse(Line));
        return A.Format();
    }
    case 3: {
        TRotateAction A;
        EXPECT_TRUE(A.Parse(Line));
        return A.Format();
    }
    case 4: {
        TTextAction A;
        A.Parse(Line);
        return A.Format();
    }
    case 5: {
        TWatermarkAction A;
        A.Parse(Line);
        return A.Format();
    }
    case 7: {
        TSizeLimitAction A;
        A.Parse(Line);
        return A.Format();
    }
    case 8: {
        TCropAction A;
        EXPECT_TRUE(A.Parse(Line));
        return A.Format();
    }
    case 56: {
        TWhiteBalanceAction A;
        EXPECT_TRUE(A.Parse(Line));
        return A.Format();
    }
    default:
        return FormatCorrectionAction(Line.Type());
    }
}

void WriteBytes(const QString &Name, const QByteArray &Bytes)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

QByteArray ReadBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QByteArray Gbk(const QString &Text)
{
    return QByteArray::fromStdString(WideToAnsi(Text));
}

} // namespace

TEST(BatchActionLine, EveryTypeIsWrittenBackByteForByte)
{
    const char *const Lines[] = {
        "宽度500$#,t=101,Size=0,px=500/2,SaveQty=85,SaveExif=0",
        "宽度720$#,t=101,Size=0,px=720/2,SaveQty=85,SaveExif=0",
        "长边800$#,t=1,Size=0,px=800/0,SaveQty=85,LimitSize=200,LimitQty=60,SaveExif=1",
        "短边600$#,t=1,Size=0,px=600/1,SaveQty=20,SaveExif=0",
        "50%$#,t=1,Size=1,px=50,SaveQty=90,SaveExif=0",
        "800*600$#,t=1,Size=2,px=800/600,SaveQty=85,SaveExif=1",
        "t=1,Size=0,px=800/0",
        "PNG$#,t=2,Type=3",
        "JPEG$#,t=2,Type=1",
        "左旋90°$#,t=3,Type=0,UnLoss=1",
        "t=3,Type=4,UnLoss=0",
        "t=4,\"Word=第一行, 有逗号>`^第二行\",Pos=0/-20/10/0,SrcW=800,\"Font=宋体/24/clRed\","
        "\"FontStyle=1/0/1/0/0/0/0/0/0/1-1-1-clBlack\"",
        "t=4,\"Word=say \"\"hi\"\" <序号>\",Pos=8/10/10/1,SrcW=640,\"Font=Noto Sans/36/$001E8CB4\","
        "\"FontStyle=0/2/0/1/1/1/30/-45/1/1--3--4-clGray\"",
        "t=4,\"Word=x\",Pos=4/0/0/0,SrcW=100,\"Font=A/B/12/clBlack\",\"FontStyle=1/3/0/0/0/0/0/0/0/0\"",
        "t=5,\"File=/home/u/~.stamps/logo.png\",SrcW=1024,Attr=0/150/8/10/10,"
        "Eff=3/20/-30/1-1/1--5-6-clBlack/0-clWhite",
        "t=5,\"File=/pics/a b--c/-x.bmp\",SrcW=300,Attr=1/800/0/0/500,Eff=25/0/0/0-0/0-0-0-clBlack/1-$00FF00FE",
        "100KB$#,t=7,LimitSize=100,LimitQty=70",
        "t=8,w=16,h=9",
        "自动白平衡$#,t=56,WB=0,Clr=clWhite",
        "指定白平衡$#,t=56,WB=2,Clr=$001E8CB4",
        "t=31",
        "t=57",
    };
    for (const char *Text : Lines) {
        const QString Line = QString::fromUtf8(Text);
        EXPECT_EQ(Rewrite(Line), Line);
    }
}

TEST(BatchActionLine, PresetLosesItsDisplayTextAndParses)
{
    const QStringList Actions =
        SplitActionList(QStringLiteral("  宽度500$#,t=101,Size=0,px=500/2,SaveQty=85,SaveExif=0\r\n"));
    ASSERT_EQ(Actions.size(), 1);
    EXPECT_EQ(Actions[0], QStringLiteral("t=101,Size=0,px=500/2,SaveQty=85,SaveExif=0"));
    TResizeAction A;
    ASSERT_TRUE(A.Parse(TBatchActionLine(Actions[0])));
    EXPECT_EQ(A.Type, 101);
    EXPECT_EQ(A.Size, 0);
    EXPECT_EQ(A.A, 500);
    EXPECT_EQ(A.B, 2);
    EXPECT_EQ(A.SaveQty, 85);
    EXPECT_EQ(A.SaveExif, 0);
    EXPECT_FALSE(A.Limit);
}

TEST(BatchActionLine, DisplayTextIsRemovedPerLineOnly)
{
    // A later line's display text must not take the lines before it along,
    // and "$#," inside a value is no display text.
    const QStringList Actions = SplitActionList(QStringLiteral(
        "t=1,Size=0,px=800/0\r\n"
        "t=4,\"Word=a$#,b\",Pos=0/0/0/0,SrcW=10,\"Font=A/9/clBlack\",\"FontStyle=0/0/0/0/0/0/0/0/0/0\"\r\n"
        "PNG$#,t=2,Type=3"));
    ASSERT_EQ(Actions.size(), 3);
    EXPECT_EQ(Actions[0], QStringLiteral("t=1,Size=0,px=800/0"));
    EXPECT_EQ(TBatchActionLine(Actions[1]).Value(QStringLiteral("Word")), QStringLiteral("a$#,b"));
    EXPECT_EQ(Actions[2], QStringLiteral("t=2,Type=3"));
}

TEST(BatchActionLine, MinusEscapesAndFreeText)
{
    EXPECT_EQ(EscapeActionMinus(QStringLiteral("0/-20/10/0")), QStringLiteral("0/~.20/10/0"));
    EXPECT_EQ(EscapeActionMinus(QStringLiteral("1--5-6")), QStringLiteral("1-~.5-6"));
    EXPECT_EQ(ParseActionInt(QStringLiteral("~.20")), -20);
    EXPECT_EQ(ParseActionInt(QStringLiteral("~7")), -7);
    EXPECT_EQ(ParseActionInt(QStringLiteral("x"), 3), 3);

    TTextAction T;
    T.Parse(TBatchActionLine(QStringLiteral(
        "t=4,\"Word=第一行, 有逗号>`^第二行\",Pos=0/-20/10/0,SrcW=800,\"Font=宋体/24/clRed\","
        "\"FontStyle=1/0/1/0/0/0/0/-90/0/1--2-3-clBlack\"")));
    EXPECT_EQ(T.Word, QStringLiteral("第一行, 有逗号\r\n第二行"));
    EXPECT_EQ(T.OffsetX, -20);
    EXPECT_EQ(T.OffsetY, 10);
    EXPECT_EQ(T.FontName, QStringLiteral("宋体"));
    EXPECT_EQ(T.FontColor, clRed);
    EXPECT_EQ(T.Rotation, -90);
    EXPECT_TRUE(T.Shadow);
    EXPECT_EQ(T.ShadowDx, -2);
    EXPECT_EQ(T.ShadowDy, 3);

    // Path segments starting "~." and "-" survive: file names are read as written.
    TWatermarkAction W;
    W.Parse(TBatchActionLine(QStringLiteral(
        "t=5,\"File=/home/u/~.stamps/a--b/-c.png\",SrcW=1024,Attr=0/150/8/10/10,Eff=3/20/-30/1-1/1--5-6-clBlack/0-clWhite")));
    EXPECT_EQ(W.File, QStringLiteral("/home/u/~.stamps/a--b/-c.png"));
    EXPECT_EQ(W.Rotation, -30);
    EXPECT_TRUE(W.FlipOn);
    EXPECT_EQ(W.FlipKind, 1);
    EXPECT_EQ(W.ShadowDx, -5);
    EXPECT_EQ(W.ShadowDy, 6);
    EXPECT_EQ(W.Percent, 150);
    EXPECT_EQ(W.Cell, 8);
}

TEST(BatchActionLine, KeysAndTypes)
{
    const TBatchActionLine Frame(QStringLiteral(
        "t=6,\"Name=相框一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三\",\"ini=Cls/f.ini\",frmType=2,frmCls=1,"
        "FrmIdx=4,KeepS=-1,KeepFrm=0,Trans=-1,Du=30,fClr=clWhite,Filter=3"));
    TFrameProperty F;
    ReadFrameLine(Frame, F);
    EXPECT_EQ(F.FrameName.size(), 30);
    EXPECT_EQ(F.FrameFile, QStringLiteral("Cls/f.ini"));
    EXPECT_EQ(F.ItemIndex, 4);  // looked up without regard to case
    EXPECT_TRUE(F.KeepSize);
    EXPECT_FALSE(F.KeepFrameRatio);
    EXPECT_TRUE(F.TransparentFrame);
    EXPECT_EQ(F.Transparency, 30);

    EXPECT_EQ(TBatchActionLine(QStringLiteral("t=99")).Type(), 99);
    EXPECT_EQ(TBatchActionLine(QStringLiteral("Size=1")).Type(), -1);
    EXPECT_EQ(TBatchActionLine(QStringLiteral("t=x")).Type(), -1);
    TRotateAction R;
    EXPECT_FALSE(R.Parse(TBatchActionLine(QStringLiteral("t=3,Type=,UnLoss=0"))));
    TResizeAction S;
    EXPECT_FALSE(S.Parse(TBatchActionLine(QStringLiteral("t=1,px=800/0"))));
}

TEST(BatchScheme, TickedRowsAndFileFormat)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("s.ovcbatu"));
    const QString Valid = QStringLiteral("1/缩放 (长边800)/1/t=1,Size=0,px=800/0\r\n"
                                         "0/左旋90°/3/t=3,Type=0,UnLoss=0\r\n"
                                         "1/底片效果/38/t=38\r\n");
    WriteBytes(Name, Gbk(Valid + QStringLiteral("1//4/t=31\r\n  \r\n1/x/5/\r\n")));
    const QList<TBatchSchemeRow> Rows = LoadSchemeRows(Name);
    ASSERT_EQ(Rows.size(), 3);  // rows with an empty field are ignored
    EXPECT_EQ(Rows[0].Caption, QStringLiteral("缩放 (长边800)"));
    EXPECT_EQ(Rows[0].Action, QStringLiteral("t=1,Size=0,px=800/0"));
    EXPECT_FALSE(Rows[1].Ticked);
    EXPECT_EQ(LoadSchemeActions(Name), QStringLiteral("t=1,Size=0,px=800/0\r\nt=38"));
    EXPECT_EQ(LoadSchemeActions(Dir.filePath(QStringLiteral("none.ovcbat"))), QString());

    // Written back: the same GBK bytes.
    const QString Copy = Dir.filePath(QStringLiteral("copy.ovcbatu"));
    ASSERT_TRUE(SaveSchemeRows(Copy, Rows));
    EXPECT_EQ(ReadBytes(Copy), Gbk(Valid));
    // An empty scheme is not written.
    EXPECT_FALSE(SaveSchemeRows(Dir.filePath(QStringLiteral("empty.ovcbatu")), {}));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("empty.ovcbatu"))));
}

// Schemes, skins, word lists and settings are read through one checked open:
// a pipe or an empty file under the name is refused at once in the words used
// for pictures, never waited on, and a good file is opened once.
TEST(BatchScheme, SchemeAndMaterialFilesAreReadThroughOneCheckedOpen)
{
    struct TRead {
        bool Ok = false;
        QString Words;
    };
    const struct {
        const char *Kind;
        const char *Name;
        QByteArray Good;
        bool EmptyRefused; // a list or settings file may be empty
        std::function<TRead(const QString &)> Read;
    } Kinds[] = {
        {"batch scheme", "s.ovcbatu", Gbk(QStringLiteral("1/底片效果/38/t=38\r\n")), true,
         [](const QString &F) {
             TRead R;
             R.Ok = !LoadSchemeRows(F, &R.Words).isEmpty();
             return R;
         }},
        {"skin", "blue.skn", "[OvixSkin]\nWindow=#102030\n[Style]\nQWidget { }\n", true,
         [](const QString &F) {
             TSkinData Skin;
             TRead R;
             R.Ok = Skin.LoadFromFile(F);
             R.Words = Skin.LoadError;
             return R;
         }},
        {"word list", "brStamp.ovct", "a.png\r\nb.png\r\n", false,
         [](const QString &F) {
             TRead R;
             try {
                 TStringList Lines;
                 Lines.LoadFromFile(F);
                 R.Ok = true;
             } catch (const Exception &E) {
                 R.Words = E.Message();
             }
             return R;
         }},
        {"settings", "frame.ini", "[Title]\r\nName=x\r\n", false,
         [](const QString &F) {
             TRead R;
             try {
                 TmhQuickIni Ini(F);
                 R.Ok = Ini.ReadString("Title", "Name", "") == "x" || !QFileInfo(F).size();
             } catch (const Exception &E) {
                 R.Words = E.Message();
             }
             return R;
         }},
    };
    const QString NotAFile = QStringLiteral("不是普通文件（设备、管道或套接字）");
    const QString Empty = QStringLiteral("文件是空的（0 字节）");
    for (const auto &K : Kinds) {
        SCOPED_TRACE(K.Kind);
        QTemporaryDir Dir;
        const QString File = Dir.filePath(QString::fromUtf8(K.Name));

        ASSERT_EQ(::mkfifo(QFile::encodeName(File).constData(), 0644), 0);
        const TRead Pipe = K.Read(File);
        EXPECT_FALSE(Pipe.Ok);
        // Lists and settings keep their own exception text; the others name the pipe.
        if (K.EmptyRefused) {
            EXPECT_TRUE(Pipe.Words.contains(NotAFile)) << Pipe.Words.toStdString();
        }
        ASSERT_TRUE(QFile::remove(File));

        WriteBytes(File, QByteArray());
        const TRead None = K.Read(File);
        EXPECT_EQ(None.Ok, !K.EmptyRefused);
        if (K.EmptyRefused) {
            EXPECT_TRUE(None.Words.contains(Empty)) << None.Words.toStdString();
        }

        WriteBytes(File, K.Good);
        TOpenCounter Opens(File);
        ASSERT_TRUE(Opens.Valid());
        const TRead Good = K.Read(File);
        EXPECT_TRUE(Good.Ok) << Good.Words.toStdString();
        EXPECT_EQ(Opens.Take(), 1);
    }
}

// A row with a text GBK cannot hold (a typed watermark text, a frame named so) comes
// back whole; the other rows keep their GBK bytes.
TEST(BatchScheme, RowsInAnyScriptComeBackWhole)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("s.ovcbatu"));
    QList<TBatchSchemeRow> Rows;
    for (const QString &Line : {QStringLiteral("1/底片效果/38/t=38"),
                                QStringLiteral("1/여행_🌸/4/t=4,\"Word=여행_🌸 Größe\""),
                                QStringLiteral("1/相框/6/t=6,\"Name=프레임\",\"ini=사진틀/f.ovpet\",frmType=0")}) {
        TBatchSchemeRow Row;
        ASSERT_TRUE(ParseSchemeLine(Line, Row));
        Rows << Row;
    }
    ASSERT_TRUE(SaveSchemeRows(Name, Rows));
    const QList<QByteArray> Lines = ReadBytes(Name).split('\n');
    EXPECT_EQ(Lines.value(0), Gbk(QStringLiteral("1/底片效果/38/t=38\r")));
    EXPECT_TRUE(Lines.value(1).startsWith("utf8:1/"));
    const QList<TBatchSchemeRow> Back = LoadSchemeRows(Name);
    ASSERT_EQ(Back.size(), 3);
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Back[I].Caption, Rows[I].Caption);
        EXPECT_EQ(Back[I].Action, Rows[I].Action);
    }
}

TEST(BatchScheme, Listing)
{
    QTemporaryDir Dir;
    for (const char *Name : {"缺省方案.ovcbat", "mine.ovcbatu", "上次处理方案.ovcbath", "上次处理方案.ovcbat", "x.txt"})
        WriteBytes(Dir.filePath(QString::fromUtf8(Name)), "1/a/31/t=31\r\n");
    QDir(Dir.path()).mkdir(QStringLiteral("folder.ovcbat"));
    QStringList Listed = ListSchemes(Dir.path());
    Listed.sort();
    EXPECT_EQ(Listed, (QStringList{QStringLiteral("mine/用户"), QStringLiteral("缺省方案/系统")}));
    EXPECT_EQ(SchemeEntryToFileName(QStringLiteral("mine/用户")), QStringLiteral("mine.ovcbatu"));
    EXPECT_EQ(SchemeEntryToFileName(QStringLiteral("缺省方案/系统")), QStringLiteral("缺省方案.ovcbat"));
}
