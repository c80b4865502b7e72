#pragma once
// The program's one dialog for saving a picture. Page 0 offers the ways to
// save an edited picture (overwrite, copy, another name, don't save, cancel);
// page 1 is a small file browser for a name: folder box, a file list of the
// chosen format, name, format, quality, keep-EXIF, preview and size estimate.
// The caller saves the picture itself.
//
// Settings: "OvixSetup.ini" of the program folder, [SavePrompt] Path, VType, w, h;
// Saving and SavingStamp hold the name chosen last until the next dialog
// finds it written (then Path is its folder) or not.
#include "platform/forms/TForm.h"
#include "platform/rtl/AnsiString.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class TBitmap;
class TFrameImageView;
class TVirtualExplorerListviewEx;
class TCustomVirtualExplorerListviewEx;
struct TExplorerNode;
struct TNamespace;

// The standard save filter: 13 caption and mask pairs separated by "|".
extern const QString SavePictureFilter;

// Results of ShowSavePictureDialog.
enum : int { spSaveAs = 1, spCancel = 2, spSaveCopy = 4, spOverwrite = 6, spDontSave = 7 };

// The main window's notification hook: a dialog's list is made, and the main
// window lends it its list's cache folder and colour. The main window sets it
// while it exists; unset, the list keeps its own.
void SetSaveDialogListHook(std::function<void(TVirtualExplorerListviewEx &DialogList)> Hook);

class TfmSavePrompt : public TForm {
    Q_OBJECT
public:
    explicit TfmSavePrompt(QWidget *Parent = nullptr);
    ~TfmSavePrompt() override;

    // Title line.
    QWidget *bsSkinPanel1;
    QLabel *PngView, *bsTitle;
    QStackedWidget *bsSkinNotebook1;
    // Page 0.
    QPushButton *bsBtnSave, *bsBtnSaveBak, *bsBtnSaveAs, *bsBtnNotSave, *bsBtnCancelSave;
    QLabel *bsLblSave, *bsLblSaveBak, *bsLblSaveAs, *bsLblNotSave, *bsLblCancelSave;
    // Page 1.
    QComboBox *VETComboBox;
    QToolButton *BtnUp, *BtnNewFolder, *bsSkinMenuSpeedButton1;
    QMenu *bsSkinPopupMenu1;
    TVirtualExplorerListviewEx *MyFileLB;
    QGroupBox *bsGbView;
    TFrameImageView *FrameImageView1 = nullptr;
    QWidget *PanelEstimate;
    QPushButton *bsSkinButton6;
    QLabel *bsLblSize;
    QLineEdit *bsFileName;
    QComboBox *bsFilter;
    QSlider *bsSliderQuality;
    QLabel *bslblQuality;
    QCheckBox *rbSaveExif;
    QPushButton *bsBtnOK, *bsBtnCancel;

    // Steps of ShowSavePictureDialog before the dialog runs: filter, mode,
    // preselected format, title, settings, page and caption.
    void Setup(const TBitmap *Graphic, const QString &Caption, const QString &Title, const QString &Filter,
               const QString &CurrentFile, bool AskSave, bool OfferDontSave, int Mode);
    // The steps after it: the result for the modal result, FileName, Quality
    // and KeepExif; writes the settings.
    int Finish(int ModalResult, QString &FileName, int &Quality, bool &KeepExif);

    // Handlers.
    void FormCreate();
    void bsSkinPageControl1Resize();
    void bsBtnSaveAsClick();
    void bsSkinPopupMenu1Popup();
    void N1Click(int Style);
    void bsFilterChange();
    void bsSliderQualityChanged();
    void bsBtnOKClick();
    void bsSkinFileListView1DblClick();
    void bsSkinButton6Click();
    void BtnUpClick();
    void BtnNewFolderClick();
    void MyFileLBChange(TExplorerNode *Node);
    void MyFileLBEnumFolder(const TNamespace &NS, bool &Allow);
    void MyFileLBShellExecute(TExplorerNode *Node, bool &Allow);
    void MyFileLBEditing(TExplorerNode *Node, bool &Allow);
    void MyFileLBEdited();

    // State.
    bool StandardFilter() const { return FMasks.size() > 10; }
    // The extension files of the chosen format get (with its dot).
    QString ChosenExtension() const;
    QString FolderPath() const;
    // Why the typed name's picture type cannot be saved from this dialog;
    // empty when it can or the name types no picture.
    QString TypedTypeRefusal(const QString &FileName) const;
    // The typed name as a full path: a typed full path as it is, else in FolderPath.
    QString TypedTarget() const;
    // The file the dialog saves to: the typed target named by the chosen format.
    QString FinalTarget() const;
    // The standard filter's item whose format the name's extension belongs to; -1 when none.
    int FormatOfName(const QString &FileName) const;
    bool Page1Shown() const;
    QString RememberedFolder() const { return FRememberedFolder; }
    QString PreviewedFile() const { return FPreviewed; }

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    QWidget *BuildPage0();
    QWidget *BuildPage1();
    void SetFilterText(const QString &Filter);
    void ApplyMode(int Mode);
    void PreselectFormat();
    void LoadSettings(int Mode);
    // Saved: the accepted file name, empty when nothing was chosen.
    void SaveSettings(const QString &Saved);
    void PreparePage1();
    void SetChangeEventsAttached(bool Value);

    QString FCurrentFile;
    const TBitmap *FGraphic = nullptr;
    QString FRememberedFolder;
    QString FPreviewed;
    QStringList FMasks;
    bool FOfferDontSave = false;
    bool FEventsAttached = false;
};

// Shows the dialog modally; see the results above. FileName and Quality are
// set when the dialog was accepted on page 1; KeepExif is the program setting,
// or the check box when accepted on page 1.
int ShowSavePictureDialog(const TBitmap *Graphic, const QString &Caption, const QString &Title,
                          const QString &Filter, const QString &CurrentFile, bool AskSave, bool OfferDontSave,
                          int Mode, QString &FileName, int &Quality, bool &KeepExif);

// Where the program's other save dialogs open: the folder the last save went
// into, else the user's pictures folder, else home.
QString SaveStartFolder();
// A save into SavedFile went: its folder is where save dialogs open next.
void RememberSaveFolder(const QString &SavedFile);

// "约 %.2f KB" from 1024 bytes on, else "约 %d 字节".
QString EstimatedSizeText(int64_t Size);
