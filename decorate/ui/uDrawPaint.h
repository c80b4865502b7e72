#pragma once
// The paint window "画笔": paints on a picture of the view window with the
// paint engine and 24 of its tools, remembers each tool's width, the colours,
// the airbrush and the fill style in "Ovix2.ini" [Paint].
#include "decorate/ui/vorDrawImage.h"
#include "platform/forms/TForm.h"

#include <QSize>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TBitmap;
class TmhQuickIni;

// The planned window for a screen: 0 x 0 at 0, 0 on screens up to 1000 pixels
// wide, else 920 x 640 (up to 1100) or 960 x 660, centred.
void GetPaintWindowBounds(const QSize &Screen, int &Width, int &Height, int &Left, int &Top);
// How much larger than planned the window should be for a picture that would
// shrink from PictureWidth to FittedWidth in it; false: keep the plan.
bool GetPaintZoom(const QSize &Screen, int PictureWidth, int FittedWidth, int WindowWidth, int WindowHeight,
                  double &Zoom, bool &Maximise);

// The paint window on a copy of Picture; on OK the painted picture is put
// back and the result is true. Any failure gives false and leaves Picture.
bool ShowPaintDialog(TBitmap &Picture);

class TfmDrawPaint : public TForm {
    Q_OBJECT
public:
    explicit TfmDrawPaint(QWidget *Parent = nullptr);
    ~TfmDrawPaint() override;

    // One tool: its button, engine tool, settings page (0 empty, 1 airbrush,
    // 2 fill style), width label (empty: none), default width (0: none) and
    // smallest width.
    struct TToolInfo {
        QToolButton *Button;
        TMyShape Shape;
        int Page;
        QString WidthLabel;
        int DefaultWidth;
        int MinWidth;
    };

    TvorDrawImage *Art = nullptr;
    QScrollArea *ScrollBox = nullptr;
    QWidget *ScrollContent = nullptr;

    QToolButton *btnfreehand = nullptr, *btnLine = nullptr, *btnRectangle = nullptr, *btnEllipse = nullptr,
                *btnairbrush = nullptr, *BtnRoundRect = nullptr, *BtnBezier = nullptr, *BtnEraser = nullptr,
                *BtnGetColor = nullptr, *BtnBrightnessBrush = nullptr, *BtnContrastBrush = nullptr,
                *BtnFishEyeBrush = nullptr, *BtnVMirror = nullptr, *BtnHMirror = nullptr, *BtnCMirror = nullptr,
                *Btn4Mirror = nullptr, *BtnTriangle = nullptr, *BtnSkewRect = nullptr, *BtnFluoroPaint = nullptr,
                *BtnSpiral = nullptr, *BtnStar = nullptr, *BtnSym = nullptr, *BtnRestore = nullptr,
                *BtnCopySeal = nullptr;
    QButtonGroup *ToolGroup = nullptr;

    QToolButton *PanelForeColor = nullptr;  // "画笔颜色"
    QToolButton *PanelBackColor = nullptr;  // "背景色"
    QPushButton *BtnSwapColor = nullptr;    // "交换画笔和背景色"

    QWidget *PanelWidth = nullptr;
    QLabel *LabelWidth = nullptr;
    QSpinBox *SpinWidth = nullptr;
    QStackedWidget *PageSettings = nullptr;
    QWidget *TabAirbrush = nullptr, *TabFill = nullptr, *TabEmpty = nullptr;
    QSpinBox *SpinIntensity = nullptr;  // "喷笔强度"
    QComboBox *ComboShape = nullptr;    // "喷笔形状"
    QGroupBox *GroupFill = nullptr;     // "类型"
    QRadioButton *RadioFill[3] = {};    // "空心", "实心有边", "实心无边"

    QPushButton *BtnZoomIn = nullptr, *BtnZoomOut = nullptr, *BtnBestFit = nullptr, *BtnActualSize = nullptr;
    QPushButton *BtnOriginal = nullptr, *BtnUndo = nullptr, *BtnRedo = nullptr, *BtnLast = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr, *BtnHiddenCancel = nullptr;

    double ZoomFactor = 1;
    bool MaximiseFlag = false;
    TColor ForeColor = clBlack;
    TColor BackColor = clWhite;

    const std::vector<TToolInfo> &Tools() const { return FTools; }
    const TToolInfo *ToolOf(const QToolButton *Button) const;
    QToolButton *PressedTool() const;
    int FillStyle() const;
    void SetFillStyle(int Index);

    // ---- handlers ----
    void ToolClick(QToolButton *Button);
    void SpinWidthChange();
    void ApplyWidth(bool KeepOnButton);
    void SetForeColor(TColor Colour);
    void SetBackColor(TColor Colour);
    void ForeColorClick();
    void BackColorClick();
    void SwapColorsClick();
    void ApplyFillStyle();
    void PickColourAt(Qt::KeyboardModifiers Shift, int X, int Y);
    void ZoomInClick();
    void ZoomOutClick();
    void BestFitClick();
    void ActualSizeClick();
    void ResizeArt(int Width, int Height);
    void UndoButtonClick(int Tag);

    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    // Sizes and places the laid-out window for a screen; sets MaximiseFlag
    // where it should open maximised.
    void SizeWindow(const QSize &Screen);
    // The screen the window is sized for when it is first shown (none: kept).
    QSize SizeScreen;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateControls();
    void UpdateColourPanels();
    void AttachPicker(bool Attach);
    void CentreArt();

    std::vector<TToolInfo> FTools;
    bool FFirstShow = true;
};

// "Ovix2.ini" of the program folder.
QString PaintIniFile();
