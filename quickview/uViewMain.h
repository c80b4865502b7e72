#pragma once
// TfmView: the quick viewer's window. One picture of a list at a time: the
// pictures of a folder in the file managers' order, or the pictures inside a
// zip or rar archive. Two workers serve it: the list worker builds the list,
// the loader decodes the current picture; each hands its result back to the
// window's thread as one queued completion, and starting either cancels and
// waits for the running one first.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "quickview/ImageCC.h"

#include <QSize>
#include <QTemporaryDir>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class TViewFlashFrame;

// The quick viewer's own names; its window shares its class name with the
// main program's view window.
namespace QView {

extern const QString ViewAppTitle; // "Ovix速览精灵"

// One background worker: a job on its own thread, cancelled by a flag; its
// completion runs on the window's thread unless a later start superseded it.
class TViewWorker {
public:
    ~TViewWorker() { CancelAndWait(); }
    void CancelAndWait();
    bool Running() const { return FThread.joinable() && !FDone; }
    // Job runs on the worker and returns the completion to queue on Receiver.
    void Start(QObject *Receiver, std::function<std::function<void()>(const std::atomic<bool> &Cancel)> Job);

private:
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FDone{true};
    std::shared_ptr<std::atomic<int>> FGeneration = std::make_shared<std::atomic<int>>(0);
};

class TfmView : public TForm {
    Q_OBJECT
public:
    explicit TfmView(QWidget *Parent = nullptr);
    ~TfmView() override;

    // ---- controls ----
    QGroupBox *PanelProperty;
    QTableWidget *GridExif;
    QWidget *PanelMain;
    QWidget *ScrollBoxView;
    TImageCC *ImageCC1;
    TViewFlashFrame *FrameFlash1;
    QLabel *ImageLeft;
    QLabel *ImageRight;
    QWidget *ImagePlayer;
    QWidget *PanelImageHide;
    QTimer *Timer1;

    // ---- browsing, loading and display ----
    void RequestOpen(const QString &Path, int EntryIndex = 0);
    void BrowseFolder(const QString &Folder);
    void RestartLoader();
    // Pages by tag: 0 first, 1 previous, 2 next, 3 last, -1 and 4 ask for a
    // page number, 7 and above the index plus 7.
    void tBtnFirstImageClick(int Tag);
    // 7 best, 8 zoom in, 9 zoom out, 10 actual size, 11 fit screen, 12 fit
    // width, 13 fit height.
    void NFitScreenClick(int Tag);
    void RefreshView(bool UpdateTitle);
    void UpdateTitle();
    // 7 when nothing is modified.
    int AskSaveChanges();
    void BuildFileList(const QString &Folder, QStringList &List) const;
    void RemoveListEntry(int Index);
    void ClearPicture();
    void ReloadFullPicture();
    // Frames: 0 first, 1 previous, 2 next, 3 last.
    void tBtnFrmFirstClick(int Tag);
    void NotebookPropertyPageChanged();
    void MenuPropertyClick();
    void MenuFullScreenClick();
    void LeaveFullScreen();

    // ---- state (read by tests and the other parts of the window) ----
    const QStringList &FileList() const { return FFileList; }
    int CurrentIndex() const { return FIndex; }
    QString CurrentFile() const { return FCurrentFile; }
    QString ArchivePath() const { return FArchivePath; }
    int PictureWidth() const { return FPicWidth; }
    int PictureHeight() const { return FPicHeight; }
    bool Reduced() const { return FReduced; }
    int FrameIndex() const { return FFrameIndex; }
    int FrameCount() const { return FFrameCount; }
    bool Modified() const { return FModified; }
    bool FullScreen() const { return FFullScreen; }
    QString SizeText() const { return FSizeText; }
    bool BannerFullRedraw() const { return FBannerFullRedraw; }

    // ---- settings the other parts of the window set ----
    bool CyclicBrowse = false;     // menu "循环浏览"
    bool ShowHiddenFiles = false;  // [Browser] BrowHideFile
    // The box a fitted load aims at; empty means the primary screen less 80
    // pixels in height.
    QSize FitBox;
    // The page-number box: the answer text, false when cancelled.
    std::function<bool(const QString &Title, const QString &Prompt, QString &Answer)> InputPageNumber;
    // The save question of the file operations (a modified picture only).
    std::function<int()> OnAskSaveChanges;
    // The thumbnail banner: redraw around Index (Full: all of it).
    std::function<void(int Index, bool Full)> RedrawBanner;

    // Size text of a file size in bytes: "1 KB" below 1024, else whole KB
    // with thousands separators.
    static QString FileSizeText(qint64 Size);

signals:
    // The list worker finished (changed or not) / a load completed.
    void ListDone();
    void LoadDone();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    // The save question: cancel keeps the window open.
    void FormCloseQuery(bool &CanClose) override;

private:
    struct TLoadResult;
    void StartLoader();
    void LoaderComplete(const std::shared_ptr<TLoadResult> &R);
    // Puts an animated GIF whole into the picture control, which then plays it.
    void ShowAnimatedGif(const QString &FileName);
    void ApplyList(const QStringList &List, int Index, const QString &Archive, bool Open);
    QString EnsureExtractFolder();
    QSize LoadBox() const;
    bool IsFlashFile(const QString &FileName) const;
    bool IsGifFile(const QString &FileName) const;

    QStringList FFileList;
    int FIndex = 0;
    QString FCurrentFile;
    QString FArchivePath;
    QString FRequest;
    int FPicWidth = 0, FPicHeight = 0;
    bool FReduced = false;
    int FFrameIndex = 0, FFrameCount = 1;
    bool FModified = false;
    bool FFullScreen = false;
    QRect FNormalBounds;
    bool FBusy = false;
    QString FSizeText;
    bool FBannerFullRedraw = false;
    bool FPropertyChanging = false;
    std::unique_ptr<QTemporaryDir> FExtractDir;
    TViewWorker bgShowImage;
    TViewWorker BackgroundWorker;
};

} // namespace QView
