#pragma once
// The album window "Ovix World": browser tabs on the album service's portal,
// the user's web albums, picture operations sent to the view window, page
// capture, saving files of the web and the portal's links.
#include "platform/forms/TForm.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLineEdit;
class QPrinter;
class TWebPdfPages;
class TWebView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;
class TFrameTravel;
class TPortalHost;

class TfmTravel : public TForm {
    Q_OBJECT
public:
    explicit TfmTravel(TPortalHost &Host, QWidget *Parent = nullptr);
    ~TfmTravel() override;

    TFrameTravel *NewTab(int Index = -1);
    void CloseTab(int Index);
    void CloseMarkedTabs();
    void ShowTab(int Index);
    TFrameTravel *ActiveFrame() const;
    TFrameTravel *Frame(int Index) const;
    int TabCount() const;
    int ActiveIndex() const;
    QString CurrentAddress() const;
    void SetAddressText(const QString &Text);

    bool ReadPageForm(QStringList &Lines);
    void NavigateClick(int Tag);
    void MenuAccessVarnelClick(int LinkNo);
    void OpenAlbumPage(int AlbumID);
    void PictureOperation(int Tag, const QString &Memo);
    void OpenPagePicture();
    void BatchOperation();
    bool ClickMenuByTag(int Tag);
    void UpdatePictureMenus();
    void RebuildAlbumMenu(const QStringList &Albums);
    void CopyAddressClick();
    void MenuCapPicClick();
    bool CapturePageToFile(TFrameTravel *Frame, const QString &FileName);
    void SaveWebFile(int Kind, const QString &Url, const QString &Name);
    void UploadEditedPicture(int AlbumID, int PicID, const QString &FileName);
    // Grows (never shrinks) the window so that the page gets that size.
    void GrowBrowserTo(int Width, int Height);
    void TabBarMouseUp();

    TPortalHost &Host() const { return FHost; }

    QString HomeAddress;
    QWidget *OwnerWindow = nullptr;

    QToolButton *PanelClose, *PanelAdd;
    QTabBar *TabControl1;
    QStackedWidget *Pages;
    QToolButton *tBtnPreImage, *tBtnHome, *tBtnFresh, *tBtnNextImage, *tBtnStop, *tBtnErr;
    QToolButton *tBtnAddFrame, *tBtnAddStamp, *tBtnWord, *tBtnStamp, *BtnReturn, *tBtnOvixClan,
        *bsSkinSpeedButton1;
    QLineEdit *EditAddr;
    QPushButton *Button1, *BtnCancel;
    QTimer *Timer1;
    QMenu *MenuFile, *MenuEdit, *MenuWebEffect, *MenuImageTool, *MenuMyWebAlbum, *PopupMenu1, *PopupMenu2,
        *PopStop;
    QAction *MenuCloseView, *MenuCapPic, *MenuExit, *MenuExitWithLogout, *MenuOpenImage, *MenuOperateCurr;
    // The file name the save dialogs propose.
    QString SaveFileName;
    // The page commands of the file and edit menus: save (3, 4), page setup (8),
    // print (6), print preview (7), find (32).
    void PageCommand(TFrameTravel *Frame, int Tag);
    // The printer of print and page setup, kept while the window lives.
    QPrinter &PagePrinter();
    // The dialogs of those commands (tests answer them): the file name (empty:
    // cancelled) and the chosen filter, the print dialog's answer, the search text.
    std::function<QString(const QString &Proposed, QString &Filter)> AskSavePage;
    std::function<bool(QPrinter &Printer)> AskPrint;
    std::function<void(QPrinter &Printer)> AskPageSetup;
    std::function<QString(const QString &Last)> AskFindText;
    // The items of the view window's effect menu (from the third, visible
    // ones) as picture operations, their tags plus 25.
    void CopyEffectMenu(QMenu *Effects);

protected:
    void ShowPrintPreview(TWebView *View, QPrinter &Printer);
    // The preview of a page's rendered pages (null: rendering failed).
    void OpenPrintPreview(std::unique_ptr<TWebPdfPages> Pages);
    std::unique_ptr<QPrinter> FPrinter;
    int FPrinting = 0; // prints the engine has not finished
    QString FFindText;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    QAction *PictureItem(QMenu *Menu, const QString &Caption, int Tag, const char *Name = nullptr);
    void HideOwner();
    TPortalHost &FHost;
    int FTabsMade = 0;
    qint64 FLastMouseUp = 0;
    bool FActivated = false;
    // The program's front window before this one took its place.
    QPointer<QWidget> FPreviousFront;
    bool FFront = false;
    void GiveBackFront();
};

// The open album window (null when none).
extern TfmTravel *fmTravel;
// Creates, shows modally and frees the album window on Home (the version suffix
// included); with the window open, Home loads into it.
void ShowTravelWindow(TPortalHost &Host, const QString &Home, QWidget *Owner);
