#pragma once
// The processing-previews dialog: the picture as it is and as the chosen
// settings would make it, one page of settings per operation, and OK, Cancel,
// Reset and "Lock preview". Pages run the engine's workers on a copy of the
// request's picture; on OK every page whose settings differ from their
// defaults is applied in page order and the result handed back.
//
// Pages built here: "Contrast", "HSV", "HSL", "RGB", "User filter",
// "Equalization", "Bump map", "Lens", "Wave", "Morph filters", "Rotate",
// "Gamma Correction", "Sharpen". The "FFT" page is not shown: this build has
// no frequency-domain operation. Pages open with the values the component's
// TIPDialogParams hold and write them back on OK.
//
// Main thread only.
#include "platform/forms/TForm.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/convolution.h"
#include "processing/imageproc/pixkitproc_geometry.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class TIPDialogParams;
class QLabel;
class QPushButton;
class QTabWidget;

class TPxPreviewsForm : public TForm {
public:
    // Request must outlive the form; its Result, Caption and LockPreview are
    // written by btnOKClick.
    explicit TPxPreviewsForm(TPxPreviewsRequest &Request, QWidget *Owner = nullptr);

    QLabel *imgOriginal = nullptr;
    QLabel *imgPreview = nullptr;
    QTabWidget *pcPages = nullptr;
    QCheckBox *chkLockPreview = nullptr;
    QPushButton *btnReset = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    // "User filter": the built-in filters, and filter files.
    QComboBox *cbFilters = nullptr;
    QPushButton *btnLoadFilter = nullptr;
    QPushButton *btnSaveFilter = nullptr;

    // Captions of the pages shown, in order.
    QStringList PageCaptions() const;
    // The value fields of a page, in their order (nullptr-free).
    std::vector<QDoubleSpinBox *> PageFields(const QString &Caption) const;

    // Recomputes the preview of every changed page unless the preview is locked.
    void ParamsChange();
    void btnResetClick();
    void btnOKClick();
    void btnCancelClick();
    // The filter of the "User filter" fields; the fields take a filter.
    TPxConvolutionFilter UserFilter() const;
    void SetUserFilter(const TPxConvolutionFilter &Filter);
    // Reads or writes a filter file; false (with a message box unless Quiet)
    // when it cannot.
    bool LoadFilterFile(const QString &FileName, bool Quiet = false);
    bool SaveFilterFile(const QString &FileName, bool Quiet = false);
    const TPxBitmap &PreviewBitmap() const { return FPreview; }

private:
    using TValues = std::vector<double>;
    struct TPage {
        QString Caption;
        std::vector<QDoubleSpinBox *> Fields;
        TValues Defaults;
        std::function<void(TPxBitmap &, const TValues &)> Apply;
        std::function<void(TIPDialogParams &, const TValues &)> Store;
        // The name of the applied step; the caption when not set.
        std::function<QString(const TValues &)> StepName;
        QWidget *Widget = nullptr;
    };
    struct TPageState {
        std::function<TValues(const TIPDialogParams &)> Load = {};
        std::function<void(TIPDialogParams &, const TValues &)> Store = {};
        std::function<QString(const TValues &)> StepName = {};
    };

    TPage *AddPage(int Bit, const QString &Caption, const std::vector<std::pair<QString, QDoubleSpinBox *>> &Fields,
                   std::function<void(TPxBitmap &, const TValues &)> Apply, const TPageState &State);
    void AddUserFilterPage();
    TPage *FindPage(const QString &Caption);
    static QDoubleSpinBox *Field(double Low, double High, double Default, int Decimals = 0);
    // Applies every changed page to a copy of the input; Names gets their captions.
    void Render(TPxBitmap &Out, QStringList *Names) const;
    void ShowBitmap(QLabel *Label, const TPxBitmap &Bitmap);

    TPxPreviewsRequest &FRequest;
    std::deque<TPage> FPages;
    TPxBitmap FPreview;
};

// Shows the dialog for a request modally (the runner DoPreviews uses).
bool PxRunPreviewsDialog(TPxPreviewsRequest &Request);
// Makes PxRunPreviewsDialog the runner of every component (image views do
// when they make their component).
void PxInstallPreviewsDialog();
