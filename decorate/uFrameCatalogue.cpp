#include "decorate/uFrameCatalogue.h"

#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uServiceConfig.h"
#include "core/uZyNet.h"
#include "decorate/uFrameCompose.h"
#include "decorate/uPluginEncrypt.h"
#include "online/uAlbumService.h"
#include "online/uMaterialDownload.h"
#include "online/uPortalQueue.h"
#include "online/uServiceConfig.h"
#include "platform/web/StorePlace.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uEffFilter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>
#include <QUrl>
#include <algorithm>

namespace {

QString ProgramFolder() { return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))); }

int MaterialType(int Kind)
{
    switch (Kind) {
    case fkTornEdge:
        return pkTornEdge;
    case fkBigHeadFrame:
        return pkBigHeadFrame;
    case fkCalendar:
        return pkCalendar;
    case fkCard:
        return pkCard;
    default:
        return pkPhotoFrame;
    }
}

QStringList FilesOf(const QString &Folder, const QString &Extension)
{
    QStringList Files;
    const QDir Dir(Folder);
    for (const QFileInfo &Info : Dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (Info.suffix().compare(Extension, Qt::CaseInsensitive) == 0)
            Files << Info.absoluteFilePath();
    return Files;
}

QStringList SubFolders(const QString &Folder)
{
    QStringList Names = QDir(Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(Names.begin(), Names.end());
    return Names;
}

int SelectIndex(int Remembered, int Count)
{
    if (Count == 0)
        return -1;
    return Remembered >= 0 && Remembered < Count ? Remembered : 0;
}

// The thumbnail of an item: its "_vs.jpg" when that loads, else made from the
// main picture (fitted, never enlarged, Mode as SmoothResize) and saved with
// Quality. False when neither works.
bool ItemThumbnail(TPluginEncrypt &Reader, const QString &File, QSize Box, int Mode, int Quality, TBitmap &Thumb)
{
    const QString Cache = ThumbnailFileOf(File);
    if (QFileInfo(Cache).isFile() && LoadPictureFile(Thumb, Cache, 1) && !Thumb.Empty())
        return true;
    TBitmap Picture;
    try {
        if (!Reader.LoadPicture(&Picture, 1, Box.height(), Box.width()) || Picture.Empty())
            return false;
    } catch (const std::exception &) {
        return false;
    }
    return FinishThumbnail(Picture, File, Box, Mode, Quality, Thumb);
}

// The reader of File as Type with its header read; null when unreadable or of
// another type.
std::unique_ptr<TPluginEncrypt> OpenItem(const QString &File, int Type)
{
    try {
        auto Reader = std::make_unique<TPluginEncrypt>(File, 1);
        Reader->Kind = Type;
        if (Reader->ReadHeader() && Reader->Kind == Type)
            return Reader;
    } catch (const std::exception &) {
    }
    return nullptr;
}

bool StoreAnswerOnline = false;

// Texts a page command may put into a local file name.
bool SafeNameTail(const AnsiString &Text)
{
    static const QRegularExpression Allowed(QStringLiteral("^[A-Za-z0-9._-]*$"));
    const QString T = QString::fromLatin1(Text.data(), int(Text.size()));
    return Allowed.match(T).hasMatch() && !T.contains(QLatin1String(".."));
}

bool ParseId(const AnsiString &Text, int &Value)
{
    return !Text.empty() && Text.find_first_not_of("0123456789") == AnsiString::npos &&
           TryStrToInt(AnsiToWide(Text), Value);
}

} // namespace

QString CatalogueFolder(int Kind)
{
    switch (Kind) {
    case fkCalendar:
        return ProgramFolder() + QStringLiteral("Calendar/");
    case fkCard:
        return ProgramFolder() + QStringLiteral("Card/");
    default:
        return ProgramFolder() + FrameMaterialFolder(Kind);
    }
}

QString MaskCatalogueFolder() { return ProgramFolder() + QStringLiteral("CalMask/"); }

QString ThumbnailFileOf(const QString &FileName)
{
    const QFileInfo Info(FileName);
    return Info.path() + QLatin1Char('/') + Info.completeBaseName() + QStringLiteral("_vs.jpg");
}

QString FrameItemCountText(int Count) { return QStringLiteral("%1 个相框").arg(Count); }

TCatalogueClasses ListFrameClasses(int Kind, int Remembered)
{
    TCatalogueClasses Classes;
    for (const QString &Name : SubFolders(CatalogueFolder(Kind))) {
        if (StrToIntDef(Name.left(2), -1) == -1)
            continue;
        Classes.Folders << Name;
        Classes.Captions << Name.mid(2);
    }
    Classes.Selected = SelectIndex(Remembered, int(Classes.Folders.size()));
    return Classes;
}

TCatalogueClasses ListMaskClasses(int Remembered)
{
    TCatalogueClasses Classes;
    Classes.Folders = SubFolders(MaskCatalogueFolder());
    Classes.Captions = Classes.Folders;
    Classes.Selected = SelectIndex(Remembered, int(Classes.Folders.size()));
    return Classes;
}

std::vector<TCatalogueEntry> ListFrameEntries(int Kind, const QString &ClassFolder)
{
    std::vector<TCatalogueEntry> Entries;
    const QString Folder = CatalogueFolder(Kind) + ClassFolder + QLatin1Char('/');
    const int Type = MaterialType(Kind);
    const QStringList Packages = FilesOf(Folder, QStringLiteral("ovpet"));
    const QStringList Descriptions = FilesOf(Folder, QStringLiteral("ini"));
    // (files, type) passes in listing order
    std::vector<std::pair<const QStringList *, int>> Passes{{&Packages, Type}};
    if (Type == pkPhotoFrame || Type == pkBigHeadFrame) {
        Passes.emplace_back(&Packages, 1 - Type);
        Passes.emplace_back(&Descriptions, 1 - Type);
    } else {
        Passes.emplace_back(&Descriptions, Type);
    }
    for (const auto &[Files, PassType] : Passes)
        for (const QString &File : *Files)
            if (OpenItem(File, PassType))
                Entries.push_back({File, PassType});
    return Entries;
}

std::vector<TCatalogueItem> ListFrameItems(int Kind, const QString &ClassFolder, QSize Thumb)
{
    std::vector<TCatalogueItem> Items;
    for (const TCatalogueEntry &Entry : ListFrameEntries(Kind, ClassFolder)) {
        auto Reader = OpenItem(Entry.FileName, Entry.Type);
        if (!Reader)
            continue;
        TBitmap Picture;
        if (!ItemThumbnail(*Reader, Entry.FileName, Thumb, 0, 80, Picture))
            continue;
        TCatalogueItem Item;
        Item.FileName = Entry.FileName;
        Item.Thumbnail = Picture.ToQImage();
        Items.push_back(std::move(Item));
    }
    return Items;
}

bool ItemThumbnailSource(const TCatalogueEntry &Entry, bool UseCache, TThumbnailSource &Source)
{
    Source = TThumbnailSource();
    const QString Cache = ThumbnailFileOf(Entry.FileName);
    if (UseCache && QFileInfo(Cache).isFile()) {
        Source.File = Cache;
        Source.Cached = true;
        return true;
    }
    auto Reader = OpenItem(Entry.FileName, Entry.Type);
    if (!Reader)
        return false;
    if (!Reader->IsPackage()) {
        Source.File = Reader->MainFile;
        return !Source.File.isEmpty() && QFileInfo(Source.File).isFile();
    }
    try {
        return Reader->PictureBytes(1, Source.Bytes);
    } catch (const std::exception &) {
        return false;
    }
}

bool FinishThumbnail(TBitmap &Picture, const QString &Item, QSize Box, int Mode, int Quality, TBitmap &Thumb)
{
    int W = 0, H = 0;
    if (Picture.Empty() || !FitGraphicSize(Picture, Box.width(), Box.height(), W, H) || W < 1 || H < 1)
        return false;
    Picture.SetPixelFormat(pf24bit);
    SafeSmoothResize(Picture, Thumb, W, H, Mode);
    if (Thumb.Empty())
        return false;
    // A cache that cannot be written is made again next time.
    SavePictureFile(Thumb, ThumbnailFileOf(Item), Quality, QString(), 5, 0, 0);
    return true;
}

void TMaskCatalogue::List(const QString &ClassName, int Remembered)
{
    Names.clear();
    Entries.clear();
    Thumbnails.clear();
    Selected = -1;
    const QString Folder = MaskCatalogueFolder() + ClassName + QLatin1Char('/');
    QStringList Listed;  // name,path,flag
    for (const QString &Extension : {QStringLiteral("ovpet"), QStringLiteral("ini")})
        for (const QString &File : FilesOf(Folder, Extension)) {
            auto Reader = OpenItem(File, pkCalendarMask);
            if (!Reader)
                continue;
            TBitmap Thumb;
            if (!ItemThumbnail(*Reader, File, MaskThumbSize, 1, 85, Thumb))
                continue;
            const QString Entry = AnsiToWide(Reader->Name) + QLatin1Char(',') + File + QLatin1Char(',') +
                                  (Reader->ReadBool("bMaskBorder", false) ? QLatin1Char('1') : QLatin1Char('0'));
            if (Listed.contains(Entry))
                continue;
            Listed << Entry;
            Names << AnsiToWide(Reader->Name);
            Entries << (File + QLatin1Char(',') + Entry.back()).left(300);
            Thumbnails.push_back(Thumb.ToQImage());
        }
    Selected = SelectIndex(Remembered, int(Entries.size()));
    if (Selected >= 0)
        Choose(Selected);
}

bool TMaskCatalogue::Choose(int Index)
{
    if (Index < 0 || Index >= Entries.size())
        return false;
    const QString &Entry = Entries[Index];
    const qsizetype Comma = Entry.lastIndexOf(QLatin1Char(','));
    FrameProperty.MaskFile = Entry.left(Comma);
    FrameProperty.MaskBorder = Comma >= 0 && Entry.mid(Comma + 1, 1) == QLatin1String("1");
    Selected = Index;
    return true;
}

QString TFrameStorePage::StoreAddress(int Kind)
{
    int Page = 1;
    switch (Kind) {
    case fkBigHeadFrame: Page = 2; break;
    case fkTornEdge: Page = 3; break;
    case fkCard: Page = 4; break;
    case fkCalendar: Page = 5; break;
    default: Page = 1;
    }
    return MaterialStoreHost() + QStringLiteral("/PluginOnline/SoftList.asp?t=%1&").arg(Page) + MaterialStoreLoginQuery();
}

QString TFrameStorePage::Open(int Kind)
{
    HomeAddress = StoreAddress(Kind);
    const QString Address = StorePageOrOffline(HomeAddress);
    if (Navigate)
        Navigate(Address);
    return Address;
}

bool TFrameStorePage::BeforeNavigate(const QString &PageAddress, const QString &Link)
{
    if (FBusy)
        return true;
    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl(WideToAnsi(Link), Command, Rest);
    if (Link.startsWith(QLatin1String("ovixact:")) && Command.Command < 0)
        return true;  // a command that is not a number does nothing
    if (Command.Command < 0 || Command.Command > 200)
        return false;
    // Commands come only from the store's own pages.
    if (!IsStorePage(PageAddress))
        return true;
    FBusy = true;
    try {
        RunCommand(Command.Command, Command.Params);
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
    return true;
}

void TFrameStorePage::RunCommand(int Command, const AnsiString (&Params)[9])
{
    switch (Command) {
    case 100: {
        static const QStringList Extensions{QStringLiteral("ovpet"), QStringLiteral("ini")};
        int ClassID = 0, ItemID = 0;
        AnsiString Extension = Params[2];
        if (!Extension.empty() && Extension[0] == '.')
            Extension.erase(0, 1);
        if (!ParseId(Params[0], ClassID) || !ParseId(Params[1], ItemID) ||
            !Extensions.contains(AnsiToWide(Extension).toLower()) || !SafeNameTail(Params[3]) ||
            !SafeNameTail(Params[4]))
            return;
        QString File;
        if (DownloadStoreItem(ClassID, ItemID, Extension, Params[3], Params[4], QStringLiteral("相框"), File) &&
            QFileInfo(File).isFile()) {
            MaterialFile = File;
            if (UseMaterial)
                UseMaterial(File);
        }
        return;
    }
    case 101:
        if (ShowStatus)
            ShowStatus(QStringLiteral("【%1】%2 个相框，点缩略图使用").arg(AnsiToWide(Params[0]), AnsiToWide(Params[1])));
        return;
    case 199:
        if (Navigate)
            Navigate(HomeAddress);
        return;
    default:
        return;
    }
}

QString TFrameStorePage::MoreMaterialAddress()
{
    return CommunityHost() + QStringLiteral("/OvixFunc/OvixSoftSign.asp?t=2");
}

QString MaterialStoreHost() { return WithoutTrailingSlash(OnlineSettings().PluginAddress); }

QString CommunityHost() { return WithoutTrailingSlash(OnlineSettings().CommunityAddress); }

QString MaterialStoreLoginQuery()
{
    const TUserInfo User = UserInfo();
    const bool LoggedIn = User.UserID > 0;
    return QStringLiteral("UserID=%1&Pass=%2&%3")
        .arg(LoggedIn ? User.UserID : 0)
        .arg(LoggedIn ? QString::fromUtf8(QUrl::toPercentEncoding(User.Pass)) : QString(), VersionSuffix());
}

bool MaterialStoreOnline()
{
    if (MaterialStoreHost().isEmpty())
        return false;
    if (!ServiceOnline)
        ServiceOnline = IsServiceOnline();
    return ServiceOnline.load();
}

bool DownloadStoreItem(int ClassID, int ItemID, const AnsiString &Extension, const AnsiString &PublishTime,
                       const AnsiString &MinVersion, const QString &Caption, QString &LocalFile)
{
    QPoint Centre;
    if (QWidget *Window = QApplication::activeWindow())
        Centre = Window->frameGeometry().center();
    // The frame store passes its extension without the dot.
    QString Ext = AnsiToWide(Extension).trimmed();
    if (!Ext.isEmpty() && !Ext.startsWith(QLatin1Char('.')))
        Ext.prepend(QLatin1Char('.'));
    return DownloadOnlineMaterial(Caption, ClassID, ItemID, LocalFile, Centre.y(), Centre.x(), AnsiToWide(MinVersion),
                                  AnsiToWide(PublishTime), Ext);
}

void ResetStoreOnlineAnswer()
{
    StoreAnswerOnline = false;
    ServiceOnline = false;
}

QString StorePageOrOffline(const QString &HomeAddress)
{
    if (!StoreAnswerOnline)
        StoreAnswerOnline = MaterialStoreOnline();
    return StoreAnswerOnline ? HomeAddress : ProgramFolder() + QStringLiteral("dll/ErrVer.htm");
}

bool IsStorePage(const QString &PageAddress)
{
    const QString Host = MaterialStoreHost();
    const QUrl Base(Host), Page(PageAddress);
    return !Host.isEmpty() && Page.isValid() && Page.scheme() == Base.scheme() &&
           Page.host().compare(Base.host(), Qt::CaseInsensitive) == 0 && Page.port() == Base.port() &&
           Page.path().startsWith(Base.path());
}

QString OpenStorePage(QWidget *Place, const QString &StoreAddress,
                      std::function<bool(const QString &Page, const QString &Target)> OnNavigate,
                      const QString &LocalPage)
{
    if (LocalPage.isEmpty() && !OnlineServiceConfigured(TOnlineService::osStore)) {
        ShowStorePlaceHtml(Place, ServiceNotConfiguredHtml(TOnlineService::osStore));
        return QString();
    }
    Place->setToolTip(WithoutSecrets(StoreAddress));
    QString Page = StorePageOrOffline(StoreAddress);
    if (Page != StoreAddress && !LocalPage.isEmpty())
        Page = LocalPage;
    OpenStorePlace(Place, Page, std::move(OnNavigate));
    return Page;
}

bool RunStorePageCommand(const QString &Page, const QString &Target,
                         const std::function<void(const TOvixURLCommand &Command)> &Run, bool Trusted)
{
    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl(WideToAnsi(Target), Command, Rest);
    if (Command.Command < 0 || Command.Command > 200)
        return false;
    // Commands are taken only from the store's own pages.
    if (Trusted || IsStorePage(Page))
        Run(Command);
    return true;
}

namespace {

bool IsStoreNumber(const AnsiString &Text, int &Value)
{
    bool Ok = false;
    Value = AnsiToWide(Text).toInt(&Ok);
    return Ok && Value >= 0;
}

// A download's name parts come from the page: plain words only.
bool PlainWord(const AnsiString &Text)
{
    static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9_.:\\- ]*$"));
    const QString W = AnsiToWide(Text);
    return Plain.match(W).hasMatch() && !W.contains(QStringLiteral(".."));
}

} // namespace

bool DownloadStoreMaterial(const TOvixURLCommand &Command, const QString &Kind, QString &File)
{
    const auto &P = Command.Params;
    int ClassID = 0, ItemID = 0;
    if (!IsStoreNumber(P[0], ClassID) || !IsStoreNumber(P[1], ItemID) || !PlainWord(P[2]) || !PlainWord(P[3]) ||
        !PlainWord(P[4]))
        return false;
    return DownloadStoreItem(ClassID, ItemID, P[2], P[3], P[4], Kind, File);
}
