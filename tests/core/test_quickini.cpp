// Settings store: reads, writes and the exact bytes written back.
#include "core/mhQuickIni.h"

#include "core/uZyWideLib.h"
#include "tests/common/FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class QuickIni : public ::testing::Test {
protected:
    QString Name() const { return Dir.filePath(QStringLiteral("Ovix.ini")); }
    void Write(const QByteArray &Data)
    {
        QFile F(Name());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Data);
    }
    QByteArray Read() const
    {
        QFile F(Name());
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir Dir;
};

// GBK bytes of a UTF-8 literal.
QByteArray Gbk(const char *Utf8)
{
    const AnsiString A = WideToAnsi(QString::fromUtf8(Utf8));
    return QByteArray(A.data(), qsizetype(A.size()));
}

} // namespace

TEST_F(QuickIni, ReadsByTheFileRules)
{
    Write("top=before any header\r\n"
          "; comment=1\n"
          "[Common]\r\n"
          "   Name   =   x   \r"
          "Width=640\n"
          "Width=800\n"
          "Url=a=b=c\n"
          "Empty=\n"
          "Hex=0x1F\n"
          "HexAlone=0X\n"
          "Dollar=$10\n"
          "Two=2\n"
          "Yes=yes\n"
          "Float=2.5\n"
          "When=2021-03-04 05:06:07\n"
          "[Other]\n"
          "Name=y\n");
    TmhQuickIni Ini(Name());
    struct Case {
        const char *Section, *Ident, *Expected;
    };
    const Case Strings[] = {
        {"common", "Name", "x"},      // section names ignore case
        {"COMMON", "Width", "640"},   // the first of two equal keys decides
        {"Common", "width", "dflt"},  // keys do not ignore case
        {"Common", "Url", "a=b=c"},   // only the first '=' separates
        {"Common", "Empty", "dflt"},  // an empty value gives the default
        {"Common", "top", "dflt"},    // lines before the first header are out of reach
        {"Other", "Name", "y"},
        {"Missing", "Name", "dflt"},
    };
    for (const Case &C : Strings)
        EXPECT_EQ(Ini.ReadString(C.Section, C.Ident, "dflt"), C.Expected) << C.Section << "/" << C.Ident;

    EXPECT_EQ(Ini.ReadInteger("Common", "Width", -1), 640);
    EXPECT_EQ(Ini.ReadInteger("Common", "Hex", -1), 31);
    EXPECT_EQ(Ini.ReadInteger("Common", "HexAlone", -1), -1);
    EXPECT_EQ(Ini.ReadInteger("Common", "Dollar", -1), 16);
    EXPECT_EQ(Ini.ReadInteger("Common", "Name", -1), -1);
    EXPECT_TRUE(Ini.ReadBool("Common", "Two", false));
    EXPECT_TRUE(Ini.ReadBool("Common", "Yes", true));
    EXPECT_FALSE(Ini.ReadBool("Common", "Yes", false));
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Common", "Float", 0), 2.5);
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Common", "Name", 7.5), 7.5);
    EXPECT_DOUBLE_EQ(Ini.ReadDateTime("Common", "When", 0), EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0));
    EXPECT_DOUBLE_EQ(Ini.ReadDateTime("Common", "Name", 1.5), 1.5);

    TStringList Lines;
    Lines.Add("stale");
    Ini.ReadSection("Other", Lines);
    ASSERT_EQ(Lines.Count(), 1);
    EXPECT_EQ(Lines[0], "Name=y");
    Ini.ReadSection("Missing", Lines);
    EXPECT_EQ(Lines.Count(), 0);
    EXPECT_FALSE(Ini.Modified());
}

TEST_F(QuickIni, WriteBackNormalisesTheFile)
{
    // Comments, blank lines and spacing do not survive; CR LF ends every line.
    Write("; settings\n\n  lead = 1 \n[A]\n  k1 = v1\n\n[B]\nk2=v2\r\n");
    {
        TmhQuickIni Ini(Name());
        Ini.WriteString("B", "k2", "v2");
    }
    EXPECT_EQ(Read(), QByteArray("lead = 1\r\n[A]\r\nk1 = v1\r\n[B]\r\nk2=v2\r\n"));
}

TEST_F(QuickIni, WritesKeepEveryLaterSectionInStep)
{
    Write("[A]\r\na=1\r\n[B]\r\nb=1\r\n[C]\r\nc=1\r\n");
    {
        TmhQuickIni Ini(Name());
        Ini.WriteString("B", "new", "x");     // inserted as the last line of B
        Ini.WriteInteger("A", "a", 42);       // replaced in place
        Ini.WriteBool("A", "flag", true);
        Ini.WriteString("D", "d", "tail");    // new section at the end
        Ini.WriteString("E", "", "ignored");  // header alone
        Ini.WriteString("B", "", "nothing");  // nothing into an existing section
        EXPECT_EQ(Ini.ReadString("B", "b", ""), "1");
        EXPECT_EQ(Ini.ReadString("B", "new", ""), "x");
        EXPECT_EQ(Ini.ReadString("C", "c", ""), "1");
        EXPECT_EQ(Ini.ReadInteger("A", "a", 0), 42);
        EXPECT_EQ(Ini.ReadString("D", "d", ""), "tail");
        Ini.DeleteKey("A", "flag");
        Ini.DeleteKey("A", "missing");
        EXPECT_EQ(Ini.ReadString("C", "c", ""), "1");
        EXPECT_TRUE(Ini.Modified());
    }
    EXPECT_EQ(Read(), QByteArray("[A]\r\na=42\r\n[B]\r\nb=1\r\nnew=x\r\n[C]\r\nc=1\r\n[D]\r\nd=tail\r\n[E]\r\n"));
}

TEST_F(QuickIni, EraseSectionLeavesOneEmptyLine)
{
    Write("[A]\r\na=1\r\n[B]\r\nb=1\r\nb2=2\r\n[C]\r\nc=1\r\n");
    {
        TmhQuickIni Ini(Name());
        Ini.EraseSection("b");
        EXPECT_EQ(Ini.ReadString("B", "b", "gone"), "gone");
        EXPECT_EQ(Ini.ReadString("C", "c", ""), "1");
        Ini.WriteString("B", "b", "again"); // created anew at the end
        Ini.WriteString("C", "c2", "2");
        Ini.EraseSection("Missing");
    }
    EXPECT_EQ(Read(), QByteArray("[A]\r\na=1\r\n\r\n[C]\r\nc=1\r\nc2=2\r\n[B]\r\nb=again\r\n"));
    {
        // The first section leaves no empty line; the next load drops the old one.
        TmhQuickIni Ini(Name());
        Ini.EraseSection("A");
    }
    EXPECT_EQ(Read(), QByteArray("[C]\r\nc=1\r\nc2=2\r\n[B]\r\nb=again\r\n"));
}

TEST_F(QuickIni, KeepsGbkBytesAndNumbers)
{
    Write(Gbk("[路径]\r\n上次=照片\r\n"));
    {
        TmhQuickIni Ini(Name());
        EXPECT_EQ(Ini.ReadString(WideToAnsi(QStringLiteral("路径")), WideToAnsi(QStringLiteral("上次")), ""),
                  WideToAnsi(QStringLiteral("照片")));
        Ini.WriteFloat("N", "f", 0.1);
        Ini.WriteInteger("N", "i", -7);
        Ini.WriteBool("N", "b", false);
        Ini.WriteDateTime("N", "t", EncodeDate(2022, 1, 2) + EncodeTime(3, 4, 5, 0));
    }
    EXPECT_EQ(Read(), Gbk("[路径]\r\n上次=照片\r\n[N]\r\nf=0.1\r\ni=-7\r\nb=0\r\nt=2022-01-02 03:04:05\r\n"));
}

TEST_F(QuickIni, NulEndsTheFile)
{
    Write(QByteArray("[A]\r\na=1\r\n[B]\0b=1\r\n", 19));
    {
        TmhQuickIni Ini(Name());
        EXPECT_EQ(Ini.ReadString("B", "b", "none"), "none");
        Ini.WriteString("A", "a", "2");
    }
    EXPECT_EQ(Read(), QByteArray("[A]\r\na=2\r\n[B]\r\n"));
}

TEST_F(QuickIni, WrittenTextsStayOnTheirLine)
{
    {
        TmhQuickIni Ini(Name());
        Ini.WriteString("A", "k", AnsiString("x\r\n[Evil]\nk2=1\0y", 16));
    }
    EXPECT_EQ(Read(), QByteArray("[A]\r\nk=x  [Evil] k2=1 y\r\n"));
    TmhQuickIni Ini(Name());
    EXPECT_EQ(Ini.ReadString("Evil", "k2", "none"), "none");
}

TEST_F(QuickIni, MissingFileAndReadOnlyUse)
{
    {
        TmhQuickIni Ini(Name());
        EXPECT_EQ(Ini.ReadString("A", "a", "d"), "d");
        EXPECT_EQ(Ini.ReadInteger("A", "a", 5), 5);
    }
    EXPECT_FALSE(QFileInfo::exists(Name())); // nothing written without a change

    Write("[A]\n a = 1 \n");
    const QDateTime Old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile F(Name());
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(Old, QFileDevice::FileModificationTime));
    }
    {
        TmhQuickIni Ini(Name());
        EXPECT_EQ(Ini.ReadString("A", "a", ""), "1");
        Ini.DeleteKey("A", "absent"); // no change, no write
    }
    EXPECT_EQ(Read(), QByteArray("[A]\n a = 1 \n"));
    EXPECT_EQ(QFileInfo(Name()).lastModified(), Old);
}

TEST_F(QuickIni, WriteBackKeepsPermissions)
{
    Write("[A]\r\na=1\r\n");
    QFile::setPermissions(Name(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    {
        TmhQuickIni Ini(Name());
        Ini.WriteString("A", "a", "2");
    }
    EXPECT_EQ(Read(), QByteArray("[A]\r\na=2\r\n"));
    const QFile::Permissions P = QFile::permissions(Name());
    EXPECT_TRUE(P.testFlag(QFile::ReadOwner) && P.testFlag(QFile::WriteOwner) && P.testFlag(QFile::ReadGroup));
    EXPECT_FALSE(P.testFlag(QFile::WriteGroup) || P.testFlag(QFile::ReadOther) || P.testFlag(QFile::WriteOther));
}

TEST_F(QuickIni, FailedWriteKeepsTheOldFile)
{
    const QByteArray Original("[A]\r\na=1\r\n");
    Write(Original);
    {
        // The write fails part-way, as on a full disk.
        const TFileSizeLimit Full(64);
        TmhQuickIni Ini(Name());
        Ini.WriteString("A", "long", std::string(500, 'x'));
    }
    EXPECT_EQ(Read(), Original);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ovix.ini")});
}

// A settings file that cannot be replaced (a full disk here) is told with the
// reason, before any change (the trial) and when the changes are written; the
// old file stays and no temporary file is left.
TEST_F(QuickIni, FailedWriteSaysWhyAndKeepsTheOldFile)
{
    const QByteArray Original("[A]\r\na=1\r\n" + QByteArray(100, ';') + "\r\n");
    Write(Original);
    TmhQuickIni Ini(Name());
    EXPECT_TRUE(Ini.CheckWritable());
    EXPECT_TRUE(Ini.UpdateFile());
    Ini.WriteString("A", "long", std::string(500, 'x'));
    {
        TFileSizeLimit Full(64);
        EXPECT_FALSE(Ini.CheckWritable());
        EXPECT_EQ(Ini.WriteError(), QStringLiteral("文件超出了允许的大小"));
        EXPECT_FALSE(Ini.UpdateFile());
        EXPECT_EQ(Ini.WriteError(), QStringLiteral("文件超出了允许的大小"));
        EXPECT_TRUE(Ini.Modified());
        EXPECT_EQ(SettingsWriteFailureText(Ini, false),
                  QStringLiteral("保存设置失败：文件超出了允许的大小\r\n\r\n出错文件：") + Name());
    }
    EXPECT_EQ(Read(), Original);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ovix.ini")});
    EXPECT_TRUE(Ini.UpdateFile());
    EXPECT_TRUE(Read().contains(QByteArray(500, 'x')));
    EXPECT_TRUE(Ini.WriteError().isEmpty());
}

TEST_F(QuickIni, LockedFileFailsTheConstructor)
{
    Write("[A]\r\na=1\r\n");
    TWideFileStream Holder(Name(), fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TmhQuickIni Ini(Name()), ERangeError);
}

// Text in any script goes in and comes out as typed; what GBK holds stays GBK bytes,
// and a text that itself begins with the mark is not taken for one.
TEST_F(QuickIni, WideTextsComeBackAsTyped)
{
    struct Case {
        const char *Text;  // UTF-8
        QByteArray Stored; // the bytes after "k="
    };
    const Case Cases[] = {
        {"여행_", QByteArray("utf8:") + "여행_"},
        {"Größe Ordner", QByteArray("utf8:") + "Größe Ordner"},
        {"批量_🌸_한글", QByteArray("utf8:") + "批量_🌸_한글"},
        {"照片_", Gbk("照片_")},
        {"plain", "plain"},
        {"utf8:abc", "utf8:utf8:abc"},
        {"utf8:여행", "utf8:utf8:여행"},
        {"utf8:", "utf8:utf8:"},
    };
    for (const Case &C : Cases) {
        const QString Text = QString::fromUtf8(C.Text);
        SCOPED_TRACE(C.Text);
        {
            TmhQuickIni Ini(Name());
            Ini.WriteWideString("T", "k", Text);
        }
        EXPECT_EQ(Read(), "[T]\r\nk=" + C.Stored + "\r\n");
        TmhQuickIni Ini(Name());
        EXPECT_EQ(Ini.ReadWideString("T", "k", QStringLiteral("default")), Text);
        // Byte readers get what GBK holds exactly, as before.
        if (WideFitsAnsi(Text) && !Text.startsWith(QLatin1String("utf8:"))) {
            EXPECT_EQ(Ini.ReadString("T", "k", ""), WideToAnsi(Text));
        }
    }
    // Missing and empty values give the default; a GBK file written by others reads.
    Write(Gbk("[T]\r\nk=\r\ng=春天\r\n"));
    TmhQuickIni Ini(Name());
    EXPECT_EQ(Ini.ReadWideString("T", "k", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(Ini.ReadWideString("T", "none", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(Ini.ReadWideString("T", "g", QString()), QStringLiteral("春天"));
}
