#pragma once
// TPrintPreview records printed pages and shows them one at a time on a
// drawn sheet of paper (TPaperPreview) with a border, a drop shadow and a
// dotted frame around the printer's printable area. A caller opens a document
// (BeginDoc), draws each page on PageCanvas, starts pages with NewPage and
// closes the document with EndDoc. Pages are kept as QPicture recordings in
// the coordinates of the sheet in pixels (PaperPixels). It drives no printer.
//
// Main thread only.
#include "platform/graphics/Graphics.h"
#include "platform/print/Printer.h"

#include <QFont>
#include <algorithm>
#include <QFrame>
#include <QPicture>
#include <QRect>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QScrollBar;

class TPaperPreview : public QWidget {
public:
    explicit TPaperPreview(QWidget *Parent = nullptr);

    TColor PaperColor() const { return FPaperColor; }
    void SetPaperColor(TColor Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    int BorderSize() const { return FBorderSize; }
    void SetBorderSize(int Value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor Value);
    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int Value);

    // The sheet is the control less twice the border and once the shadow.
    int PaperWidth() const { return width() - 2 * FBorderSize - FShadowSize; }
    int PaperHeight() const { return height() - 2 * FBorderSize - FShadowSize; }
    void SetPaperSize(int Width, int Height);
    QRect PageRect() const;
    // The dotted printable-area frame on the control; empty without a printer
    // or with no horizontal printing offset.
    QRect PrintableFrame() const;

    std::function<void(TPaperPreview *Sender)> OnResize;
    std::function<void(TPaperPreview *Sender, QPainter &Canvas, const QRect &PageRect)> OnPaint;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    TColor FPaperColor = clWhite;
    TColor FBorderColor = clBlack;
    int FBorderSize = 1;
    TColor FShadowColor = clBtnShadow;
    int FShadowSize = 3;
};

enum TZoomState { zsZoomOther, zsZoomToWidth, zsZoomToHeight, zsZoomToFit };
enum TUnits { mmPixel, mmLoMetric, mmHiMetric, mmLoEnglish, mmHiEnglish, mmTWIPS };

// Value from one unit to another at Resolution pixels per inch (MulDiv steps).
int ConvertUnits(int Value, int Resolution, TUnits From, TUnits To);

// One piece of the page painter: SourceRect of the page bitmap stretched into
// DestRect of the sheet.
struct TPaperStrip {
    QRect SourceRect;
    QRect DestRect;
};
// A bitmap of Bitmap's size drawn into Sheet: one piece up to 2,000,000
// pixels, else Trunc(area / 2,000,000) + 1 vertical strips.
std::vector<TPaperStrip> PaperStrips(const QSize &Bitmap, const QRect &Sheet);

class TPrintPreview : public QFrame {
public:
    explicit TPrintPreview(QWidget *Parent = nullptr);
    ~TPrintPreview() override;

    QString PrintJobTitle;

    int Resulotion() const { return FResolution; }
    void SetResulotion(int Value);
    bool UsePrinterRes() const { return FUsePrinterRes; }
    void SetUsePrinterRes(bool Value);
    TZoomState ZoomState() const { return FZoomState; }
    void SetZoomState(TZoomState Value);
    int Zoom() const { return FZoom; }
    void SetZoom(int Value);
    // Margins in Units; a value below the minimum margin is raised to it.
    int MarginLeft() const { return FMargins[0]; }
    int MarginTop() const { return FMargins[1]; }
    int MarginRight() const { return FMargins[2]; }
    int MarginBottom() const { return FMargins[3]; }
    void SetMarginLeft(int Value) { FMargins[0] = std::max(Value, FMinMargin); }
    void SetMarginTop(int Value) { FMargins[1] = std::max(Value, FMinMargin); }
    void SetMarginRight(int Value) { FMargins[2] = std::max(Value, FMinMargin); }
    void SetMarginBottom(int Value) { FMargins[3] = std::max(Value, FMinMargin); }
    int MinMargin() const { return FMinMargin; }
    int PaperWidth() const { return FPaperWidth; }
    int PaperHeight() const { return FPaperHeight; }
    void SetPaperWidth(int Value);
    void SetPaperHeight(int Value);
    TPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPrinterOrientation Value);
    TUnits Units() const { return FUnits; }
    void SetUnits(TUnits Value);

    std::function<void()> OnBeginDoc, OnEndDoc, OnNewPage, OnChange;

    void BeginDoc();
    void NewPage();
    void EndDoc();
    void ClearPages();
    // The page painter while recording, else the printer's painter (nullptr
    // when the printer is not printing).
    QPainter *PageCanvas();
    bool Recording() const { return FRecording; }
    int PageCount() const { return int(FPages.size()); }
    int CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(int Value);
    const QPicture *Page(int Index) const;

    // The sheet in pixels at the resolution in use (the recording coordinates).
    QSize PaperPixels() const { return FPaperPixels; }
    int ResolutionX() const { return FResX; }
    int ResolutionY() const { return FResY; }

    TPaperPreview *Paper() const { return FPaper; }
    QWidget *InnerPanel() const { return FInner; }
    QScrollBar *HorzScrollBar() const { return FHorz; }
    QScrollBar *VertScrollBar() const { return FVert; }

    // Resolutions and sheet pixels; the sheet's place in the view.
    void UpdateResolution();
    void UpdateLayout();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void PaintPage(TPaperPreview *Sender, QPainter &Canvas, const QRect &PageRect);
    void OpenPageCanvas();
    // Closes the page being recorded into the page list.
    void ClosePageCanvas();
    void ShowFirstPage();
    void ScrollTo();

    int FResolution = 96;
    bool FUsePrinterRes = false;
    TZoomState FZoomState = zsZoomToFit;
    int FZoom = 100;
    int FMargins[4] = {70, 70, 70, 70};
    int FMinMargin = 60;
    int FPaperWidth = 2100;
    int FPaperHeight = 2970;
    TPrinterOrientation FOrientation = poPortrait;
    TUnits FUnits = mmLoMetric;

    int FResX = 96, FResY = 96;
    QSize FPaperPixels;
    std::vector<std::unique_ptr<QPicture>> FPages;
    std::unique_ptr<QPicture> FRecordingPage;
    std::unique_ptr<QPainter> FPagePainter;
    bool FRecording = false;
    bool FDestroying = false;
    bool FLayingOut = false;
    int FCurrentPage = 0;

    QScrollBar *FVert = nullptr;
    QScrollBar *FHorz = nullptr;
    QWidget *FInner = nullptr;
    TPaperPreview *FPaper = nullptr;
};
