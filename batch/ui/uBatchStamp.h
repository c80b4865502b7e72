#pragma once
// The watermark action window "批量添加水印": designs the watermark action on
// a sample picture with a preview and returns its action line.
#include "batch/uBatchCompose.h"
#include "core/uZyImageProc.h"
#include "platform/forms/TForm.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class TPositionGrid;
class TmhQuickIni;

class TfmBatchStamp : public TForm {
public:
    explicit TfmBatchStamp(QWidget *Parent = nullptr);

    // Settings of "Ovix2.ini" [BatchStamp] and the stamp list.
    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    void LoadSample(const QString &FileName);
    // The first showing: preview on, SrcW taken, the sample becomes its preview copy.
    void FirstShow();
    // The action line of the controls; empty with no stamp selected.
    QString ActionLine() const;

    void SelectStamp();
    void BtnSelStampClick();
    void EffectControlChanged();
    void RefreshPreview();

    TBitmap Sample;
    int SrcW = 0;
    bool Preview = false;
    QStringList StampList;
    TZyImageProc Proc;
    TBatchStampEngine Engine{Proc};

    QWidget *PanelImage = nullptr;
    QLabel *Image1 = nullptr;
    TPositionGrid *ImgPos = nullptr;
    QLabel *lblPos = nullptr;
    QSpinBox *SpinOffsetX = nullptr, *SpinOffsetY = nullptr;
    QComboBox *cbSizeType = nullptr;
    QComboBox *cbStampSel = nullptr;
    QPushButton *btnSelStamp = nullptr;
    QSlider *cbDoodleSize = nullptr;
    QLabel *lblDoodleSize = nullptr;
    QComboBox *cbMode = nullptr;
    QCheckBox *cbTransparency = nullptr, *cbRotate = nullptr, *cbTurnHV = nullptr, *cbShadow = nullptr;
    QSpinBox *SpinCalTransparency = nullptr, *SpinRotateDegree = nullptr, *SpinShadowX = nullptr,
             *SpinShadowY = nullptr;
    QComboBox *ComboTurnHV = nullptr;
    QPushButton *PanelShadowColor = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    TColor ShadowColor() const;
    void SetShadowColor(TColor Color);

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void TakeEngineSettings();
    void EnableValueControls();
    void FillStampList(int Selected);
    void UpdateSizeLabel();
    TColor FShadowColor = clBlack;
    QString FMaskName;
};

// The watermark action line designed on SampleFile; empty when cancelled.
QString ShowBatchStampDialog(const QString &SampleFile);
