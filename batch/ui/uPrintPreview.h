#pragma once
// The photo printing window "Ovix 打印": a list of pictures printed on the
// installed printer, several to a sheet when the print size allows, shown
// beforehand in the print preview. One page build serves the preview and the
// printout, so both place every picture in the same cell.
//
// Settings: "Ovix.ini" of the program folder, [PrintPreview].
// Main thread only.
#include "batch/uPrintLayout.h"
#include "platform/forms/TForm.h"

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolBar;
class TPrintPreview;

class TfmPrintPreview : public TForm {
    Q_OBJECT
public:
    explicit TfmPrintPreview(QWidget *Parent = nullptr);
    ~TfmPrintPreview() override;

    // ---- controls ----
    QGroupBox *GroupPicList = nullptr;
    QListWidget *ImgEnPicList = nullptr;
    QLabel *LabelImageSize = nullptr;
    QPushButton *BtnAdd = nullptr, *BtnDel = nullptr, *BtnUp = nullptr, *BtnDown = nullptr;
    QAction *NMoveUp = nullptr, *NMoveDown = nullptr;
    QComboBox *cbPrintSize = nullptr;
    QDoubleSpinBox *SpinPrintWidth = nullptr, *SpinPrintHeight = nullptr;
    QComboBox *cbFitSize = nullptr;
    QDoubleSpinBox *SpinSpaceTop = nullptr, *SpinSpaceBottom = nullptr, *SpinSpaceLeft = nullptr,
                   *SpinSpaceRight = nullptr;
    QCheckBox *cbSameSpaceSize = nullptr;
    QPushButton *Button1 = nullptr;
    QDoubleSpinBox *SpinSpacePic = nullptr;
    QRadioButton *rbPortrait = nullptr, *rbLandscape = nullptr;
    QPushButton *BtnPrintSetup = nullptr;
    QRadioButton *rbPrintAll = nullptr, *rbPrintCurrPage = nullptr, *rbPrintFromTo = nullptr;
    QLineEdit *EditPageFrom = nullptr, *EditPageTo = nullptr;
    QSpinBox *SpinPrintCopys = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *tBtnFirst = nullptr, *tBtnPrior = nullptr, *tBtnNext = nullptr, *tBtnLast = nullptr,
            *tBtnPrint = nullptr, *tBtnReturn = nullptr, *tBtnRefresh = nullptr;
    TPrintPreview *PrintPreview1 = nullptr;
    QLabel *PanelErrSizePrompt = nullptr;
    QLabel *StatusPanel[4] = {};
    QProgressBar *ProgressBar1 = nullptr;

    // ---- state ----
    bool PreviewCurrent = false;
    bool Busy = false;
    bool WindowShown = false;
    int PrevPrintSize = -1;
    bool PaperChanged = false;
    // Custom sizes in inches, entry k at index k - 1.
    std::vector<std::pair<double, double>> CustomSizes;
    // The pictures in list order (full paths).
    QStringList PictureFiles() const;
    // The add button's file choice (the program's picture open dialog),
    // starting in OpenFolder.
    std::function<QStringList()> ChooseFiles;
    QString OpenFolder;
    // The PDF file to print into when no printer is installed (a save
    // dialog proposing Proposed); empty when cancelled.
    std::function<QString(const QString &Proposed)> ChoosePdfFile;

    // ---- handlers ----
    // False when the file is already listed or gives no thumbnail.
    bool AddPicture(const QString &FileName);
    void UpdateCountCaption();
    void BtnAddClick();
    void BtnDelClick();
    // -1 up, 1 down.
    void MoveClick(int Direction);
    void ImgEnPicListChange();
    void PageButtonClick(int Tag);
    void PreviewChange();
    void cbPrintSizeChange();
    void RetitleCustomSizes();
    void CustomSizeChange(QDoubleSpinBox *Edit);
    void MarginChange(QDoubleSpinBox *Edit);
    void cbSameSpaceSizeClick();
    void Button1Click();
    void OrientationClick(bool Landscape);
    void BtnPrintSetupClick();
    bool ReadPaperFromPrinter();
    void tBtnPrintClick();
    void FormActivate();
    void Rebuild();

    // The page build. Preview: the preview records every page. Printer: the
    // pages From to To go to the printer. False after a layout error (shown
    // on the error panel); exceptions reach the caller.
    bool BuildPages(bool ToPrinter, int From = 1, int To = 1);

    void ReadSettings(const QString &IniFile);
    void WriteSettings(const QString &IniFile);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    void CreateControls();
    void ShowLayoutError(const QString &Text);
    void SetMarginsQuietly(double Top, double Bottom, double Left, double Right);
    void ShowSelectedSize();
    void BuildPreview();
    double PrintableOffsetCm(bool Horizontal) const;
    int SelectedIndex() const;
    void SelectIndex(int Index);
};

// The printing window while it is open, else nullptr.
extern TfmPrintPreview *fmPrintPreview;

// Opens the printing window on the listed pictures; with no printer installed
// the information box says so and nothing opens.
void ShowPrintPreviewDialog(const QStringList &Files);
