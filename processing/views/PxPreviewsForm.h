#pragma once
// The processing-previews dialog: the picture as it is and as the chosen
// settings would make it, one page of settings per operation, and OK, Cancel,
// Reset and "Lock preview". Pages run the engine's workers on a copy of the
// request's picture; on OK every page whose settings differ from their
// defaults is applied in page order and the result handed back.
//
// Pages built here: "Contrast", "HSV", "HSL", "RGB", "Equalization",
// "Rotate". Pages of operations this build does not have ("User filter",
// "Bump map", "Lens", "Wave", "Morph filters", "FFT", "Gamma Correction",
// "Sharpen") are not shown.
//
// Main thread only.
#include "platform/forms/TForm.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/pixkitproc_geometry.h"

#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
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

    // Captions of the pages shown, in order.
    QStringList PageCaptions() const;
    // The value fields of a page, in their order (nullptr-free).
    std::vector<QDoubleSpinBox *> PageFields(const QString &Caption) const;

    // Recomputes the preview of every changed page unless the preview is locked.
    void ParamsChange();
    void btnResetClick();
    void btnOKClick();
    void btnCancelClick();
    const TPxBitmap &PreviewBitmap() const { return FPreview; }

private:
    struct TPage {
        QString Caption;
        std::vector<QDoubleSpinBox *> Fields;
        std::vector<double> Defaults;
        std::function<void(TPxBitmap &, const std::vector<double> &)> Apply;
    };

    void AddPage(int Bit, const QString &Caption, const std::vector<std::pair<QString, QDoubleSpinBox *>> &Fields,
                 std::function<void(TPxBitmap &, const std::vector<double> &)> Apply);
    static QDoubleSpinBox *Field(double Low, double High, double Default, int Decimals = 0);
    // Applies every changed page to a copy of the input; Names gets their captions.
    void Render(TPxBitmap &Out, QStringList *Names) const;
    void ShowBitmap(QLabel *Label, const TPxBitmap &Bitmap);

    TPxPreviewsRequest &FRequest;
    std::vector<TPage> FPages;
    TPxBitmap FPreview;
};

// Shows the dialog for a request modally (the runner DoPreviews uses).
bool PxRunPreviewsDialog(TPxPreviewsRequest &Request);
// Makes PxRunPreviewsDialog the runner of every component (image views do
// when they make their component).
void PxInstallPreviewsDialog();
