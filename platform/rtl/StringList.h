#pragma once
// String lists with the platform's semantics: TStringList holds ANSI (GBK) byte
// strings, TWideStringList UTF-16 strings; both are one template.
//
// Every string carries an untyped object pointer the list never owns. Lookups
// compare with AnsiCompareText (AnsiCompareStr when CaseSensitive). A sorted list
// keeps its order on Add and refuses Insert and SetStrings; Duplicates decides what
// Add does with a string already present in a sorted list. Index errors raise
// EStringListError "List index out of bounds (%d)".
//
// A list belongs to one thread at a time.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include <QString>
#include <functional>
#include <type_traits>
#include <vector>

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Text encodings of the wide list's files. Default is the ANSI code page (GBK),
// Unicode is UTF-16 little-endian.
enum class TEncoding { Default, UTF8, Unicode, BigEndianUnicode };

template <typename S>
class TStringListT {
public:
    using TChar = std::conditional_t<std::is_same_v<S, QString>, QChar, char>;
    // Returns <0, 0 or >0 for the strings at the two indexes.
    using TStringListSortCompare = std::function<int(TStringListT &List, int Index1, int Index2)>;

    int Count() const { return int(FList.size()); }
    const S &Strings(int Index) const;
    const S &operator[](int Index) const { return Strings(Index); }
    void SetStrings(int Index, const S &Value);
    void *Objects(int Index) const;
    void SetObjects(int Index, void *Value);

    // Returns the index of the string: Count-1, or its sorted place; with dupIgnore
    // the index of the string already there; dupError raises EStringListError
    // "String list does not allow duplicates".
    int Add(const S &Value);
    int AddObject(const S &Value, void *Object);
    void AddStrings(const TStringListT &Strings);
    // Replaces the strings and objects by those of Source (settings stay).
    void Assign(const TStringListT &Source);
    // Index 0..Count. A sorted list raises "Operation not allowed on sorted list".
    void Insert(int Index, const S &Value);
    void InsertObject(int Index, const S &Value, void *Object);
    void Delete(int Index);
    void Clear() { FList.clear(); }
    void Exchange(int Index1, int Index2);
    // Both indexes are checked before anything moves.
    void Move(int CurIndex, int NewIndex);
    void BeginUpdate() {}
    void EndUpdate() {}

    // -1 when absent. A sorted list searches with Find.
    int IndexOf(const S &Value) const;
    // First line whose text before NameValueSeparator compares equal to Name.
    int IndexOfName(const S &Name) const;
    // Binary search of a sorted list: true when found; Index is the match (the first
    // of equal strings unless dupAccept) or the place where Value would go.
    bool Find(const S &Value, int &Index) const;
    int CompareStrings(const S &S1, const S &S2) const;

    bool Sorted() const { return FSorted; }
    // Turning sorting on sorts the list.
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    // A sorted list is sorted again by the new rule.
    void SetCaseSensitive(bool Value);
    // Does nothing on a list that is already Sorted.
    void Sort();
    void CustomSort(const TStringListSortCompare &Compare);

    // Every string followed by CR LF. Setting splits at CR, LF or CR LF; a last line
    // without a line break counts.
    S Text() const;
    void SetText(const S &Value);
    // DelimitedText with ',' and '"'.
    S CommaText() const;
    void SetCommaText(const S &Value);
    // Strings holding a character up to ' ', QuoteChar or Delimiter are quoted (with
    // quotes doubled); a single empty string gives two quotes. Parsing: blanks and
    // Delimiter separate unquoted items; a quoted item ends at its closing quote;
    // a Delimiter at the very end adds an empty item.
    S DelimitedText() const;
    void SetDelimitedText(const S &Value);
    TChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(TChar Value) { FDelimiter = Value; }
    TChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(TChar Value) { FQuoteChar = Value; }
    TChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(TChar Value) { FNameValueSeparator = Value; }

    // Text before the first NameValueSeparator, "" when there is none.
    S Names(int Index) const;
    // Text after the separator of the line IndexOfName(Name) finds, "" when absent.
    S Values(const S &Name) const;
    // Replaces or appends "Name=Value"; an empty Value deletes the line. In a
    // sorted list the line goes to its sorted place.
    void SetValues(const S &Name, const S &Value);
    // Text after the first separator, "" when there is none.
    S ValueFromIndex(int Index) const;

    // Load: EFOpenError "Cannot open file %s"; save: EFCreateError "Cannot create
    // file %s" (the file is replaced only when the whole write succeeded).
    // The ANSI list reads and writes the bytes as they are. The wide list reads a
    // file by its byte-order mark when it has one, else as Encoding; it writes
    // Encoding, with a byte-order mark for the UTF-16 encodings only.
    void LoadFromFile(const QString &FileName);
    void SaveToFile(const QString &FileName) const;
    void LoadFromFile(const QString &FileName, TEncoding Encoding)
        requires std::is_same_v<S, QString>;
    void SaveToFile(const QString &FileName, TEncoding Encoding) const
        requires std::is_same_v<S, QString>;

private:
    struct TItem {
        S String;
        void *Object = nullptr;
    };
    void CheckIndex(int Index) const;
    void InsertItem(int Index, const S &Value, void *Object);
    void QuickSort(int L, int R, const TStringListSortCompare &Compare);

    std::vector<TItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
    TChar FDelimiter = ',';
    TChar FQuoteChar = '"';
    TChar FNameValueSeparator = '=';
};

extern template class TStringListT<AnsiString>;
extern template class TStringListT<QString>;

using TStringList = TStringListT<AnsiString>;
using TWideStringList = TStringListT<QString>;
