#pragma once
// The text action window "批量添加文字": designs the text action on a sample
// picture with a preview and returns its action line.
#include "batch/uBatchAction.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TPositionGrid;
class TmhQuickIni;

class TfmBatchWord : public TForm {
public:
    explicit TfmBatchWord(QWidget *Parent = nullptr);

    // "Ovix2.ini" [BatchWord]; the first unreadable value keeps the defaults from there on.
    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    void LoadSample(const QString &FileName);
    void FirstShow();
    // The text action of the controls.
    TTextAction Action() const;
    QString ActionLine() const;
    void RefreshPreview();
    void BtnInsertClick();

    TBitmap Sample;
    QString SampleFile;
    int SrcW = 0;
    bool Preview = false;
    QStringList FontList;

    QWidget *PanelImage = nullptr;
    QLabel *Image1 = nullptr;
    TPositionGrid *ImgPos = nullptr;
    QLabel *lblPos = nullptr;
    QSpinBox *SpinOffsetX = nullptr, *SpinOffsetY = nullptr;
    QComboBox *cbSizeType = nullptr;
    QPlainTextEdit *MemoTemplate = nullptr;
    QPushButton *btnInsert = nullptr;
    QComboBox *cbFontName = nullptr, *cbFontSize = nullptr;
    QPushButton *PanelFontColor = nullptr, *PanelShadowColor = nullptr;
    QToolButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr, *btnStrikeOut = nullptr;
    QToolButton *btnAlign[5] = {};
    QCheckBox *cbSmooth = nullptr, *cbTransparency = nullptr, *cbRotate = nullptr, *cbCenterBlank = nullptr,
              *cbShadow = nullptr;
    QSpinBox *SpinCalTransparency = nullptr, *SpinRotateDegree = nullptr, *SpinShadowOfsX = nullptr,
             *SpinShadowOfsY = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    TColor FontColor = clBlue;
    TColor ShadowColor = clBlack;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void SetColor(QPushButton *Panel, TColor Color);
    int DefaultFontIndex() const;
};

// The text action line designed on SampleFile; empty when cancelled.
QString ShowBatchWordDialog(const QString &SampleFile);
