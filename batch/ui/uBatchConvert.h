#pragma once
// The convert action window "批量转换格式": one output format of thirteen.
// Settings in "Ovix2.ini" [BatConvert]. Main thread only.
#include "platform/forms/TForm.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class TmhQuickIni;

class TfmBatchConvert : public TForm {
    Q_OBJECT
public:
    explicit TfmBatchConvert(QWidget *Parent = nullptr);

    QGroupBox *gbFileType = nullptr;
    QTreeWidget *lbFileType = nullptr;  // columns "格式", "描述"; row = convert Type
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    // "输出格式：BMP" .. "输出格式：EMF"; "" for no row.
    static QString GroupCaption(int Type);
    int SelectedType() const;
    void SelectType(int Type);
    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    // "PNG$#,t=2,Type=3"; empty without a valid row.
    QString ActionLine() const;
};

// The convert action line; empty when cancelled.
QString ShowBatchConvertDialog();
