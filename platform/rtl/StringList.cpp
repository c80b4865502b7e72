#include "platform/rtl/StringList.h"

#include "platform/rtl/CodeUnits.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/CommitSaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {

using CodeUnits::CharLen;
using CodeUnits::Code;
using CodeUnits::Len;
using CodeUnits::Mid;

template <class S>
S LineBreak();
template <>
AnsiString LineBreak<AnsiString>()
{
    return "\r\n";
}
template <>
QString LineBreak<QString>()
{
    return QStringLiteral("\r\n");
}

inline AnsiString OneChar(char C) { return AnsiString(1, C); }
inline QString OneChar(QChar C) { return QString(C); }

// Index of the first C in S, -1 when absent.
template <class S, class C>
int IndexOfChar(const S &Str, C Ch)
{
    for (int I = 0; I < Len(Str); I += CharLen(Str, I))
        if (Code(Str, I) == Code(Ch))
            return I;
    return -1;
}

[[noreturn]] void ListError(const QString &Message)
{
    throw EStringListError(Message);
}

[[noreturn]] void IndexError(int Index)
{
    ListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

[[noreturn]] void SortedError()
{
    ListError(QStringLiteral("Operation not allowed on sorted list"));
}

// A quoted item from Pos (at its opening quote): the text up to the next single
// quote, doubled quotes made single. Pos ends after the closing quote; an item
// without one runs to the end of the text.
template <class S, class C>
S ExtractQuoted(const S &Text, int &Pos, C Quote)
{
    S Out;
    int I = Pos + 1;
    while (I < Len(Text)) {
        const int L = CharLen(Text, I);
        if (L == 1 && Code(Text, I) == Code(Quote)) {
            if (I + 1 < Len(Text) && Code(Text, I + 1) == Code(Quote)) {
                Out += OneChar(Quote);
                I += 2;
                continue;
            }
            ++I;
            break;
        }
        Out += Mid(Text, I, L);
        I += L;
    }
    Pos = I;
    return Out;
}

// Lists are text: more than this is not one.
constexpr int64_t ListFileLimit = 64 * 1024 * 1024;

// Through one checked open, never waiting on a pipe; an empty file is an empty list.
QByteArray ReadFile(const QString &FileName)
{
    QByteArray Bytes;
    const int Error = ReadSmallFile(FileName, ListFileLimit, Bytes);
    if (Error == EIO)
        throw EReadError(QStringLiteral("Stream read error"));
    if (Error != 0 && Error != ENODATA)
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(FileName));
    return Bytes;
}

// Replaces the file only when every byte was written.
void WriteFile(const QString &FileName, const QByteArray &Bytes)
{
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file %1").arg(FileName));
    if (F.write(Bytes) != Bytes.size() || !CommitSaveFile(F))
        throw EWriteError(QStringLiteral("Stream write error"));
}

AnsiString FromBytes(const QByteArray &Bytes, AnsiString *)
{
    return AnsiString(Bytes.constData(), size_t(Bytes.size()));
}

QString Decode(const QByteArray &Bytes, TEncoding Encoding)
{
    QByteArrayView Data(Bytes);
    if (Data.startsWith("\xEF\xBB\xBF")) {
        Encoding = TEncoding::UTF8;
        Data = Data.sliced(3);
    } else if (Data.startsWith("\xFF\xFE")) {
        Encoding = TEncoding::Unicode;
        Data = Data.sliced(2);
    } else if (Data.startsWith("\xFE\xFF")) {
        Encoding = TEncoding::BigEndianUnicode;
        Data = Data.sliced(2);
    }
    switch (Encoding) {
    case TEncoding::Default:
        return AnsiToWideRaw(AnsiString(Data.data(), size_t(Data.size())));
    case TEncoding::UTF8:
        return QString::fromUtf8(Data);
    case TEncoding::Unicode: {
        QStringDecoder D(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
        return D.decode(Data);
    }
    case TEncoding::BigEndianUnicode: {
        QStringDecoder D(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
        return D.decode(Data);
    }
    }
    return {};
}

QByteArray Encode(const QString &Text, TEncoding Encoding)
{
    switch (Encoding) {
    case TEncoding::Default: {
        const AnsiString A = WideToAnsi(Text);
        return QByteArray(A.data(), qsizetype(A.size()));
    }
    case TEncoding::UTF8:
        return Text.toUtf8();
    case TEncoding::Unicode: {
        QStringEncoder E(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return E.encode(Text);
    }
    case TEncoding::BigEndianUnicode: {
        QStringEncoder E(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        return E.encode(Text);
    }
    }
    return {};
}

} // namespace

// ---- Items ----

template <typename S>
void TStringListT<S>::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
}

template <typename S>
const S &TStringListT<S>::Strings(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].String;
}

template <typename S>
void TStringListT<S>::SetStrings(int Index, const S &Value)
{
    if (FSorted)
        SortedError();
    CheckIndex(Index);
    FList[size_t(Index)].String = Value;
}

template <typename S>
void *TStringListT<S>::Objects(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].Object;
}

template <typename S>
void TStringListT<S>::SetObjects(int Index, void *Value)
{
    CheckIndex(Index);
    FList[size_t(Index)].Object = Value;
}

template <typename S>
void TStringListT<S>::InsertItem(int Index, const S &Value, void *Object)
{
    FList.insert(FList.begin() + Index, TItem{Value, Object});
}

template <typename S>
int TStringListT<S>::Add(const S &Value)
{
    return AddObject(Value, nullptr);
}

template <typename S>
int TStringListT<S>::AddObject(const S &Value, void *Object)
{
    int Index = Count();
    if (FSorted && Find(Value, Index)) {
        if (FDuplicates == dupIgnore)
            return Index;
        if (FDuplicates == dupError)
            ListError(QStringLiteral("String list does not allow duplicates"));
    }
    InsertItem(Index, Value, Object);
    return Index;
}

template <typename S>
void TStringListT<S>::AddStrings(const TStringListT &Strings)
{
    const std::vector<TItem> Items = Strings.FList; // the source may be this list
    for (const TItem &Item : Items)
        AddObject(Item.String, Item.Object);
}

template <typename S>
void TStringListT<S>::Assign(const TStringListT &Source)
{
    if (&Source == this)
        return;
    Clear();
    AddStrings(Source);
}

template <typename S>
void TStringListT<S>::Insert(int Index, const S &Value)
{
    InsertObject(Index, Value, nullptr);
}

template <typename S>
void TStringListT<S>::InsertObject(int Index, const S &Value, void *Object)
{
    if (FSorted)
        SortedError();
    if (Index < 0 || Index > Count())
        IndexError(Index);
    InsertItem(Index, Value, Object);
}

template <typename S>
void TStringListT<S>::Delete(int Index)
{
    CheckIndex(Index);
    FList.erase(FList.begin() + Index);
}

template <typename S>
void TStringListT<S>::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
}

template <typename S>
void TStringListT<S>::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    if (FSorted)
        SortedError();
    TItem Item = std::move(FList[size_t(CurIndex)]);
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, std::move(Item));
}

// ---- Searching and sorting ----

template <typename S>
int TStringListT<S>::CompareStrings(const S &S1, const S &S2) const
{
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

template <typename S>
bool TStringListT<S>::Find(const S &Value, int &Index) const
{
    bool Found = false;
    int L = 0, H = Count() - 1;
    while (L <= H) {
        const int I = (L + H) / 2;
        const int C = CompareStrings(FList[size_t(I)].String, Value);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                Found = true;
                if (FDuplicates != dupAccept)
                    L = I;
            }
        }
    }
    Index = L;
    return Found;
}

template <typename S>
int TStringListT<S>::IndexOf(const S &Value) const
{
    if (FSorted) {
        int Index;
        return Find(Value, Index) ? Index : -1;
    }
    for (int I = 0; I < Count(); ++I)
        if (CompareStrings(FList[size_t(I)].String, Value) == 0)
            return I;
    return -1;
}

template <typename S>
int TStringListT<S>::IndexOfName(const S &Name) const
{
    for (int I = 0; I < Count(); ++I) {
        const S &Line = FList[size_t(I)].String;
        const int P = IndexOfChar(Line, FNameValueSeparator);
        if (P >= 0 && CompareStrings(Mid(Line, 0, P), Name) == 0)
            return I;
    }
    return -1;
}

template <typename S>
void TStringListT<S>::SetSorted(bool Value)
{
    if (Value == FSorted)
        return;
    if (Value)
        Sort();
    FSorted = Value;
}

template <typename S>
void TStringListT<S>::SetCaseSensitive(bool Value)
{
    if (Value == FCaseSensitive)
        return;
    FCaseSensitive = Value;
    if (FSorted) {
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

template <typename S>
void TStringListT<S>::Sort()
{
    CustomSort([](TStringListT &List, int Index1, int Index2) {
        return List.CompareStrings(List.FList[size_t(Index1)].String, List.FList[size_t(Index2)].String);
    });
}

template <typename S>
void TStringListT<S>::CustomSort(const TStringListSortCompare &Compare)
{
    if (!FSorted && Count() > 1)
        QuickSort(0, Count() - 1, Compare);
}

// The platform's quicksort (middle pivot, Hoare partition), so equal strings end up
// in the same order as there. The bounds checks only matter for a comparison that
// contradicts itself; the smaller part is sorted by recursion to bound the depth.
template <typename S>
void TStringListT<S>::QuickSort(int L, int R, const TStringListSortCompare &Compare)
{
    while (L < R) {
        int I = L, J = R, P = (L + R) / 2;
        do {
            while (I < R && Compare(*this, I, P) < 0)
                ++I;
            while (J > L && Compare(*this, J, P) > 0)
                --J;
            if (I <= J) {
                if (I != J)
                    std::swap(FList[size_t(I)], FList[size_t(J)]);
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        if (J - L < R - I) {
            if (L < J)
                QuickSort(L, J, Compare);
            L = I;
        } else {
            if (I < R)
                QuickSort(I, R, Compare);
            R = J;
        }
    }
}

// ---- Texts ----

template <typename S>
S TStringListT<S>::Text() const
{
    const S Break = LineBreak<S>();
    size_t Size = 0;
    for (const TItem &Item : FList)
        Size += size_t(Len(Item.String) + Len(Break));
    S Out;
    Out.reserve(decltype(Out.size())(Size));
    for (const TItem &Item : FList) {
        Out += Item.String;
        Out += Break;
    }
    return Out;
}

template <typename S>
void TStringListT<S>::SetText(const S &Value)
{
    Clear();
    const int N = Len(Value);
    int I = 0;
    while (I < N) {
        const int Start = I;
        while (I < N && Code(Value, I) != '\r' && Code(Value, I) != '\n')
            ++I;
        Add(Mid(Value, Start, I - Start));
        if (I < N && Code(Value, I) == '\r')
            ++I;
        if (I < N && Code(Value, I) == '\n')
            ++I;
    }
}

template <typename S>
S TStringListT<S>::CommaText() const
{
    TStringListT Copy;
    Copy.FList = FList;
    Copy.FDelimiter = ',';
    Copy.FQuoteChar = '"';
    return Copy.DelimitedText();
}

template <typename S>
void TStringListT<S>::SetCommaText(const S &Value)
{
    const TChar Delimiter = FDelimiter, Quote = FQuoteChar;
    FDelimiter = ',';
    FQuoteChar = '"';
    try {
        SetDelimitedText(Value);
    } catch (...) {
        FDelimiter = Delimiter;
        FQuoteChar = Quote;
        throw;
    }
    FDelimiter = Delimiter;
    FQuoteChar = Quote;
}

template <typename S>
S TStringListT<S>::DelimitedText() const
{
    if (Count() == 1 && Len(FList[0].String) == 0)
        return OneChar(FQuoteChar) + OneChar(FQuoteChar);
    S Out;
    for (int I = 0; I < Count(); ++I) {
        const S &Item = FList[size_t(I)].String;
        bool NeedsQuotes = false;
        for (int J = 0; J < Len(Item) && !NeedsQuotes; J += CharLen(Item, J)) {
            const unsigned C = Code(Item, J);
            NeedsQuotes = C <= ' ' || C == Code(FQuoteChar) || C == Code(FDelimiter);
        }
        if (I > 0)
            Out += OneChar(FDelimiter);
        Out += NeedsQuotes ? AnsiQuotedStr(Item, FQuoteChar) : Item;
    }
    return Out;
}

template <typename S>
void TStringListT<S>::SetDelimitedText(const S &Value)
{
    Clear();
    // The text ends at a NUL, as a zero-terminated one would (a NUL is
    // neither a blank nor a field character, so it would stall the loop).
    const int N = Len(Value);
    for (int I = 0; I < N; I += CharLen(Value, I))
        if (Code(Value, I) == 0) {
            SetDelimitedText(Mid(Value, 0, I));
            return;
        }
    auto IsBlank = [&](int I) { return Code(Value, I) >= 1 && Code(Value, I) <= ' '; };
    int P = 0;
    while (P < N && IsBlank(P))
        ++P;
    while (P < N) {
        if (Code(Value, P) == Code(FQuoteChar)) {
            Add(ExtractQuoted(Value, P, FQuoteChar));
        } else {
            const int Start = P;
            while (P < N && Code(Value, P) > ' ' && Code(Value, P) != Code(FDelimiter))
                P += CharLen(Value, P);
            Add(Mid(Value, Start, P - Start));
        }
        while (P < N && IsBlank(P))
            ++P;
        if (P < N && Code(Value, P) == Code(FDelimiter)) {
            if (P + 1 == N)
                Add(S()); // a delimiter at the very end ends an empty item
            do
                ++P;
            while (P < N && IsBlank(P));
        }
    }
}

// ---- Names and values ----

template <typename S>
S TStringListT<S>::Names(int Index) const
{
    const S &Line = Strings(Index);
    const int P = IndexOfChar(Line, FNameValueSeparator);
    return P >= 0 ? Mid(Line, 0, P) : S();
}

template <typename S>
S TStringListT<S>::ValueFromIndex(int Index) const
{
    const S &Line = Strings(Index);
    const int P = IndexOfChar(Line, FNameValueSeparator);
    return P >= 0 ? Mid(Line, P + 1) : S();
}

template <typename S>
S TStringListT<S>::Values(const S &Name) const
{
    const int I = IndexOfName(Name);
    return I >= 0 ? ValueFromIndex(I) : S();
}

template <typename S>
void TStringListT<S>::SetValues(const S &Name, const S &Value)
{
    const int I = IndexOfName(Name);
    if (Len(Value) == 0) {
        if (I >= 0)
            Delete(I);
        return;
    }
    const S Line = Name + OneChar(FNameValueSeparator) + Value;
    if (FSorted) {
        // The new line may belong elsewhere in the order.
        void *Object = nullptr;
        if (I >= 0) {
            Object = FList[size_t(I)].Object;
            Delete(I);
        }
        AddObject(Line, Object);
    } else if (I >= 0) {
        FList[size_t(I)].String = Line;
    } else {
        Add(Line);
    }
}

// ---- Files ----

template <typename S>
void TStringListT<S>::LoadFromFile(const QString &FileName)
{
    if constexpr (std::is_same_v<S, QString>)
        LoadFromFile(FileName, TEncoding::UTF8);
    else
        SetText(FromBytes(ReadFile(FileName), static_cast<AnsiString *>(nullptr)));
}

template <typename S>
void TStringListT<S>::SaveToFile(const QString &FileName) const
{
    if constexpr (std::is_same_v<S, QString>) {
        SaveToFile(FileName, TEncoding::UTF8);
    } else {
        const AnsiString T = Text();
        WriteFile(FileName, QByteArray(T.data(), qsizetype(T.size())));
    }
}

template <typename S>
void TStringListT<S>::LoadFromFile(const QString &FileName, TEncoding Encoding)
    requires std::is_same_v<S, QString>
{
    // clang 14 instantiates constrained members with the class: the body must
    // compile for the ANSI list too.
    if constexpr (std::is_same_v<S, QString>)
        SetText(Decode(ReadFile(FileName), Encoding));
}

template <typename S>
void TStringListT<S>::SaveToFile(const QString &FileName, TEncoding Encoding) const
    requires std::is_same_v<S, QString>
{
    if constexpr (std::is_same_v<S, QString>) // see LoadFromFile
        WriteFile(FileName, Encode(Text(), Encoding));
}

template class TStringListT<AnsiString>;
template class TStringListT<QString>;
