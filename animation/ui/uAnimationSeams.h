#pragma once
// Services the animation tools call in other parts of the program: the online
// services (album-info worker, downloads, sharing; not here yet, so they answer
// "not available") and the shared dialogs (save dialog, picture picker, skin
// colours). Tests replace the entries to observe the calls. Main thread only.
#include "core/uWebAlbumView.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Exactly one call per request, on the main thread (possibly before the queue
// call returns): true when the worker finished the request, false when it failed.
using TAlbumCommandDone = std::function<void(bool Ok)>;

struct TAnimationOnlineCalls {
    // Queues a command on the album-info worker's queue (at the front when
    // Urgent). "type=4,viewtype=%d,UserID=%d,AlbumID=%d,PicID=%d" fetches a web-album
    // picture into ViewWebAlbum; "type=8,\"url=%s\",\"fn=%s\"" downloads the
    // address into the file, written under a temporary name and renamed when
    // complete. Ovix's start-up connects the portal's queue; elsewhere the
    // request fails at once.
    std::function<void(const AnsiString &Command, bool Urgent, const TAlbumCommandDone &Done)> QueueAlbumInfoCommand =
        [](const AnsiString &, bool, const TAlbumCommandDone &Done) {
            if (Done)
                Done(false);
        };
    // Hands a picture file to the instant messenger; false when not available.
    std::function<bool(const QString &FileName)> CopyFileToQQ = [](const QString &) { return false; };
    // The download window (centred on Owner, with Caption): Url into FileName;
    // true when the download ended with success. Not available meanwhile.
    std::function<bool(const QString &Url, const QString &FileName, const QString &Caption, QWidget *Owner)>
        RunDownloadDialog = [](const QString &, const QString &, const QString &, QWidget *) { return false; };
    // The store page's view inside Parent (null: no embedded web view; the
    // window shows a placeholder then).
    std::function<QWidget *(QWidget *Parent)> CreatePageView = [](QWidget *) { return static_cast<QWidget *>(nullptr); };
    // Loads Url into a view made by CreatePageView; every navigation goes to
    // BeforeNavigate first (the shown page's address, the target), true
    // cancelling it. False when the view cannot load pages.
    std::function<bool(QWidget *View, const QString &Url,
                       std::function<bool(const QString &PageAddress, const QString &Target)> BeforeNavigate)>
        OpenPage = [](QWidget *, const QString &, std::function<bool(const QString &, const QString &)>) { return false; };
    // Calls a script function of the store page shown in a window's browser;
    // false when it cannot be called (no embedded web view yet).
    std::function<bool(QWidget *Browser, const QString &Function, const QString &Argument, QString &Result)>
        CallPageScript = [](QWidget *, const QString &, const QString &, QString &) { return false; };
};
extern TAnimationOnlineCalls AnimationOnlineCalls;

struct TAnimationDialogCalls {
    // The program's save dialog with a title and a filter ("描述|*.ext"); 1 and
    // the chosen path when the user chose a file.
    std::function<int(const QString &Title, const QString &Filter, QString &FileName)> ShowSavePictureDialog;
    // The program's picture picker (pictures only, several files); false when
    // cancelled.
    std::function<bool(QStringList &Files)> SelectPictureFiles;
    // The save dialog as above that also hands back the chosen quality level
    // (0 to 5).
    std::function<int(const QString &Title, const QString &Filter, QString &FileName, int &QualityLevel)>
        ShowSavePictureDialogWithLevel;
    // The skin's panel colour, a lighter and a contrast shade.
    std::function<void(TColor &Panel, TColor &Lighter, TColor &Contrast)> GetSkinPanelColors;
};
extern TAnimationDialogCalls AnimationDialogCalls;
