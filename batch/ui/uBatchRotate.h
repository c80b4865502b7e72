#pragma once
// The rotation window "批量旋转" and its other pages: the JPEG size limit
// (page 1) and white balance (page 3). It shows exactly one page. Settings
// in "Ovix2.ini" [BatRotate] and [BatCombine]. Main thread only.
#include "platform/forms/TForm.h"
#include "platform/graphics/Graphics.h"

#include <QList>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TmhQuickIni;

class TfmBatchRotate : public TForm {
    Q_OBJECT
public:
    // Page 0 rotation, 1 size limit, 3 white balance.
    explicit TfmBatchRotate(int Page = 0, QWidget *Parent = nullptr);

    QStackedWidget *PageControl = nullptr;
    QGroupBox *rgType = nullptr;  // "旋转方式"
    QList<QRadioButton *> TypeItems;
    QCheckBox *cbLossless = nullptr;
    QSpinBox *SpinLimitSize = nullptr, *SpinLimitQuality = nullptr;
    QRadioButton *rbWB1 = nullptr, *rbWB2 = nullptr, *rbWB3 = nullptr;
    QPushButton *PanelWBSel = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;
    QString SampleFile;

    int Page() const { return FPage; }
    int RotateType() const;
    void SetRotateType(int Type);
    // Combined schemes: no lossless box, the type group 22 pixels taller.
    void RemoveLossless();
    TColor WBColor() const { return FWBColor; }
    void SetWBColor(TColor Color);
    int WBMode() const;
    void WBChange();
    // "选取": the reference colour from the effect library's picker.
    void PanelWBSelClick();

    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    QString ActionLine() const;

private:
    int FPage = 0;
    TColor FWBColor = 0x001E8CB4;
};

// The rotation action line; empty when cancelled. RotateOnly for combined schemes.
QString ShowBatchRotateDialog(bool RotateOnly);
// The page's action line (1 size limit, 3 white balance); empty when cancelled.
QString ShowBatchPageDialog(int Page, const QString &SampleFile, const QString &Caption);
