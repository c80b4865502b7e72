#pragma once
// The upload wizard: the user picks one of his web albums and the upload
// settings, then hands the upload to the background or uploads here with a
// progress bar and copies link codes of the stored pictures. Also the new
// album dialog, the clipboard helper and the view window's one-picture upload.
#include "core/uZyNet.h"
#include "platform/forms/TForm.h"

#include <QString>
#include <QStringList>
#include <memory>

class QButtonGroup;
class TPortalHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

// True when the caller is to queue the upload in the background (AlbumID and
// MaxWidth set); false when uploaded here, cancelled, or Files is empty.
bool ShowSelWebAlbumDialog(const QStringList &Files, int &AlbumID, int &MaxWidth);
bool ShowNewWebAlbumDialog(QString &Name, QString &Pass, int &Access);
void CopyTextToClipboard(QWidget *Owner, const QString &Text, const QString &DoneMessage);
// The view window's upload button: Tag is the sender's portal function number.
void UploadPictureToWebAlbum(TPortalHost &Host, const QString &FileName, int Tag, QWidget *View);

// The link formats of "Extend/EffLib/LinkCode.txt": "name,template" lines
// (lines without a comma dropped); Default (or the plain-address format)
// when none is usable.
QStringList LoadLinkFormats(const QString &FileName, const QString &Default = QString());
// One link code: every "[标题]" and "[地址]" of the template replaced.
QString MakeLinkCode(const QString &Template, const QString &Title, const QString &Address);

class TfmSelWebAlbum : public TForm {
    Q_OBJECT
public:
    explicit TfmSelWebAlbum(QWidget *Parent = nullptr);
    ~TfmSelWebAlbum() override;

    void ReadSettings();
    void WriteSettings();
    // Request 8 and the first page.
    void LoadAlbumList();
    // Album lines as received (tests give them directly).
    void SetAlbumLines(const QStringList &Lines);
    void ShowAlbumPage(int Page);
    void BtnPageClick(int Tag);
    void BtnOKClick();
    void BtnNewFolderClick();
    void ForegroundUpload();
    void UploadProgress(int64_t Sent, int64_t Total);
    void CopyCodes(int Tag);
    void ShowPage(int Index);
    int SelectedAlbum() const;
    int SelectedAlbumWidth() const;

    QStringList Files;
    int ChosenAlbum = 0;
    int CurrentFile = 0;
    bool Cancelled = false;
    QStringList Albums;
    int AlbumPage = 0, PageCount = 0;
    QStringList Formats;
    std::unique_ptr<TZyNet> Net;

    QTabWidget *PageControl;
    QWidget *Page0, *Page1, *Page2, *Page3;
    QLabel *LabelStatus, *lblTotal, *lblCurr, *lblProgress;
    QTreeWidget *lvWebAlbum, *lvFileUp;
    QPushButton *BtnPrev, *BtnNext, *BtnOK, *BtnCancel, *BtnNewFolder, *Button4, *Button5, *BtnPrevStep, *Button1,
        *BtnCopyUrl, *Button3, *Button2;
    QGroupBox *rgUploadMode, *gbSize;
    QRadioButton *rbForeground, *rbBackground;
    QCheckBox *cbSize;
    QComboBox *cbWidth, *cbPicType, *cbPicSize;
    QProgressBar *ProgressBar1;
    QPlainTextEdit *TntMemo1;
    QTimer *RefreshTimer;

protected:
    void closeEvent(QCloseEvent *Event) override;
};

// The open wizard (null when none).
extern TfmSelWebAlbum *fmSelWebAlbum;

class TfmNewWebAlbum : public TForm {
    Q_OBJECT
public:
    explicit TfmNewWebAlbum(QWidget *Parent = nullptr);
    void BtnOKClick();
    QGroupBox *GroupBox1;
    QLineEdit *EditAlbumName, *EditAccessPass;
    QComboBox *cbAccess;
    QPushButton *BtnOK, *BtnCancel;
};
