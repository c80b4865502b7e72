#include "controls/thumblist/ThumbsCache.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyFileType.h"
#include "platform/files/ShellItems.h"
#include "platform/rtl/AnsiString.h"
#include "platform/files/CommitSaveFile.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

TDateTime DateTimeFromQ(const QDateTime &Time)
{
    if (!Time.isValid())
        return 0;
    const QDateTime Local = Time.toLocalTime();
    return double(QDate(1899, 12, 30).daysTo(Local.date())) + Local.time().msecsSinceStartOfDay() / 86400000.0;
}

// ---------------------------------------------------------------- folder signatures

namespace {

// Local time in the 16-bit date and time form: date * 65536 + time.
uint32_t PackedLocalTime(const QDateTime &Time)
{
    const QDateTime L = Time.toLocalTime();
    const QDate D = L.date();
    const QTime T = L.time();
    const uint32_t Date = (uint32_t(std::max(D.year() - 1980, 0)) << 9) | (uint32_t(D.month()) << 5) | uint32_t(D.day());
    const uint32_t Tm = (uint32_t(T.hour()) << 11) | (uint32_t(T.minute()) << 5) | uint32_t(T.second() / 2);
    return (Date << 16) + Tm;
}

} // namespace

TFolderSignature WalkFolderSignature(const QString &Folder,
                                     const std::function<bool(const QString &, const TFolderSignature &)> &OnPicture)
{
    TFolderSignature S;
    const QFileInfo Info(Folder);
    if (!Info.isDir() || !Info.isReadable())
        return S;
    S.Readable = true;
    QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System);
    while (It.hasNext()) {
        It.next();
        const QFileInfo F = It.fileInfo();
        ++S.Files;
        if (!IsPictureFile(WideToAnsi(F.fileName())))
            continue;
        ++S.Pictures;
        S.SizeSum += uint32_t(quint64(F.size()) & 0xFFFFFFFFu);
        S.TimeSum += PackedLocalTime(F.lastModified());
        if (OnPicture && OnPicture(F.filePath(), S))
            break;
    }
    return S;
}

TFolderSignature FolderSignature(const QString &Folder, int FileLimit)
{
    return WalkFolderSignature(Folder, [FileLimit](const QString &, const TFolderSignature &S) {
        return S.Pictures > 3 && S.Files >= FileLimit;
    });
}

std::unique_ptr<TThumbsCacheItem> MakeCacheItem(const TNamespace &NS, const QByteArray &Jpeg, int PictureWidth,
                                                int PictureHeight, bool OwnFlag)
{
    auto Item = std::make_unique<TThumbsCacheItem>();
    Item->FileName = NS.FullPath;
    Item->FileSize = int32_t(uint64_t(NS.Size) & 0xFFFFFFFFu);
    if (NS.Folder && Item->FileSize == 0)
        Item->FileSize = int32_t(FolderSignature(NS.FullPath, PictureWidth).SizeSum);
    Item->FileDate = DateTimeFromQ(NS.LastWrite());
    Item->PictureWidth = PictureWidth;
    Item->PictureHeight = PictureHeight;
    Item->OwnFlag = OwnFlag;
    Item->Thumbnail = Jpeg;
    return Item;
}

// ---------------------------------------------------------------- text lists

QByteArray EncodeTextList(const QStringList &Lines)
{
    QByteArray Out("\xFF\xFE", 2);
    for (const QString &L : Lines) {
        const QString Line = L + QStringLiteral("\r\n");
        for (QChar C : Line) {
            const char16_t U = C.unicode();
            Out.append(char(U & 0xFF));
            Out.append(char(U >> 8));
        }
    }
    return Out;
}

QStringList DecodeTextList(const QByteArray &Data)
{
    QString Text;
    const auto *B = reinterpret_cast<const uint8_t *>(Data.constData());
    const qsizetype N = Data.size();
    if (N >= 2 && ((B[0] == 0xFF && B[1] == 0xFE) || (B[0] == 0xFE && B[1] == 0xFF))) {
        const bool Big = B[0] == 0xFE;
        Text.reserve((N - 2) / 2);
        for (qsizetype i = 2; i + 1 < N; i += 2)
            Text.append(QChar(Big ? char16_t(B[i] << 8 | B[i + 1]) : char16_t(B[i + 1] << 8 | B[i])));
    } else {
        Text = AnsiToWide(AnsiString(Data.constData(), size_t(N)));
    }
    QStringList Lines;
    QString Line;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (C == u'\r' || C == u'\n' || C == QChar(0x2028) || C == QChar(0x2029)) {
            Lines << Line;
            Line.clear();
            if (C == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')
                ++i;
        } else {
            Line.append(C);
        }
    }
    if (!Line.isEmpty())
        Lines << Line;
    return Lines;
}

// ---------------------------------------------------------------- cache file primitives

namespace {

class TCacheWriter {
public:
    void Int32(int32_t V)
    {
        char B[4];
        qToLittleEndian(V, B);
        Out.append(B, 4);
    }
    void Double(double V)
    {
        uint64_t Bits;
        std::memcpy(&Bits, &V, 8);
        char B[8];
        qToLittleEndian(Bits, B);
        Out.append(B, 8);
    }
    void Wide(const QString &S)
    {
        Int32(int32_t(S.size()));
        for (QChar C : S) {
            Out.append(char(C.unicode() & 0xFF));
            Out.append(char(C.unicode() >> 8));
        }
    }
    void Stream(const QByteArray &Data)
    {
        Int32(int32_t(Data.size()));
        Out.append(Data);
    }
    QByteArray Out;
};

// Every read is bounded by the bytes left; a read that does not fit marks
// the reader bad and gives an empty value.
class TCacheReader {
public:
    explicit TCacheReader(const QByteArray &Data) : FData(Data) {}
    bool Ok() const { return FOk; }
    qsizetype Left() const { return FData.size() - FPos; }
    int32_t Int32()
    {
        if (!Take(4))
            return 0;
        return qFromLittleEndian<int32_t>(FData.constData() + FPos - 4);
    }
    double Double()
    {
        if (!Take(8))
            return 0;
        const uint64_t Bits = qFromLittleEndian<uint64_t>(FData.constData() + FPos - 8);
        double V;
        std::memcpy(&V, &Bits, 8);
        return V;
    }
    QString Wide()
    {
        const int32_t N = Int32();
        if (!FOk || N < 0 || qsizetype(N) * 2 > Left()) {
            FOk = false;
            return QString();
        }
        QString S(N, Qt::Uninitialized);
        const char *P = FData.constData() + FPos;
        for (int32_t i = 0; i < N; ++i)
            S[i] = QChar(char16_t(uint8_t(P[2 * i]) | uint8_t(P[2 * i + 1]) << 8));
        FPos += qsizetype(N) * 2;
        return S;
    }
    QByteArray Stream()
    {
        const int32_t N = Int32();
        if (!FOk || N <= 0)
            return QByteArray();
        if (qsizetype(N) > Left()) {
            FOk = false;
            return QByteArray();
        }
        QByteArray B = FData.mid(FPos, N);
        FPos += N;
        return B;
    }
    QByteArray Rest() const { return FData.mid(FPos); }

private:
    bool Take(qsizetype N)
    {
        if (!FOk || Left() < N) {
            FOk = false;
            return false;
        }
        FPos += N;
        return true;
    }
    const QByteArray &FData;
    qsizetype FPos = 0;
    bool FOk = true;
};

// Smallest record: two empty names, four int32, a double, two empty texts,
// the flag and an empty stream.
constexpr qsizetype MinRecordSize = 4 * 2 + 4 * 3 + 8 + 4 * 2 + 4 + 4;

bool ReadRecord(TCacheReader &R, TThumbsCacheItem &Item)
{
    Item.Version = R.Wide();
    Item.FileName = R.Wide();
    Item.FileSize = R.Int32();
    Item.FileDate = R.Double();
    Item.PictureWidth = R.Int32();
    Item.PictureHeight = R.Int32();
    Item.Text1 = R.Wide();
    Item.Text2 = R.Wide();
    Item.OwnFlag = R.Int32() != 0;
    Item.Thumbnail = R.Stream();
    return R.Ok();
}

void WriteRecord(TCacheWriter &W, const TThumbsCacheItem &Item)
{
    W.Wide(Item.Version);
    W.Wide(Item.FileName);
    W.Int32(Item.FileSize);
    W.Double(Item.FileDate);
    W.Int32(Item.PictureWidth);
    W.Int32(Item.PictureHeight);
    W.Wide(Item.Text1);
    W.Wide(Item.Text2);
    W.Int32(Item.OwnFlag ? 1 : 0);
    W.Stream(Item.Thumbnail);
}

bool WriteFileSafely(const QString &FileName, const QByteArray &Data)
{
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    if (F.write(Data) != Data.size()) {
        F.cancelWriting();
        return false;
    }
    return CommitSaveFile(F);
}

bool ReadWholeFile(const QString &FileName, QByteArray &Data)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        return false;
    Data = F.readAll();
    return F.error() == QFile::NoError;
}

} // namespace

// ---------------------------------------------------------------- TThumbsCache

int TThumbsCache::IndexOf(const QString &FileName) const
{
    return FIndex.value(FileName.toLower(), -1);
}

int TThumbsCache::Add(std::unique_ptr<TThumbsCacheItem> Item)
{
    const QString Key = Item->FileName.toLower();
    FDecoded.erase(Key);
    const int Old = FIndex.value(Key, -1);
    if (Old >= 0) {
        FItems[size_t(Old)] = std::move(Item);
        return Old;
    }
    FItems.push_back(std::move(Item));
    FIndex.insert(Key, int(FItems.size()) - 1);
    return int(FItems.size()) - 1;
}

int TThumbsCache::AddStream(const QString &FileName, const QByteArray &Jpeg, bool OwnFlag, int PictureWidth,
                            int PictureHeight, TDateTime FileDate, int32_t FileSize, const QString &Text1,
                            const QString &Text2)
{
    try {
        auto Item = std::make_unique<TThumbsCacheItem>();
        Item->FileName = FileName;
        Item->FileSize = FileSize;
        const QFileInfo Info(FileName);
        if (FileSize == 0 && Info.isDir())
            Item->FileSize = int32_t(FolderSignature(FileName, PictureWidth).SizeSum);
        Item->FileDate = FileDate;
        Item->PictureWidth = PictureWidth;
        Item->PictureHeight = PictureHeight;
        Item->Text1 = Text1;
        Item->Text2 = Text2;
        Item->OwnFlag = OwnFlag;
        Item->Thumbnail = Jpeg;
        return Add(std::move(Item));
    } catch (...) {
        return -1;
    }
}

int TThumbsCache::AddBitmap(const QString &FileName, const QImage &Bitmap, bool OwnFlag, int PictureWidth,
                            int PictureHeight, TDateTime FileDate, int32_t FileSize, const QString &Text1,
                            const QString &Text2)
{
    return AddStream(FileName, EncodeThumbnailJpeg(Bitmap), OwnFlag, PictureWidth, PictureHeight, FileDate, FileSize,
                     Text1, Text2);
}

TThumbsCacheItem *TThumbsCache::Read(int Index) const
{
    return Index >= 0 && Index < int(FItems.size()) ? FItems[size_t(Index)].get() : nullptr;
}

bool TThumbsCache::GetItem(int Index, TThumbsCacheItem &Item) const
{
    const TThumbsCacheItem *P = Read(Index);
    if (!P)
        return false;
    Item = *P;
    return true;
}

void TThumbsCache::Clear(int Width, int Height)
{
    FItems.clear();
    FIndex.clear();
    FDecoded.clear();
    Comments.clear();
    Folder.clear();
    Version = CacheVersion;
    FailedItems = 0;
    Loaded = false;
    HeaderWidth = Width;
    HeaderHeight = Height;
}

bool TThumbsCache::ReadThumbnail(int Index, QImage &Bitmap)
{
    TThumbsCacheItem *Item = Read(Index);
    if (!Item || Item->Thumbnail.isEmpty())
        return false;
    const QString Key = Item->FileName.toLower();
    auto Hit = FDecoded.find(Key);
    if (Hit != FDecoded.end()) {
        Bitmap = Hit->second;
        return true;
    }
    QImage Image = DecodeThumbnailJpeg(Item->Thumbnail);
    if (Image.isNull())
        return true; // a damaged picture leaves the bitmap as it was
    const QSize Box = ThumbDisplaySize();
    if (Image.width() > Box.width() || Image.height() > Box.height()) {
        const QRect R = FitRect(Image.width(), Image.height(), Box.width(), Box.height(), false, false);
        Image = Image.scaled(R.width(), R.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (Item->PictureWidth > Image.width() && Item->PictureHeight > Image.height()) {
        // Stored thumbnails keep their box (160 x 120); a larger cell shows them
        // grown as far as the picture itself would fill it.
        const QRect Full = FitRect(Item->PictureWidth, Item->PictureHeight, Box.width(), Box.height(), false, false);
        const QRect R = FitRect(Image.width(), Image.height(), Full.width(), Full.height(), false, true);
        if (R.width() > Image.width() && R.height() > Image.height())
            Image = Image.scaled(R.width(), R.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    Bitmap = Image;
    FDecoded[Key] = Image;
    while (int(FDecoded.size()) > MaxDecoded)
        FDecoded.erase(FDecoded.begin());
    return true;
}

QImage TThumbsCache::DecodedBitmap(int Index)
{
    QImage Bitmap;
    ReadThumbnail(Index, Bitmap);
    return Bitmap;
}

void TThumbsCache::DropDecoded(const QString &FileName)
{
    FDecoded.erase(FileName.toLower());
}

bool TThumbsCache::LoadFromFile(const QString &FileName)
{
    Reset();
    QByteArray Data;
    if (!ReadWholeFile(FileName, Data))
        return false;
    TCacheReader R(Data);
    const QString FileFolder = R.Wide();
    const int32_t N = R.Int32();
    const int32_t FileVersion = R.Int32();
    const int32_t HW = R.Int32();
    const int32_t HH = R.Int32();
    if (!R.Ok() || FileVersion != CacheVersion || N < 0)
        return false;
    Folder = FileFolder;
    HeaderWidth = HW;
    HeaderHeight = HH;
    // The count cannot promise more records than the bytes can hold.
    const int32_t Count = int32_t(std::min<qsizetype>(N, R.Left() / MinRecordSize));
    bool Intact = Count == N;
    for (int32_t i = 0; i < Count; ++i) {
        auto Item = std::make_unique<TThumbsCacheItem>();
        if (!ReadRecord(R, *Item)) {
            // The rest of the file cannot be placed: stop here.
            Intact = false;
            break;
        }
        if (!Item->FileName.isEmpty() && QFileInfo::exists(Item->FileName))
            Add(std::move(Item));
    }
    if (!Intact)
        ++FailedItems;
    else
        Comments = DecodeTextList(R.Rest());
    Loaded = true;
    return true;
}

bool TThumbsCache::MergeFromFile(const QString &FileName, const QStringList &Names)
{
    if (Names.isEmpty())
        return LoadFromFile(FileName);
    QSet<QString> Skip;
    for (const QString &N : Names)
        Skip.insert(N.toLower());
    TThumbsCache Temp;
    const bool Ok = Temp.LoadFromFile(FileName);
    for (auto &Item : Temp.FItems)
        if (!Skip.contains(Item->FileName.toLower()))
            Add(std::move(Item));
    Loaded = true;
    return Ok;
}

bool TThumbsCache::SaveToFile(const QString &FileName) const
{
    std::vector<const TThumbsCacheItem *> Sorted;
    for (const auto &Item : FItems)
        if (!Item->FileName.isEmpty())
            Sorted.push_back(Item.get());
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const TThumbsCacheItem *A, const TThumbsCacheItem *B) {
        return QString::compare(A->FileName, B->FileName, Qt::CaseInsensitive) < 0;
    });
    TCacheWriter W;
    W.Wide(Folder);
    W.Int32(int32_t(Sorted.size()));
    W.Int32(CacheVersion);
    W.Int32(HeaderWidth);
    W.Int32(HeaderHeight);
    for (const TThumbsCacheItem *Item : Sorted)
        WriteRecord(W, *Item);
    W.Out.append(EncodeTextList(Comments));
    return WriteFileSafely(FileName, W.Out);
}

// ---------------------------------------------------------------- TCacheList

namespace {

QString WithSeparator(const QString &Folder)
{
    if (Folder.isEmpty() || Folder.endsWith('/') || Folder.endsWith('\\'))
        return Folder;
    return Folder + '/';
}

qsizetype LastSeparator(const QString &S)
{
    return std::max(S.lastIndexOf('/'), S.lastIndexOf('\\'));
}

} // namespace

QString TCacheList::LineCacheName(const QString &Line)
{
    const qsizetype Sep = LastSeparator(Line);
    QString Name = Line.mid(Sep + 1);
    if (Name.startsWith('='))
        Name.remove(0, 1);
    // Index files are outside input: a name that leads out of the folder is none.
    if (Name.isEmpty() || Name == "." || Name == ".." || Name.contains(QChar(0)))
        return QString();
    return Name;
}

int TCacheList::FindFolder(const QString &Folder) const
{
    // Keys written on either system: both separators compare equal.
    const QString Key = QString(WithSeparator(Folder) + '=').replace('\\', '/');
    for (int i = 0; i < Lines.size(); ++i) {
        const qsizetype Sep = LastSeparator(Lines[i]);
        if (Sep >= 0 && Lines[i].size() > Sep + 1 && Lines[i][Sep + 1] == u'=' &&
            QString(Lines[i].left(Sep + 2)).replace('\\', '/').compare(Key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TCacheList::GetCacheFile(const QString &Folder) const
{
    if (CentralFolder.isEmpty())
        return QString();
    const int I = FindFolder(Folder);
    if (I < 0)
        return QString();
    const QString Name = LineCacheName(Lines[I]);
    return Name.isEmpty() ? QString() : CentralFolder + Name;
}

QString TCacheList::NewCacheName(const QString &Folder) const
{
    QString F = Folder;
    while (F.size() > 1 && (F.endsWith('/') || F.endsWith('\\')))
        F.chop(1);
    QString Base = F.mid(LastSeparator(F) + 1);
    if (Base.endsWith(':'))
        Base.chop(1); // a drive root gives its letter
    const qsizetype Eq = Base.indexOf('=');
    if (Eq >= 0)
        Base = Base.left(std::max<qsizetype>(Eq - 1, 0));
    if (Base.isEmpty() || Base == "/" || Base == "\\" || Base == "." || Base == "..")
        Base = QStringLiteral("0");
    auto Used = [this](const QString &Name) {
        for (const QString &L : Lines)
            if (LineCacheName(L).compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString Name = Base + QStringLiteral(".cache");
    for (int n = 0; Used(Name); ++n)
        Name = Base + '.' + QString::number(n) + QStringLiteral(".cache");
    return Name;
}

QString TCacheList::GetOrCreateCacheFile(const QString &Folder)
{
    if (CentralFolder.isEmpty())
        return QString();
    const QString Existing = GetCacheFile(Folder);
    if (!Existing.isEmpty())
        return Existing;
    const int Bad = FindFolder(Folder);
    if (Bad >= 0)
        Lines.removeAt(Bad);
    const QString Name = NewCacheName(Folder);
    Lines << WithSeparator(Folder) + '=' + Name;
    Sort();
    return CentralFolder + Name;
}

void TCacheList::Sort()
{
    std::stable_sort(Lines.begin(), Lines.end(),
                     [](const QString &A, const QString &B) { return QString::compare(A, B, Qt::CaseInsensitive) < 0; });
}

bool TCacheList::LoadIndex()
{
    Lines.clear();
    if (CentralFolder.isEmpty())
        return true;
    const QString Path = CentralFolder + QLatin1String(IndexFileName);
    if (!QFileInfo::exists(Path))
        return true;
    QByteArray Data;
    if (!ReadWholeFile(Path, Data))
        return false;
    Lines = DecodeTextList(Data);
    Lines.removeAll(QString());
    Sort();
    return true;
}

bool TCacheList::SaveIndex()
{
    if (CentralFolder.isEmpty())
        return false;
    for (int i = int(Lines.size()) - 1; i >= 0; --i) {
        const QString Name = LineCacheName(Lines[i]);
        const QString File = Name.isEmpty() ? QString() : CentralFolder + Name;
        if (File.isEmpty() || !QFileInfo(File).isFile()) {
            Lines.removeAt(i);
            continue;
        }
        const QString Folder = Lines[i].left(LastSeparator(Lines[i]) + 1);
        if (!QFileInfo(Folder).isDir()) {
            QFile::remove(File);
            Lines.removeAt(i);
        }
    }
    return WriteFileSafely(CentralFolder + QLatin1String(IndexFileName), EncodeTextList(Lines));
}

// ---------------------------------------------------------------- TThumbsCacheOptions

TThumbsCacheOptions::~TThumbsCacheOptions()
{
    if (AutoSave) {
        try {
            Save();
        } catch (...) {
        }
    }
}

void TThumbsCacheOptions::SetFolder(const QString &Folder)
{
    // The cache forgets its folder when it is reset.
    if (Folder != FFolder || Folder != Cache.Folder) {
        FFolder = Folder;
        Cache.Folder = Folder;
    }
}

void TThumbsCacheOptions::SetCentralFolder(const QString &Folder)
{
    if (Folder == CacheList.CentralFolder)
        return;
    CacheList.CentralFolder = WithSeparator(Folder);
    CacheList.LoadIndex();
}

QString TThumbsCacheOptions::CacheFileForLoad() const
{
    if (StorageType == tcsCentral)
        return CacheList.GetCacheFile(FFolder);
    if (!DefaultFilename.isEmpty() && !FFolder.isEmpty())
        return WithSeparator(FFolder) + DefaultFilename;
    return QString();
}

bool TThumbsCacheOptions::Load(bool ReplaceAll)
{
    const QString File = CacheFileForLoad();
    if (FOwner && !FOwner->DoThumbsCacheLoad(Cache, File)) {
        Cache.Loaded = true;
        return true;
    }
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return false;
    QStringList Names;
    if (!ReplaceAll && FOwner) {
        for (int i = 0; i < FOwner->RootChildCount(); ++i) {
            const TExplorerNode *N = FOwner->GetChildByIndex(i);
            if (N->Initialized && (N->Thumb.State == 1 || N->Thumb.State == 2))
                Names << N->NS.FullPath.toLower();
        }
    }
    const QString Keep = FFolder;
    const bool Ok = Cache.MergeFromFile(File, Names);
    // The cache belongs to the folder shown, whatever the file says.
    Cache.Folder = Keep;
    return Ok;
}

bool TThumbsCacheOptions::Save()
{
    if (Cache.Count() == 0 || FFolder.isEmpty())
        return false;
    QString File;
    if (StorageType == tcsPerFolder) {
        if (DefaultFilename.isEmpty())
            return false;
        File = WithSeparator(FFolder) + DefaultFilename;
    } else {
        if (CacheList.CentralFolder.isEmpty())
            return false;
        if (!QFileInfo(CacheList.CentralFolder).isDir() && !QDir().mkdir(CacheList.CentralFolder))
            return false;
        File = CacheList.GetOrCreateCacheFile(FFolder);
        if (File.isEmpty())
            return false;
    }
    bool Ok = true;
    Cache.Folder = FFolder;
    if (!FOwner || FOwner->DoThumbsCacheSave(Cache, File))
        Ok = Cache.SaveToFile(File);
    if (StorageType == tcsCentral)
        Ok = CacheList.SaveIndex() && Ok;
    return Ok;
}

bool TThumbsCacheOptions::IsStale(TThumbsCacheItem &Item, const TNamespace &NS) const
{
    const TDateTime Now = DateTimeFromQ(NS.LastWrite());
    if (!NS.Folder || NS.Size != 0)
        return Item.FileDate != Now || Item.FileSize != int32_t(uint64_t(NS.Size) & 0xFFFFFFFFu);
    const TFolderSignature S = FolderSignature(NS.FullPath, Item.PictureWidth);
    const bool Match = S.Readable && S.Files == Item.PictureWidth && S.Signature() == Item.PictureHeight &&
                       int32_t(S.SizeSum) == Item.FileSize;
    if (!Match)
        Item.FileSize = int32_t(S.SizeSum);
    return !Match || Item.FileDate != Now;
}

void TThumbsCacheOptions::RefreshThumbnail(const QString &FileName)
{
    if (!FOwner)
        return;
    for (int i = 0; i < FOwner->RootChildCount(); ++i) {
        TExplorerNode *N = FOwner->GetChildByIndex(i);
        if (N->NS.FullPath.compare(FileName, Qt::CaseInsensitive) == 0) {
            MarkForRefresh(N);
            return;
        }
    }
}

void TThumbsCacheOptions::MarkForRefresh(TExplorerNode *Node)
{
    if (!Node || !Node->Initialized || Node->Thumb.State != 2)
        return;
    Node->Thumb.Refresh = true;
    Node->Thumb.State = 0;
    if (FOwner && FOwner->ViewStyle() == vsxThumbs) {
        const int Index = FOwner->IndexOfNode(Node);
        if (Index >= 0)
            FOwner->ListView()->OwnerData()->UpdateItem(Index);
    }
}

bool TThumbsCacheOptions::GetCachedItem(const TExplorerNode *Node, TThumbsCacheItem &Item) const
{
    return Node && Node->Thumb.State == 2 && Cache.GetItem(Node->Thumb.CachePos, Item);
}

void TThumbsCacheOptions::Assign(const TThumbsCacheOptions &Source)
{
    AutoLoad = Source.AutoLoad;
    AutoSave = Source.AutoSave;
    DefaultFilename = Source.DefaultFilename;
    StorageType = Source.StorageType;
    SetCentralFolder(Source.GetCentralFolder());
}
