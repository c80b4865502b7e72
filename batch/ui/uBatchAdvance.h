#pragma once
// The output settings window of batch runs: resampling, save quality, JPEG
// for everything, EXIF, and what to do with existing files. Main thread only.
#include "batch/uBatchInfo.h"
#include "platform/forms/TForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

class TfmBatchAdvance : public TForm {
    Q_OBJECT
public:
    explicit TfmBatchAdvance(QWidget *Parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;  // "图像质量"
    QComboBox *cbbCompressFunc = nullptr;
    QSlider *SlideSaveQuality = nullptr;
    QLabel *lblSaveQuality = nullptr;
    QGroupBox *GroupBox2 = nullptr;  // "文件选项"
    QCheckBox *cbSaveExif = nullptr;
    QCheckBox *cbSaveToJpeg = nullptr;
    QGroupBox *rgOverSave = nullptr; // "文件重名时保存"
    QRadioButton *rbOverSave0 = nullptr;
    QRadioButton *rbOverSave1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The level names 0 "差" .. 5 "最佳".
    static QString QualityName(int Level);
    // The record's five values into the controls.
    void SetInfo(const TBatchInfo &Info);
    // The controls' five values into the record.
    void GetInfo(TBatchInfo &Info) const;
    void SlideSaveQualityChange();
};

// True, with the five values copied back, when the window closed with OK.
bool ShowBatchAdvanceDialog(TBatchInfo &Info);
