#pragma once
// One browser tab of the album window: an embedded page view and a status
// line. Pages of the album service talk to the program through "ovixact:"
// links, which the tab turns into program actions; such links are taken only
// from pages of the service's own origin. Other addresses load normally.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QStatusBar;
class TWebView;
class TfmTravel;
class TPortalHost;

// The check of an album download (command 23): the album service computes the
// same value for the pages it serves. Never 0.
int AlbumDownloadCheck(int ViewID, int AlbumID, int Salt);

// The dialogs the tab's actions open; tests replace them.
struct TPortalDialogs {
    // Picture files (several or one); false when none were picked.
    std::function<bool(bool Multi, QStringList &Files)> SelectPictureFiles;
    std::function<bool(const QString &Caption, QString &Folder)> SelectFolder;
    // The upload wizard (see uSelWebAlbum.h).
    std::function<bool(const QStringList &Files, int &AlbumID, int &MaxWidth)> ShowSelWebAlbumDialog;
    // The slideshow of the online album described by ViewWebAlbum.
    std::function<void()> PlayAlbumSlideShow;
    // Ends the program's own process.
    std::function<void()> KillOwnProcess;
    TPortalDialogs();
};
extern TPortalDialogs PortalDialogs;
// The program's upload width.
extern int UploadMaxWidth;

class TFrameTravel : public QWidget {
    Q_OBJECT
public:
    TFrameTravel(TfmTravel *Travel, TPortalHost &Host, QWidget *Parent);
    ~TFrameTravel() override;

    void Navigate(const QString &Address);
    void UpdateWindowCaption();
    // Every navigation; true cancels it.
    bool OvixBrowserBeforeNavigate2(const QString &Address, bool TopFrame);
    void OvixBrowserTitleChange(const QString &Text);
    void OvixBrowserStatusTextChange(const QString &Text);
    void OvixBrowserNavigateComplete2();
    void OvixBrowserWindowClosing();
    // A command link, the page it came from given.
    void RunPageCommand(const QString &Address);

    void PickAndUpload(int AlbumID);
    void ReplacePicture(const QString &AlbumID, const QString &PicID);
    void QueueReplacement(int AlbumID, int PicID, const QString &FileName);
    void PlayAlbumSlideShow(const QString &UserID, const QString &AlbumID, const QString &PicID);
    void QueuePluginInstall(const QString &ID, const QString &Url, int Prompt);
    void QueueAlbumDownload(const QString &ViewID, const QString &AlbumID, const QString &Check);

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    QStatusBar *MainStatusBar;
    TWebView *OvixBrowser;
    QString PageTitle;
    QString Hint;
    std::function<void(QObject *Sender, int UserID, const QString &Pass)> OnSetLoginUser;

private:
    TfmTravel *FTravel;
    TPortalHost &FHost;
    int FTag = -1;
};
