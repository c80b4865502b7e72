#include "browser/thumblist/ThumbsCache.h"
#include "platform/files/ShellItems.h"

#include <QDate>
#include <cmath>

TDateTime DateTimeFromQ(const QDateTime &Time)
{
    if (!Time.isValid())
        return 0;
    const QDateTime Local = Time.toLocalTime();
    return double(QDate(1899, 12, 30).daysTo(Local.date())) + Local.time().msecsSinceStartOfDay() / 86400000.0;
}

std::unique_ptr<TThumbsCacheItem> MakeCacheItem(const TNamespace &NS, const QByteArray &Jpeg, int PictureWidth,
                                                int PictureHeight, bool OwnFlag)
{
    auto Item = std::make_unique<TThumbsCacheItem>();
    Item->FileName = NS.FullPath;
    Item->FileSize = int32_t(NS.Size & 0xFFFFFFFF);
    Item->FileDate = DateTimeFromQ(NS.LastWrite());
    Item->PictureWidth = PictureWidth;
    Item->PictureHeight = PictureHeight;
    Item->OwnFlag = OwnFlag;
    Item->Thumbnail = Jpeg;
    return Item;
}

int TThumbsCache::IndexOf(const QString &FileName) const
{
    return FIndex.value(FileName.toLower(), -1);
}

int TThumbsCache::Add(std::unique_ptr<TThumbsCacheItem> Item)
{
    const QString Key = Item->FileName.toLower();
    FDecoded.remove(Key);
    const int Old = FIndex.value(Key, -1);
    if (Old >= 0) {
        FItems[size_t(Old)] = std::move(Item);
        return Old;
    }
    FItems.push_back(std::move(Item));
    FIndex.insert(Key, int(FItems.size()) - 1);
    return int(FItems.size()) - 1;
}

TThumbsCacheItem *TThumbsCache::Read(int Index) const
{
    return Index >= 0 && Index < int(FItems.size()) ? FItems[size_t(Index)].get() : nullptr;
}

void TThumbsCache::Clear(int Width, int Height)
{
    FItems.clear();
    FIndex.clear();
    FDecoded.clear();
    Loaded = false;
    HeaderWidth = Width;
    HeaderHeight = Height;
}

QImage TThumbsCache::DecodedBitmap(int Index)
{
    TThumbsCacheItem *Item = Read(Index);
    if (!Item)
        return QImage();
    const QString Key = Item->FileName.toLower();
    if (QImage *Hit = FDecoded.object(Key))
        return *Hit;
    QImage Image = QImage::fromData(Item->Thumbnail, "JPG");
    if (!Image.isNull())
        FDecoded.insert(Key, new QImage(Image));
    return Image;
}

void TThumbsCache::DropDecoded(const QString &FileName)
{
    FDecoded.remove(FileName.toLower());
}

bool TThumbsCacheOptions::Load(bool)
{
    return false;
}

bool TThumbsCacheOptions::Save()
{
    return false;
}

bool TThumbsCacheOptions::IsStale(const TThumbsCacheItem &Item, const TNamespace &NS) const
{
    return Item.FileSize != int32_t(NS.Size & 0xFFFFFFFF) ||
           std::fabs(Item.FileDate - DateTimeFromQ(NS.LastWrite())) > 1.0 / 86400.0;
}
