// String lists: delimited texts, names and values, sorting and duplicates, files.
#include "platform/rtl/StringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

template <class L>
auto Items(const L &List)
{
    std::vector<std::decay_t<decltype(List[0])>> Out;
    for (int I = 0; I < List.Count(); ++I)
        Out.push_back(List[I]);
    return Out;
}

TStringList Ansi(std::initializer_list<AnsiString> Strings)
{
    TStringList L;
    for (const AnsiString &S : Strings)
        L.Add(S);
    return L;
}

QString ListErrorOf(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const EStringListError &E) {
        return E.Message();
    }
    return {};
}

QByteArray FileBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

TEST(StringList, CommaTextParse)
{
    struct Case {
        AnsiString Text;
        std::vector<AnsiString> Want;
    };
    const Case Cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b", {"a", "b"}},
        {"  a  ,  b  ", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"", {}},
        {"   ", {}},
        {"\"\"", {""}},
        {"\"a\"b,c", {"a", "b", "c"}},
        {"\"unterminated, text", {"unterminated, text"}},
        {"a\tb", {"a", "b"}},
        {AnsiString("a,b\0,c", 6), {"a", "b"}},  // the text ends at a NUL
        {AnsiString("\"x\0y\",z", 7), {"x"}},
        {"\xCE\xC4,\"\xBC\xFE \xBC\xD0\"", {"\xCE\xC4", "\xBC\xFE \xBC\xD0"}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        TStringList L;
        L.SetCommaText(C.Text);
        EXPECT_EQ(Items(L), C.Want);
        TWideStringList Wl;
        Wl.SetCommaText(AnsiToWide(C.Text));
        ASSERT_EQ(Wl.Count(), int(C.Want.size()));
        for (int I = 0; I < Wl.Count(); ++I)
            EXPECT_EQ(Wl[I], AnsiToWide(C.Want[size_t(I)]));
    }
}

TEST(StringList, CommaTextBuild)
{
    struct Case {
        std::vector<AnsiString> Items;
        AnsiString Want;
    };
    const Case Cases[] = {
        {{"a", "b"}, "a,b"},
        {{"a b"}, "\"a b\""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", ""}, "a,"},
        {{"x\"y"}, "\"x\"\"y\""},
        {{"a,b", "c"}, "\"a,b\",c"},
        {{"tab\there"}, "\"tab\there\""},
        {{}, ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Want);
        TStringList L;
        for (const AnsiString &S : C.Items)
            L.Add(S);
        EXPECT_EQ(L.CommaText(), C.Want);
        // What is built parses back to the same items.
        TStringList Back;
        Back.SetCommaText(L.CommaText());
        EXPECT_EQ(Items(Back), C.Items);
    }
}

TEST(StringList, DelimitedTextWithOtherCharacters)
{
    TStringList L;
    L.SetDelimiter(';');
    L.SetQuoteChar('\'');
    L.SetDelimitedText("a;'b;c';d e;'it''s'");
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "b;c", "d", "e", "it's"}));
    EXPECT_EQ(L.DelimitedText(), "a;'b;c';d;e;'it''s'");
    // CommaText uses ',' and '"' whatever the settings, and leaves them alone.
    EXPECT_EQ(L.CommaText(), "a,b;c,d,e,it's");
    EXPECT_EQ(L.Delimiter(), ';');

    // '|' is also the second byte of a GBK character: that byte does not split.
    TStringList G;
    G.SetDelimiter('|');
    G.SetDelimitedText("\x81\x7C|x");
    EXPECT_EQ(Items(G), (std::vector<AnsiString>{"\x81\x7C", "x"}));
    EXPECT_EQ(G.DelimitedText(), "\x81\x7C|x");
}

TEST(StringList, NamesAndValues)
{
    TStringList L = Ansi({"a=1", "B=2", "c", "d=x=y", "=empty"});
    EXPECT_EQ(L.Names(0), "a");
    EXPECT_EQ(L.Names(2), "");
    EXPECT_EQ(L.Values("b"), "2"); // names compare without case
    EXPECT_EQ(L.Values("d"), "x=y");
    EXPECT_EQ(L.Values("c"), ""); // a line without '=' has no name
    EXPECT_EQ(L.IndexOfName("C"), -1);
    EXPECT_EQ(L.IndexOfName(""), 4);
    EXPECT_EQ(L.ValueFromIndex(2), "");
    EXPECT_EQ(L.ValueFromIndex(3), "x=y");

    L.SetValues("a", "9");
    L.SetValues("new", "5");
    L.SetValues("b", "");
    L.SetValues("missing", "");
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a=9", "c", "d=x=y", "=empty", "new=5"}));

    L.SetNameValueSeparator(':');
    L.Clear();
    L.Add("k:v");
    EXPECT_EQ(L.Values("K"), "v");

    // In a sorted list a changed line moves to its place.
    TStringList S = Ansi({"b=2", "c=3"});
    S.SetSorted(true);
    S.SetValues("b", "9");
    S.SetValues("a", "1");
    S.SetValues("b", "0");
    EXPECT_EQ(Items(S), (std::vector<AnsiString>{"a=1", "b=0", "c=3"}));
}

TEST(StringList, SortedInsertAndDuplicates)
{
    struct Case {
        TDuplicates Mode;
        bool CaseSensitive;
        std::vector<AnsiString> Want; // empty: adding "B" raises
    };
    const Case Cases[] = {
        {dupIgnore, false, {"a", "b", "c"}},
        {dupAccept, false, {"a", "B", "b", "c"}}, // goes before its equals
        {dupError, false, {}},
        {dupError, true, {"a", "b", "B", "c"}}, // lower case first
        {dupIgnore, true, {"a", "b", "B", "c"}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(int(C.Mode) * 10 + C.CaseSensitive);
        TStringList L;
        L.SetSorted(true);
        L.SetDuplicates(C.Mode);
        L.SetCaseSensitive(C.CaseSensitive);
        for (const char *S : {"c", "b", "a"})
            L.Add(S);
        if (C.Want.empty()) {
            EXPECT_EQ(ListErrorOf([&] { L.Add("B"); }), "String list does not allow duplicates");
            EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "b", "c"}));
        } else {
            L.Add("B");
            EXPECT_EQ(Items(L), C.Want);
        }
    }

    TStringList L;
    L.SetSorted(true);
    L.Add("b");
    L.Add("d");
    EXPECT_EQ(L.Add("B"), 0); // dupIgnore: the index of the string already there
    int Index = -1;
    EXPECT_FALSE(L.Find("c", Index));
    EXPECT_EQ(Index, 1);
    EXPECT_TRUE(L.Find("D", Index));
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(L.IndexOf("D"), 1);
    EXPECT_EQ(L.IndexOf("x"), -1);
    EXPECT_EQ(ListErrorOf([&] { L.Insert(0, "a"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(ListErrorOf([&] { L.SetStrings(0, "a"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(ListErrorOf([&] { L.Move(0, 1); }), "Operation not allowed on sorted list");
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"b", "d"}));

    // Turning case sensitivity on sorts again by the new rule.
    TStringList M = Ansi({"B", "a", "b", "A"});
    M.SetSorted(true);
    M.SetCaseSensitive(true);
    EXPECT_EQ(Items(M), (std::vector<AnsiString>{"a", "A", "b", "B"}));
}

TEST(StringList, SortingAndObjects)
{
    // Han characters sort by pinyin, in both lists.
    TWideStringList W;
    for (const char *S : {"上海", "北京", "广州", "abc", "ABD"})
        W.Add(QString::fromUtf8(S));
    W.Sort();
    EXPECT_EQ(W.CommaText(), QString::fromUtf8("abc,ABD,北京,广州,上海"));
    TStringList A;
    for (int I = 0; I < W.Count(); ++I)
        A.Add(WideToAnsi(W[(I * 2) % W.Count()]));
    A.Sort();
    EXPECT_EQ(AnsiToWide(A.CommaText()), W.CommaText());

    // Objects travel with their strings.
    int One = 1, Two = 2, Three = 3;
    TStringList L;
    L.AddObject("c", &Three);
    L.AddObject("a", &One);
    L.AddObject("b", &Two);
    L.Sort();
    EXPECT_EQ(L.Objects(0), &One);
    EXPECT_EQ(L.Objects(2), &Three);
    L.CustomSort([](TStringList &List, int I1, int I2) {
        return *static_cast<int *>(List.Objects(I2)) - *static_cast<int *>(List.Objects(I1));
    });
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"c", "b", "a"}));

    TStringList Copy;
    Copy.Add("old");
    Copy.Assign(L);
    EXPECT_EQ(Items(Copy), Items(L));
    EXPECT_EQ(Copy.Objects(1), &Two);
    Copy.AddStrings(Copy);
    EXPECT_EQ(Copy.Count(), 6);

    // A larger shuffled list comes out ordered.
    TStringList Big;
    for (int I = 0; I < 500; ++I)
        Big.Add(std::to_string((I * 7919) % 500 + 1000));
    Big.Sort();
    for (int I = 0; I < 500; ++I)
        ASSERT_EQ(Big[I], std::to_string(1000 + I));
}

TEST(StringList, EditingAndIndexErrors)
{
    TStringList L = Ansi({"a", "b", "c"});
    L.Move(0, 2);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"b", "c", "a"}));
    L.Exchange(0, 2);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "c", "b"}));
    L.Insert(3, "d");
    L.Delete(1);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "b", "d"}));

    EXPECT_EQ(ListErrorOf([&] { (void)L.Strings(3); }), "List index out of bounds (3)");
    EXPECT_EQ(ListErrorOf([&] { L.Delete(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(ListErrorOf([&] { L.Insert(5, "x"); }), "List index out of bounds (5)");
    EXPECT_EQ(ListErrorOf([&] { (void)L.Objects(9); }), "List index out of bounds (9)");
    // A bad target index leaves the list as it was.
    EXPECT_EQ(ListErrorOf([&] { L.Move(0, 3); }), "List index out of bounds (3)");
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "b", "d"}));
    // Unsorted lists take duplicates whatever the mode.
    L.SetDuplicates(dupError);
    L.Add("a");
    EXPECT_EQ(L.Count(), 4);
}

TEST(StringList, Text)
{
    struct Case {
        AnsiString Text;
        std::vector<AnsiString> Want;
    };
    const Case Cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"", {}},
        {AnsiString("a\0b", 3), {AnsiString("a\0b", 3)}},
    };
    for (const Case &C : Cases) {
        TStringList L;
        L.SetText(C.Text);
        EXPECT_EQ(Items(L), C.Want);
    }
    EXPECT_EQ(Ansi({"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringList, Files)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath(QString::fromUtf8("列表.txt"));

    // The ANSI list keeps the bytes as they are.
    TStringList A = Ansi({"\xCE\xC4\xBC\xFE\xBC\xD0", "\x80\xFF", "k=v"});
    A.SaveToFile(Name);
    EXPECT_EQ(FileBytes(Name), QByteArray("\xCE\xC4\xBC\xFE\xBC\xD0\r\n\x80\xFF\r\nk=v\r\n"));
    TStringList Back;
    Back.LoadFromFile(Name);
    EXPECT_EQ(Items(Back), Items(A));

    // The wide list: UTF-8 by default, other encodings on request, a byte-order mark wins.
    TWideStringList W;
    W.Add(QString::fromUtf8("文件夹"));
    W.Add("x");
    W.SaveToFile(Name);
    EXPECT_EQ(FileBytes(Name), QString::fromUtf8("文件夹\r\nx\r\n").toUtf8());
    for (TEncoding E : {TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode, TEncoding::Default}) {
        SCOPED_TRACE(int(E));
        W.SaveToFile(Name, E);
        TWideStringList R;
        R.LoadFromFile(Name, E);
        EXPECT_EQ(Items(R), Items(W));
    }
    W.SaveToFile(Name, TEncoding::Unicode);
    EXPECT_TRUE(FileBytes(Name).startsWith("\xFF\xFE"));
    TWideStringList R;
    R.LoadFromFile(Name); // read by its mark, not as UTF-8
    EXPECT_EQ(Items(R), Items(W));
    W.SaveToFile(Name, TEncoding::Default);
    EXPECT_EQ(FileBytes(Name), QByteArray("\xCE\xC4\xBC\xFE\xBC\xD0\r\nx\r\n"));

    // Failures raise and leave the old file alone.
    EXPECT_THROW(R.LoadFromFile(Dir.filePath("missing.txt")), EFOpenError);
    EXPECT_THROW(A.SaveToFile(Dir.filePath("no/such/folder.txt")), EFCreateError);
    try {
        Back.LoadFromFile(Dir.filePath("missing.txt"));
    } catch (const EFOpenError &E) {
        EXPECT_EQ(E.Message(), "Cannot open file " + Dir.filePath("missing.txt"));
    }
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(Dir.path()).isWritable()) { // not when running as root
        EXPECT_THROW(A.SaveToFile(Name), EFCreateError);
        EXPECT_EQ(FileBytes(Name), QByteArray("\xCE\xC4\xBC\xFE\xBC\xD0\r\nx\r\n"));
    }
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
