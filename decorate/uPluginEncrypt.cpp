#include "decorate/uPluginEncrypt.h"

#include "codecs/pixkitio.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "platform/files/FileErrors.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QRect>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Stored integers are the true value minus the offset of their role. The length
// offset puts every filler value (0..4999) below a length of 1, so a reader that
// runs past the last entry into the filler sees empty entries, never a length.
constexpr int32_t LengthOffset = -10775;
constexpr int32_t KindOffset = 0x35;
constexpr int32_t KeyOffset = 0x1C5B;
constexpr int32_t SizeOffset = -0x3E1;

// Name and author pass through a running XOR. This is obfuscation only, not
// protection: anyone with this code, or a little patience, reads the texts.
constexpr uint16_t TitleSeed = 0x5A3C;
// A stored byte is never made NUL from a non-NUL byte: a byte that is NUL, or that
// would become NUL, is kept as it is. The rule is its own inverse.
constexpr uint8_t TitleKeptByte = 0;

AnsiString ScrambleTitle(const AnsiString &Text, bool Writing)
{
    AnsiString Result = Text;
    uint16_t Running = TitleSeed;
    for (char &C : Result) {
        const uint8_t In = uint8_t(C);
        const uint8_t Xored = uint8_t(In ^ uint8_t(Running));
        const uint8_t Out = (In == TitleKeptByte || Xored == TitleKeptByte) ? In : Xored;
        C = char(Out);
        Running = uint16_t(Running + (Writing ? Out : In));
    }
    return Result;
}

// At most Max bytes of a GBK text, never splitting a two-byte character.
AnsiString CutAnsi(const AnsiString &Text, size_t Max)
{
    size_t I = 0;
    while (I < Text.size()) {
        const size_t Step = (uint8_t(Text[I]) >= 0x81 && I + 1 < Text.size()) ? 2 : 1;
        if (I + Step > Max)
            break;
        I += Step;
    }
    return Text.substr(0, I);
}

uint16_t ValueSeed(int32_t Key)
{
    // Keys below 65536 seed with themselves; the scrambler reserves seed 0.
    const uint16_t Seed = uint16_t(uint32_t(Key) ^ (uint32_t(Key) >> 16));
    return Seed != 0 ? Seed : 1;
}

// ---- package reading ----

// Reads from the current position, always knowing how many bytes are left.
class TPackageReader {
public:
    explicit TPackageReader(TStream &S) : Stream(S), Size(S.GetSize()) {}

    int64_t Left() { return Size - Stream.GetPosition(); }

    bool ReadInt(int32_t &Value)
    {
        uint8_t B[4];
        if (Left() < 4 || Stream.Read(B, 4) != 4)
            return false;
        Value = int32_t(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
        return true;
    }

    // A stored count of bytes that must follow; below 1 gives 0.
    bool ReadCount(int32_t Offset, int64_t Max, int64_t &Count)
    {
        int32_t Stored;
        if (!ReadInt(Stored))
            return false;
        Count = int64_t(Stored) + Offset;
        if (Count < 1)
            Count = 0;
        return Count <= Max && Count <= Left();
    }

    bool ReadText(AnsiString &Text, int64_t Max)
    {
        int64_t Count;
        if (!ReadCount(LengthOffset, Max, Count))
            return false;
        Text.assign(size_t(Count), '\0');
        return Count == 0 || Stream.Read(Text.data(), Count) == Count;
    }

    bool ReadBytes(int64_t Count, std::vector<uint8_t> *Bytes)
    {
        if (!Bytes)
            return Stream.Seek(Count, TSeekOrigin::soCurrent) >= 0;
        Bytes->resize(size_t(Count));
        return Count == 0 || Stream.Read(Bytes->data(), Count) == Count;
    }

private:
    TStream &Stream;
    int64_t Size;
};

// ---- package writing ----

void WriteInt(TStream &Out, int32_t Value)
{
    const uint32_t V = uint32_t(Value);
    const uint8_t B[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    Out.WriteBuffer(B, 4);
}

void WriteStored(TStream &Out, int64_t Value, int32_t Offset)
{
    WriteInt(Out, int32_t(uint32_t(int32_t(Value)) - uint32_t(Offset)));
}

void WriteText(TStream &Out, const AnsiString &Text)
{
    WriteStored(Out, int64_t(Text.size()), LengthOffset);
    if (!Text.empty())
        Out.WriteBuffer(Text.data(), int64_t(Text.size()));
}

// ---- pictures ----

void PreparePictureIO(TPixKitIO &IO, TBitmap &Bitmap, int HeightHint, int WidthHint)
{
    IO.AttachVclBitmap(&Bitmap);
    SetPictureSizeHint(IO.Params(), HeightHint, WidthHint);
}

// Package pictures: any decoding failure leaves the bitmap empty.
void DecodeBytes(TBitmap &Bitmap, const std::vector<uint8_t> &Bytes, int HeightHint, int WidthHint)
{
    try {
        TPixKitIO IO;
        PreparePictureIO(IO, Bitmap, HeightHint, WidthHint);
        TCustomMemoryStream Stream(Bytes.data(), int64_t(Bytes.size()));
        IO.LoadFromStream(Stream);
        if (IO.Aborting)
            Bitmap.Assign(nullptr);
    } catch (const std::exception &) {
        Bitmap.Assign(nullptr);
    }
}

// Description pictures: the picture reader's errors reach the caller.
void DecodeFile(TBitmap &Bitmap, const QString &File, int HeightHint, int WidthHint)
{
    TPixKitIO IO;
    PreparePictureIO(IO, Bitmap, HeightHint, WidthHint);
    IO.LoadFromFile(File);
    if (IO.Aborting)
        Bitmap.Assign(nullptr);
}

// A stored file name (either separator) under Folder; "" for an empty name.
QString PathInFolder(const QString &Folder, const AnsiString &Value)
{
    if (Value.empty())
        return QString();
    QString Relative = AnsiToWide(Value);
    Relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(Folder).filePath(Relative));
}

// The highest n of the lines' FileMask<n> keys, 0 when there is none.
int32_t LastFileMaskIndex(const TStringList &Lines)
{
    static const AnsiString Prefix = "filemask";
    int32_t Last = 0;
    for (int I = 0; I < Lines.Count(); ++I) {
        const AnsiString Name = LowerCase(Lines.Names(I));
        int32_t N = 0;
        if (Name.size() > Prefix.size() && Name.compare(0, Prefix.size(), Prefix) == 0 &&
            TryStrToInt(Name.substr(Prefix.size()), N) && N > Last)
            Last = N;
    }
    return Last;
}

} // namespace

void SetPictureSizeHint(TIOParamsVals &Params, int HeightHint, int WidthHint)
{
    Params.JpegDctMethod = 1; // fast integer transform
    if (WidthHint > 0) {
        Params.JpegScale = 0;
        Params.Width = WidthHint;
        Params.Height = HeightHint;
    }
}

AnsiString UnscramblePluginValue(const AnsiString &Text, int32_t Key)
{
    if (Key <= 0 || Text.size() <= 2)
        return Text;
    return Text.front() + UnscrambleText(Text.substr(1, Text.size() - 2), ValueSeed(Key)) + Text.back();
}

AnsiString ScramblePluginValue(const AnsiString &Text, int32_t Key)
{
    if (Key <= 0 || Text.size() <= 2)
        return Text;
    return Text.front() + ScrambleText(Text.substr(1, Text.size() - 2), ValueSeed(Key)) + Text.back();
}

TPluginEncrypt::TPluginEncrypt(const QString &AFileName, int32_t AMaskIndex)
    : FileName(AFileName), MaskIndex(AMaskIndex)
{
    const QFileInfo Info(FileName);
    if (Info.exists() && !Info.isFile() && !Info.isDir())
        OpenError = ENotRegularFile;
    if (Info.exists() && Info.isFile() && Info.suffix().toLower() == QLatin1String("ovpet")) {
        FStream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
        if (FStream->GetSize() == 0)
            OpenError = EEmptyFile;
    }
    // Only a writer draws (the filler); readers leave the program's generator alone.
    if (!Info.exists() || Info.size() == 0)
        Randomize();
}

TPluginEncrypt::~TPluginEncrypt() = default;

bool TPluginEncrypt::ReadHeader()
{
    if (OpenError)
        return false;
    return FStream ? ReadPackageHeader() : ReadDescription();
}

bool TPluginEncrypt::ReadPackageHeader()
{
    TStream &S = *FStream;
    if (S.GetSize() <= 0)
        return false;
    S.SetPosition(0);
    TPackageReader R(S);
    AnsiString Magic;
    if (!R.ReadText(Magic, int64_t(sizeof(PluginPackageMagic) - 1)) || Magic != PluginPackageMagic)
        return false;
    int32_t StoredKind, StoredKey;
    AnsiString NewName, NewAuthor, NewVersion, LinesText;
    if (!R.ReadInt(StoredKind) || !R.ReadInt(StoredKey) || !R.ReadText(NewName, PluginTitleReadMax) ||
        !R.ReadText(NewAuthor, PluginTitleReadMax) || !R.ReadText(NewVersion, R.Left()) ||
        !R.ReadText(LinesText, R.Left()))
        return false;
    Kind = int32_t(uint32_t(StoredKind) + uint32_t(KindOffset));
    Key = int32_t(uint32_t(StoredKey) + uint32_t(KeyOffset));
    Name = ScrambleTitle(NewName, false);
    Author = ScrambleTitle(NewAuthor, false);
    Version = NewVersion;
    SetLinesText(LinesText);
    DataPosition = S.GetPosition();
    return true;
}

QString TPluginEncrypt::DescriptionPath(const AnsiString &Value) const
{
    return PathInFolder(DescriptionFolder, Value);
}

bool TPluginEncrypt::ReadDescription()
{
    if (Kind < pkPhotoFrame || Kind > pkCalendarMask || !QFileInfo(FileName).isFile())
        return false;
    TmhQuickIni Ini(FileName);
    DescriptionFolder = ExtractFilePath(QFileInfo(FileName).absoluteFilePath());
    MainFile.clear();
    MaskFile.clear();
    if (Kind == pkCalendarMask) {
        Key = 0;
        Name = Ini.ReadString("Mask", "Name", "");
        Author = Ini.ReadString("Mask", "Author", "");
        Version.clear();
        MainFile = DescriptionPath(Ini.ReadString("Mask", "File", ""));
        Ini.ReadSection("Mask", Lines);
        return true;
    }
    Key = Ini.ReadInteger("Title", "Key", 0);
    Name = Ini.ReadString("Title", "Name", "");
    Author = Ini.ReadString("Title", "Author", "");
    Version = Ini.ReadString("Title", "Version", "");
    MainFile = DescriptionPath(UnscramblePluginValue(Ini.ReadString("Main", "File", ""), Key));
    AnsiString MaskKey;
    if (Kind == pkPhotoFrame || Kind == pkBigHeadFrame)
        MaskKey = "MaskFile";
    else if (Kind == pkCard || Kind == pkCalendar)
        MaskKey = MaskIndex < 2 ? AnsiString("FileMask") : "FileMask" + std::to_string(MaskIndex);
    if (!MaskKey.empty())
        MaskFile = DescriptionPath(UnscramblePluginValue(Ini.ReadString("Main", MaskKey, ""), Key));
    Ini.ReadSection("Main", Lines);
    if (Kind == pkCalendar) {
        const int32_t Months = Ini.ReadInteger("Main", "CalMonthNum", 1);
        TStringList Month;
        for (int32_t N = 1; N <= Months; ++N) {
            const AnsiString Section = "Month" + std::to_string(N);
            Ini.ReadSection(Section, Month);
            for (int I = 0; I < Month.Count(); ++I)
                Lines.Add(Section + Month[I]);
        }
    }
    return true;
}

AnsiString TPluginEncrypt::ReadString(const AnsiString &ValueName, const AnsiString &Default) const
{
    const AnsiString Value = UnscramblePluginValue(Trim(Lines.Values(ValueName)), Key);
    return Value.empty() ? Default : Value;
}

AnsiString TPluginEncrypt::ReadPrefixedString(const AnsiString &Prefix, const AnsiString &ValueName,
                                              const AnsiString &Default) const
{
    return ReadString(Prefix + ValueName, Default);
}

int32_t TPluginEncrypt::ReadInteger(const AnsiString &ValueName, int32_t Default) const
{
    return StrToIntDef(Lines.Values(ValueName), Default);
}

int32_t TPluginEncrypt::ReadPrefixedInteger(const AnsiString &Prefix, const AnsiString &ValueName,
                                            int32_t Default) const
{
    return ReadInteger(Prefix + ValueName, Default);
}

bool TPluginEncrypt::ReadBool(const AnsiString &ValueName, bool Default) const
{
    const int32_t Value = ReadInteger(ValueName, -100);
    if (Value == -100)
        return Default;
    return Value < -99 || Value > 0;
}

bool TPluginEncrypt::ReadEntry(AnsiString &EntryName, std::vector<uint8_t> *Bytes)
{
    TPackageReader R(*FStream);
    if (!R.ReadText(EntryName, R.Left()))
        return false;
    if (Bytes)
        Bytes->clear();
    if (EntryName.empty())
        return true;
    int64_t Count;
    return R.ReadCount(SizeOffset, R.Left(), Count) && R.ReadBytes(Count, Bytes);
}

bool TPluginEncrypt::PictureBytes(int Entry, std::vector<uint8_t> &Bytes)
{
    Bytes.clear();
    if (!FStream || Entry < 1 || DataPosition < 0)
        return false;
    FStream->SetPosition(DataPosition);
    AnsiString EntryName;
    for (int I = 1; I < Entry; ++I)
        if (!ReadEntry(EntryName, nullptr))
            return false;
    return ReadEntry(EntryName, &Bytes) && !EntryName.empty();
}

bool TPluginEncrypt::LoadPicture(TBitmap *Bitmap, int Entry, int HeightHint, int WidthHint)
{
    if (Bitmap)
        Bitmap->Assign(nullptr);
    if (!FStream) {
        const QString &File = Entry == 1 ? MainFile : MaskFile;
        if (Bitmap && !File.isEmpty())
            DecodeFile(*Bitmap, File, HeightHint, WidthHint);
        return true;
    }
    std::vector<uint8_t> Bytes;
    if (!PictureBytes(Entry, Bytes))
        return false;
    if (Bitmap)
        DecodeBytes(*Bitmap, Bytes, HeightHint, WidthHint);
    return true;
}

bool TPluginEncrypt::LoadPictures(TBitmap *Picture, TBitmap *Mask)
{
    if (Picture)
        Picture->Assign(nullptr);
    if (!FStream) {
        if (Picture)
            DecodeFile(*Picture, MainFile, 0, 0);
        if (Mask && !MaskFile.isEmpty()) {
            Mask->Assign(nullptr);
            DecodeFile(*Mask, MaskFile, 0, 0);
        }
        return true;
    }
    AnsiString EntryName;
    std::vector<uint8_t> Bytes;
    if (!ReadEntry(EntryName, &Bytes))
        return false;
    MainFile = AnsiToWide(EntryName);
    if (Picture && !EntryName.empty())
        DecodeBytes(*Picture, Bytes, 0, 0);
    if (Mask && !MaskFile.isEmpty()) {
        Mask->Assign(nullptr);
        if (!ReadEntry(EntryName, &Bytes))
            return false;
        MaskFile = AnsiToWide(EntryName);
        if (!EntryName.empty())
            DecodeBytes(*Mask, Bytes, 0, 0);
    }
    return true;
}

bool TPluginEncrypt::LoadMask(TBitmap *Bitmap)
{
    if (!Bitmap || MaskFile.isEmpty())
        return false;
    Bitmap->Assign(nullptr);
    if (!FStream) {
        DecodeFile(*Bitmap, MaskFile, 0, 0);
        return true;
    }
    if (DataPosition < 0)
        return false;
    FStream->SetPosition(DataPosition);
    AnsiString EntryName;
    std::vector<uint8_t> Bytes;
    if (!ReadEntry(EntryName, nullptr))
        return false;
    MainFile = AnsiToWide(EntryName);
    if (!ReadEntry(EntryName, &Bytes))
        return false;
    MaskFile = AnsiToWide(EntryName);
    if (!EntryName.empty())
        DecodeBytes(*Bitmap, Bytes, 0, 0);
    return true;
}

bool TPluginEncrypt::ReadAll(TBitmap *Picture, TBitmap *Mask)
{
    return ReadHeader() && LoadPictures(Picture, Mask);
}

void TPluginEncrypt::AssignDescription(const TPluginEncrypt &Source)
{
    Kind = Source.Kind;
    Key = Source.Key;
    Name = Source.Name;
    Author = Source.Author;
    Version = Source.Version;
    SetLinesText(Source.GetLinesText());
    MainFile = Source.MainFile;
    MaskFile = Source.MaskFile;
    DescriptionFolder = Source.DescriptionFolder;
}

bool TPluginEncrypt::EmbedFile(TStream &Out, const QString &File)
{
    std::unique_ptr<TFileStream> In;
    int64_t Size = 0;
    if (!File.isEmpty()) {
        try {
            In = std::make_unique<TFileStream>(File, fmOpenRead | fmShareDenyNone);
            Size = In->GetSize();
        } catch (const std::exception &) {
            In.reset();
        }
    }
    // The stored size is a 32-bit value minus its offset.
    if (!In || Size < 0 || Size > int64_t(INT32_MAX) + SizeOffset) {
        WriteText(Out, AnsiString());
        return false;
    }
    ++FileCounter;
    WriteText(Out, std::to_string(FileCounter) + WideToAnsi(ExtractFileExt(File)));
    WriteStored(Out, Size, SizeOffset);
    if (Size > 0)
        Out.CopyFrom(*In, Size);
    return true;
}

bool TPluginEncrypt::WritePackage()
{
    const QFileInfo Target(FileName);
    if (Target.exists() && (!Target.isFile() || Target.size() > 0))
        return false;
    // The package is built in memory and saved through a temporary file, so a failed
    // write leaves no half-written package behind.
    try {
        TMemoryStream Out;
        WriteText(Out, PluginPackageMagic);
        WriteStored(Out, Kind, KindOffset);
        WriteStored(Out, Key, KeyOffset);
        WriteText(Out, ScrambleTitle(CutAnsi(Name, PluginTitleWriteMax), true));
        WriteText(Out, ScrambleTitle(CutAnsi(Author, PluginTitleWriteMax), true));
        WriteText(Out, Version);
        WriteText(Out, GetLinesText());
        if (!EmbedFile(Out, MainFile))
            return false;
        EmbedFile(Out, MaskFile);
        // Further masks lie beside the description; without one, beside the main picture.
        const QString Folder = !DescriptionFolder.isEmpty() ? DescriptionFolder : ExtractFilePath(MainFile);
        // Empty entries after the last named mask are left out: a reader that goes
        // past the last entry meets the filler, which reads as empty entries too.
        const int32_t PicNum = std::min(ReadInteger("PicNum", 1), LastFileMaskIndex(Lines));
        for (int32_t N = 2; N <= PicNum; ++N)
            EmbedFile(Out, PathInFolder(Folder, ReadString("FileMask" + std::to_string(N), "")));
        const int32_t Filler = Random(5) + 3;
        for (int32_t I = 0; I < Filler; ++I)
            WriteInt(Out, Random(5000));
        FStream.reset();
        Out.SaveToFile(FileName);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// ---- frame description values ----

QPoint ParseFramePair(const AnsiString &Text)
{
    const size_t Comma = Text.find(',');
    const AnsiString X = Text.substr(0, Comma);
    const AnsiString Y = Comma == AnsiString::npos ? AnsiString() : Text.substr(Comma + 1);
    return QPoint(StrToIntDef(Trim(X), 0), StrToIntDef(Trim(Y), 0));
}

TColor ParseFrameColour(const AnsiString &Text)
{
    std::vector<int> Parts;
    size_t Start = 0;
    for (;;) {
        const size_t Comma = Text.find(',', Start);
        Parts.push_back(std::clamp(StrToIntDef(Trim(Text.substr(Start, Comma - Start)), 0), 0, 255));
        if (Comma == AnsiString::npos)
            break;
        Start = Comma + 1;
    }
    const int N = int(Parts.size());
    const int Blue = Parts[N - 1];
    const int Red = N >= 2 ? Parts[0] : 255;
    const int Green = N >= 3 ? Parts[1] : 255;
    return TColor(Red) | TColor(Green) << 8 | TColor(Blue) << 16;
}

namespace {
TColor PixelAt(TBitmap &Bitmap, int X, int Y)
{
    const uint8_t *P = Bitmap.ScanLine(Y) + X * 3;
    return TColor(P[2]) | TColor(P[1]) << 8 | TColor(P[0]) << 16;
}
} // namespace

TColor FrameHoleColour(TPluginEncrypt &Reader, TBitmap &Frame)
{
    Frame.SetPixelFormat(pf24bit);
    const QPoint KeyPos = ParseFramePair(Reader.ReadString("TransColorPos", "-1,-1"));
    return KeyPos.x() != -1 && QRect(0, 0, Frame.Width(), Frame.Height()).contains(KeyPos)
               ? PixelAt(Frame, KeyPos.x(), KeyPos.y())
               : ParseFrameColour(Reader.ReadString("Transparent", "255,255,255"));
}

void ClearFrameHole(TBitmap &Frame, TColor Hole, TColor Behind)
{
    Frame.SetPixelFormat(pf32bit);
    Frame.SetAlphaFormat(afDefined);
    const uint8_t HB = uint8_t(Hole >> 16), HG = uint8_t(Hole >> 8), HR = uint8_t(Hole);
    const uint8_t BB = uint8_t(Behind >> 16), BG = uint8_t(Behind >> 8), BR = uint8_t(Behind);
    for (int Y = 0; Y < Frame.Height(); ++Y) {
        uint8_t *P = Frame.ScanLine(Y);
        for (int X = 0; X < Frame.Width(); ++X, P += 4) {
            const bool InHole = P[0] == HB && P[1] == HG && P[2] == HR;
            if (InHole) {
                P[0] = BB;
                P[1] = BG;
                P[2] = BR;
            }
            P[3] = InHole ? 0 : 255;
        }
    }
}
