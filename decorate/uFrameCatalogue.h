#pragma once
// The material catalogue of the frame window: classes and items of the
// material folders under the program folder with their cached "_vs.jpg"
// thumbnails, the mask catalogue of "CalMask", and the online material store
// page with its page commands. No widgets: the window shows what these give.
// Main thread only.
#include "platform/rtl/AnsiString.h"

class TBitmap;

#include <QImage>
#include <cstdint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Thumbnail boxes of the item lists and of the mask lists.
inline constexpr QSize FrameThumbSize(112, 76);
inline constexpr QSize MaskThumbSize(32, 32);

// The material folder of a window kind, with a trailing "/", under the
// program folder ("PhotoFrm/ImgFrm/", "PhotoFrm/BigHead/", "PhotoEdg/",
// "Calendar/", "Card/"); the masks' folder is "CalMask/".
QString CatalogueFolder(int Kind);
QString MaskCatalogueFolder();

// A list of classes: the folders (full names) and what the list shows.
struct TCatalogueClasses {
    QStringList Folders;
    QStringList Captions;
    int Selected = -1;  // the remembered index when valid, else 0; -1 when empty
};
// Sub-folders whose first two characters read as a number other than -1,
// sorted by name and shown from their third character on.
TCatalogueClasses ListFrameClasses(int Kind, int Remembered);
// Every sub-folder of "CalMask", sorted by name and shown in full.
TCatalogueClasses ListMaskClasses(int Remembered);

struct TCatalogueItem {
    QString FileName;   // full path of the package or description
    QImage Thumbnail;
};
// The items of a class: ".ovpet" packages, then ".ini" descriptions, of the
// kind's material type (frames also list the other frame type). Thumbnails
// come from the "_vs.jpg" beside each item, made and saved when missing;
// unreadable items are skipped.
std::vector<TCatalogueItem> ListFrameItems(int Kind, const QString &ClassFolder, QSize Thumb = FrameThumbSize);
// An item of a class and the material type it was read as.
struct TCatalogueEntry {
    QString FileName;
    int Type = 0;
};
// The items ListFrameItems lists, by their headers alone (no pictures read).
std::vector<TCatalogueEntry> ListFrameEntries(int Kind, const QString &ClassFolder);

// What an item's thumbnail is decoded from: a picture file (the item's cached
// "_vs.jpg", shown as it is, or a description's main picture) or the bytes of
// a package's main picture.
struct TThumbnailSource {
    QString File;
    std::vector<uint8_t> Bytes;
    bool Cached = false;
};
// False when the item can no longer be read. Without UseCache the "_vs.jpg"
// is passed over (it exists but did not load).
bool ItemThumbnailSource(const TCatalogueEntry &Entry, bool UseCache, TThumbnailSource &Source);
// Makes the thumbnail of Item out of its decoded main picture: fitted into Box
// (never enlarged), resized (Mode as SmoothResize) and cached as its "_vs.jpg"
// with JPEG Quality. False for an empty picture.
bool FinishThumbnail(TBitmap &Picture, const QString &Item, QSize Box, int Mode, int Quality, TBitmap &Thumb);

// "%d 个相框".
QString FrameItemCountText(int Count);
// The thumbnail file of an item: its name with the extension replaced by "_vs.jpg".
QString ThumbnailFileOf(const QString &FileName);

// The masks of one class of "CalMask".
class TMaskCatalogue {
public:
    // Lists the class's masks (packages, then descriptions, type 5) without
    // duplicates and selects Remembered when valid, else the first. Entries
    // are "path,flag" (flag "1" for a mask with "bMaskBorder" true).
    void List(const QString &ClassName, int Remembered);
    // Sets the mask file and the mask-border flag of FrameProperty from entry
    // Index; false (nothing set) for an index outside the list.
    bool Choose(int Index);

    QStringList Names;
    QStringList Entries;
    std::vector<QImage> Thumbnails;
    int Selected = -1;
};

// The material store as the online services give it.
// The store's base address without a trailing '/'; empty when none is set.
QString MaterialStoreHost();
// The community site's base address without a trailing '/'.
QString CommunityHost();
// "UserID=%d&Pass=%s&%s": the logged-in user (0 when nobody is), the password
// token the login keeps (never the typed password), percent-encoded, and the
// version suffix.
QString MaterialStoreLoginQuery();
// The store service answers (false without a store address). Asked once; a
// yes is kept for the run.
bool MaterialStoreOnline();
// Downloads a store item into the material folder, its progress centred on
// the active window. Extension may come without its dot. True with the local
// file on success.
bool DownloadStoreItem(int ClassID, int ItemID, const AnsiString &Extension, const AnsiString &PublishTime,
                       const AnsiString &MinVersion, const QString &Caption, QString &LocalFile);

// The store page of the frame window for kinds 0 to 4 (not the free card).
class TFrameStorePage {
public:
    // What the page asks of the window.
    std::function<void(const QString &Address)> Navigate;
    std::function<void(const QString &Text)> ShowStatus;
    // A downloaded item becomes the current material.
    std::function<void(const QString &File)> UseMaterial;

    // "%s/PluginOnline/SoftList.asp?t=%d&UserID=%d&Pass=%s&%s"; t is 1 photo
    // frame, 2 big head, 3 torn edge, 4 card, 5 calendar.
    static QString StoreAddress(int Kind);
    // The store's home for the kind when the service is online (asked once; a
    // yes is kept for the run), else "dll/ErrVer.htm" under the program folder.
    // Navigates there and returns it.
    QString Open(int Kind);
    // Every navigation of the page: true cancels it. Page commands 0 to 200
    // are handled here and cancelled, and only from pages under the store's
    // host; other links navigate.
    bool BeforeNavigate(const QString &PageAddress, const QString &Link);
    // "更多相框": the community page.
    static QString MoreMaterialAddress();

    QString HomeAddress;
    QString MaterialFile;  // the item last downloaded

private:
    void RunCommand(int Command, const AnsiString (&Params)[9]);
    bool FBusy = false;
};

// Forgets the remembered online answers (tests).
void ResetStoreOnlineAnswer();
// HomeAddress when the store service is online (asked once; a yes is kept for
// the run), else "dll/ErrVer.htm" under the program folder.
QString StorePageOrOffline(const QString &HomeAddress);
// The page lies under the store's host (page commands are taken only there).
bool IsStorePage(const QString &PageAddress);

struct TOvixURLCommand;
class QWidget;

// The store's page at StoreAddress in Place (a store place, platform/web/StorePlace.h).
// Without a configured store the place says what to set and nothing opens
// (empty result), unless LocalPage, the program's own page, stands in. Otherwise
// the place's tooltip shows StoreAddress without its secrets and the store's
// page opens, or when the store does not answer LocalPage (when given) or the
// offline page. OnNavigate sees every navigation (true cancels it). The result
// is the address opened.
QString OpenStorePage(QWidget *Place, const QString &StoreAddress,
                      std::function<bool(const QString &Page, const QString &Target)> OnNavigate,
                      const QString &LocalPage = QString());
// A navigation from the shown Page to Target in a store place: a link that is
// no page command (or one above 200) navigates (false). A command is cancelled
// (true) and runs (Run) only when it comes from the store's own pages or
// Trusted says Page may command too.
bool RunStorePageCommand(const QString &Page, const QString &Target,
                         const std::function<void(const TOvixURLCommand &Command)> &Run, bool Trusted = false);
// Store command 100 of the GIF tools' and the stamp window's store pages:
// downloads the material the page names (class and item numbers, then three
// plain words) into File, the progress captioned Kind. False for a malformed
// command or a failed download.
bool DownloadStoreMaterial(const TOvixURLCommand &Command, const QString &Kind, QString &File);
