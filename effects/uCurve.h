#pragma once
// The curves dialog: the tone curve of all channels or of one, bent by
// points on a 256 x 256 graph (x the input level, y = 255 - the output level)
// and drawn as an interpolating B-spline; the tone table is read back from
// the drawn pixels. Curve files (".OvixCV") keep the channel and the points.
#include "effects/uEffForm.h"

#include <QPoint>
#include <array>
#include <vector>

class QComboBox;
class QGroupBox;

// A curve file's content.
struct TCurveFileData {
    int Channel = 0;
    std::vector<QPoint> Points;
};
// Writes the record: "OvixCurve" as a counted text, the channel, 1, the
// point count and the pairs (32-bit little-endian). Raises on a write failure.
void SaveCurveFile(const QString &FileName, const TCurveFileData &Data);
// False when the tag is not "OvixCurve"; raises EReadError on a short file.
bool LoadCurveFile(const QString &FileName, TCurveFileData &Data);

class TfmCurve : public TEffForm {
    Q_OBJECT
public:
    explicit TfmCurve(TBitmap &Source);

    // The channel list and the reset button: bars and curve colour for the
    // channel; the button also empties the points. Then Redraw.
    void cbSelColorChange(bool Reset);
    // The graph from the points, then the preview mapped through it.
    void Redraw();
    // A press on the graph: moves a near point or adds one; the index of the
    // point, -1 when the press finds none (the end points never move).
    int AddOrMove(int X, int Y);
    void ImageCurveMouseDown(int X, int Y);
    void ImageCurveMouseMove(int X, int Y);
    void ImageCurveMouseUp();
    // The level each input level maps to, read from the drawn graph.
    std::array<uint8_t, 256> ToneTable();
    void btnOKClick();
    void btnSaveClick();
    void btnLoadClick();
    // The file halves of save and load (the buttons add the file dialogs).
    void SaveToFile(const QString &FileName);
    void LoadFromFile(const QString &FileName);

    int Channel() const;
    const std::vector<QPoint> &Points() const { return FPoints; }
    TBitmap &Graph() { return FGraph; }

    QGroupBox *gbChannel;
    TZyImage *ImageLeft, *ImageDown, *ImageCurve;
    QComboBox *cbSelColor;
    QPushButton *btnSave, *btnLoad, *btnReset, *btnOK, *btnCancel;

private:
    // Maps Bitmap through the graph's table (all channels or the chosen one).
    void MapThroughGraph(TBitmap &Bitmap);

    TBitmap &FSource;
    TBitmap FPreviewSource;
    TBitmap FPreview;
    TBitmap FGrid;
    TBitmap FGraph;
    std::vector<QPoint> FPoints;
    TColor FCurveColour = clBlack;
    int FDragIndex = -1;
};

// True when the curve was applied to Bitmap.
bool ShowCurveDialog(TBitmap &Bitmap);
