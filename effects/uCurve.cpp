#include "effects/uCurve.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uBSpline.h"
#include "effects/uEffBitmapLib.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/files/FileErrors.h"
#include "platform/rtl/SysUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char CurveTag[] = "OvixCurve";
constexpr TColor GridColour = 10461087;

QString CurveFilter()
{
    return QStringLiteral("Ovix曲线文件 (*.OvixCV);;所有文件 (*.*)");
}

// Curve colour of a channel: black, pure red, green, blue.
TColor ChannelColour(int Channel)
{
    switch (Channel) {
    case 1: return RGB(255, 0, 0);
    case 2: return RGB(0, 255, 0);
    case 3: return RGB(0, 0, 255);
    default: return clBlack;
    }
}

void NewBitmap(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
}

void SetPixel(TBitmap &B, int X, int Y, TColor C)
{
    uint8_t *P = B.ScanLine(Y) + X * 3;
    P[0] = uint8_t(GetBValue(C));
    P[1] = uint8_t(GetGValue(C));
    P[2] = uint8_t(GetRValue(C));
}

} // namespace

void SaveCurveFile(const QString &FileName, const TCurveFileData &Data)
{
    TMemoryStream Stream;
    WriteStreamString(Stream, CurveTag);
    WriteStreamInt(Stream, Data.Channel);
    WriteStreamInt(Stream, 1);
    WriteStreamInt(Stream, int32_t(Data.Points.size()));
    for (const QPoint &P : Data.Points) {
        WriteStreamInt(Stream, P.x());
        WriteStreamInt(Stream, P.y());
    }
    Stream.SaveToFile(FileName);
}

bool LoadCurveFile(const QString &FileName, TCurveFileData &Data)
{
    TMemoryStream Stream;
    LoadSmallFile(Stream, FileName, 1024 * 1024);
    if (ReadStreamString(Stream) != CurveTag)
        return false;
    TCurveFileData Read;
    Read.Channel = std::clamp(ReadStreamInt(Stream), 0, 3);
    ReadStreamInt(Stream);
    const int32_t N = ReadStreamInt(Stream);
    if (N < 0 || int64_t(N) * 8 > Stream.GetSize() - Stream.GetPosition())
        throw EReadError(QStringLiteral("Stream read error"));
    for (int32_t I = 0; I < N; ++I) {
        const int X = ReadStreamInt(Stream);
        const int Y = ReadStreamInt(Stream);
        Read.Points.emplace_back(std::clamp(X, 0, 255), std::clamp(Y, 0, 255));
    }
    Data = std::move(Read);
    return true;
}

TfmCurve::TfmCurve(TBitmap &Source)
    : TEffForm(QStringLiteral("fmCurve"), QStringLiteral("Ovix曲线调节"), 630, 381), FSource(Source)
{
    gbChannel = new QGroupBox(QStringLiteral("颜色通道 "), Body);
    gbChannel->setObjectName(QStringLiteral("gbChannel"));
    auto NewImage = [this](const char *Name, int W, int H) {
        auto *Image = new TZyImage(gbChannel);
        Image->setObjectName(QString::fromLatin1(Name));
        Image->setFixedSize(W, H);
        Image->Picture().Bitmap().SetPixelFormat(pf24bit);
        return Image;
    };
    ImageLeft = NewImage("ImageLeft", 18, 256);
    ImageDown = NewImage("ImageDown", 256, 18);
    ImageCurve = NewImage("ImageCurve", 256, 256);
    ImageCurve->setCursor(Qt::CrossCursor);
    cbSelColor = new QComboBox(gbChannel);
    cbSelColor->setObjectName(QStringLiteral("cbSelColor"));
    cbSelColor->addItems({QStringLiteral("全部颜色"), QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("蓝色")});
    NewPreviewPanel(320, 305);
    btnSave = NewButton(QStringLiteral("btnSave"), QStringLiteral("保存(&S)"));
    btnLoad = NewButton(QStringLiteral("btnLoad"), QStringLiteral("装入(&L)"));
    btnReset = NewButton(QStringLiteral("btnReset"), QStringLiteral("复位(&R)"));
    btnOK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"));
    btnCancel = NewButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    btnOK->setDefault(true);

    auto *Grid = new QGridLayout(gbChannel);
    Grid->addWidget(cbSelColor, 0, 1, Qt::AlignLeft);
    Grid->addWidget(ImageLeft, 1, 0);
    Grid->addWidget(ImageCurve, 1, 1);
    Grid->addWidget(ImageDown, 2, 1);
    Grid->setSpacing(2);
    auto *Buttons = new QHBoxLayout;
    for (QPushButton *B : {btnSave, btnLoad, btnReset})
        Buttons->addWidget(B);
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    auto *Left = new QVBoxLayout;
    Left->addWidget(gbChannel);
    Left->addStretch();
    auto *Top = new QHBoxLayout;
    Top->addLayout(Left);
    Top->addWidget(PanelAfter, 0, Qt::AlignTop);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Top);
    Layout->addLayout(Buttons);

    // The grid: white with dotted lines at the quarters and the diagonal.
    NewBitmap(FGrid, 256, 256);
    for (int Y = 0; Y < 256; ++Y)
        std::fill(FGrid.ScanLine(Y), FGrid.ScanLine(Y) + 256 * 3, uint8_t(255));
    for (int I = 0; I < 256; I += 2) {
        for (int L : {63, 127, 191}) {
            SetPixel(FGrid, L, I, GridColour);
            SetPixel(FGrid, I, L, GridColour);
        }
        SetPixel(FGrid, I, 255 - I, GridColour);
    }

    connect(cbSelColor, &QComboBox::currentIndexChanged, this, [this] { cbSelColorChange(false); });
    connect(btnReset, &QPushButton::clicked, this, [this] { cbSelColorChange(true); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            btnOKClick();
        } catch (...) {
            SetModalResult(mrCancel);
        }
    });
    connect(btnSave, &QPushButton::clicked, this, &TfmCurve::btnSaveClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfmCurve::btnLoadClick);
    ImageCurve->OnMouseDown = [this](TZyImage *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        if (Button == Qt::LeftButton)
            ImageCurveMouseDown(X, Y);
    };
    ImageCurve->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int Y) { ImageCurveMouseMove(X, Y); };
    ImageCurve->OnMouseUp = [this](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ImageCurveMouseUp();
    };
    ApplyEffSkin();
    FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
    cbSelColorChange(true);
}

int TfmCurve::Channel() const
{
    return cbSelColor->currentIndex();
}

void TfmCurve::cbSelColorChange(bool Reset)
{
    const int C = Channel();
    FCurveColour = ChannelColour(C);
    const int R = GetRValue(FCurveColour), G = GetGValue(FCurveColour), B = GetBValue(FCurveColour);
    const bool All = C == 0;
    // Input bar: the channel colour (black for all) to white; output bar: white to it.
    TBitmap &Down = ImageDown->Picture().Bitmap();
    NewBitmap(Down, 256, 18);
    DrawGradientBarH(Down, R, G, B, All ? 1 : (R ? 0 : 1), All ? 1 : (G ? 0 : 1), All ? 1 : (B ? 0 : 1), 18);
    TBitmap &Left = ImageLeft->Picture().Bitmap();
    NewBitmap(Left, 18, 256);
    DrawGradientBarV(Left, 255, 255, 255, All ? -1 : (R ? 0 : -1), All ? -1 : (G ? 0 : -1), All ? -1 : (B ? 0 : -1),
                     18);
    RepaintZyImage(*ImageDown);
    RepaintZyImage(*ImageLeft);
    if (Reset)
        FPoints.clear();
    Redraw();
}

void TfmCurve::Redraw()
{
    FGraph.Assign(FGrid);
    TCanvas &Canvas = FGraph.Canvas();
    const int N = int(FPoints.size());
    if (N < 3) {
        Canvas.Pen.Color = FCurveColour;
        Canvas.MoveTo(0, 255);
        Canvas.LineTo(255, 0);
        SetPixel(FGraph, 255, 0, FCurveColour);
    } else {
        TBSpline Spline;
        Spline.ShowPoints = true;
        Spline.SetInterpolated(true);
        Spline.SetFragments(112);
        Spline.Color = FCurveColour;
        for (int I = 0; I < N; ++I) {
            // 3k + 2 points: the second and the second-to-last twice; 3k: the second twice.
            const bool Twice = N > 4 && ((N % 3 == 2 && (I == 1 || I == N - 2)) || (N % 3 == 0 && I == 1));
            for (int K = 0; K < (Twice ? 2 : 1); ++K)
                Spline.AddPoint(float(FPoints[size_t(I)].x()), float(FPoints[size_t(I)].y()));
        }
        Spline.Draw(Canvas);
    }
    Canvas.FreeContext();
    ShowPreviewBitmap(*ImageCurve, FGraph);
    FPreview.Assign(FPreviewSource);
    MapThroughGraph(FPreview);
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
}

std::array<uint8_t, 256> TfmCurve::ToneTable()
{
    std::array<uint8_t, 256> T{};
    for (int I = 0; I < 256; ++I)
        T[size_t(I)] = uint8_t(I);
    FGraph.Canvas().FreeContext();
    if (FGraph.Width() != 256 || FGraph.Height() != 256)
        return T;
    const uint8_t B = uint8_t(GetBValue(FCurveColour)), G = uint8_t(GetGValue(FCurveColour)),
                  R = uint8_t(GetRValue(FCurveColour));
    for (int Y = 0; Y < 256; ++Y) {
        const uint8_t *Row = FGraph.ScanLine(Y);
        for (int X = 0; X < 256; ++X)
            if (Row[X * 3] == B && Row[X * 3 + 1] == G && Row[X * 3 + 2] == R)
                T[size_t(X)] = uint8_t(255 - Y);
    }
    return T;
}

void TfmCurve::MapThroughGraph(TBitmap &Bitmap)
{
    const auto T = ToneTable();
    uint8_t Same[256];
    for (int I = 0; I < 256; ++I)
        Same[I] = uint8_t(I);
    const int C = Channel();
    EffApplyTables(Bitmap, C == 0 || C == 1 ? T.data() : Same, C == 0 || C == 2 ? T.data() : Same,
                   C == 0 || C == 3 ? T.data() : Same);
}

int TfmCurve::AddOrMove(int X, int Y)
{
    int Index = -1;
    if (FPoints.size() < 3) {
        FPoints = {QPoint(0, 255), QPoint(X, Y), QPoint(255, 0)};
        Index = 1;
    } else {
        const int Last = int(FPoints.size()) - 1;
        const int Band = X / 32;
        for (int I = 0; I < Last; ++I) {
            if (!(FPoints[size_t(I)].x() < X && X <= FPoints[size_t(I) + 1].x()))
                continue;
            if (I != 0 && Band == FPoints[size_t(I)].x() / 32)
                Index = I;
            else if (I == 0 && Band == FPoints[1].x() / 32 && Last != 1)
                Index = 1;
            else if (Band == FPoints[size_t(I) + 1].x() / 32 && I + 1 != Last)
                Index = I + 1;
            if (Index >= 0) {
                FPoints[size_t(Index)] = QPoint(X, Y);
            } else {
                Index = I + 1;
                FPoints.insert(FPoints.begin() + Index, QPoint(X, Y));
            }
            break;
        }
        // A press in column 0 (or beyond the last point) finds no pair: the
        // fixed end points stay and nothing is dragged.
    }
    Redraw();
    return Index;
}

void TfmCurve::ImageCurveMouseDown(int X, int Y)
{
    FDragIndex = AddOrMove(X, Y);
}

void TfmCurve::ImageCurveMouseMove(int X, int Y)
{
    if (FDragIndex <= 0 || FDragIndex >= int(FPoints.size()) - 1)
        return;
    FPoints.erase(FPoints.begin() + FDragIndex);
    FDragIndex = AddOrMove(std::clamp(X, 0, 255), std::clamp(Y, 0, 255));
}

void TfmCurve::ImageCurveMouseUp()
{
    FDragIndex = -1;
}

void TfmCurve::btnOKClick()
{
    SendWaitText(FSource, "", QStringLiteral("正在进行曲线调整，请稍候..."));
    MapThroughGraph(FSource);
    SetModalResult(mrOk);
}

void TfmCurve::SaveToFile(const QString &FileName)
{
    TCurveFileData Data;
    Data.Channel = Channel();
    Data.Points = FPoints;
    SaveCurveFile(FileName, Data);
}

void TfmCurve::LoadFromFile(const QString &FileName)
{
    TCurveFileData Data;
    if (!LoadCurveFile(FileName, Data)) {
        ShowEffectMessage(QStringLiteral("选择文件不是合法的Ovix曲线数据文件！"));
        return;
    }
    {
        const QSignalBlocker Block(cbSelColor);
        cbSelColor->setCurrentIndex(Data.Channel);
    }
    FPoints = std::move(Data.Points);
    cbSelColorChange(false);
}

void TfmCurve::btnSaveClick()
{
    const QString Name = AskSettingsFile(QStringLiteral("保存Ovix曲线文件"), CurveFilter(), true, QStringLiteral(".OvixCV"));
    if (!Name.isEmpty())
        ShowingErrors([&] { SaveToFile(Name); });
}

void TfmCurve::btnLoadClick()
{
    const QString Name = AskSettingsFile(QStringLiteral("打开Ovix曲线文件"), CurveFilter(), false);
    if (!Name.isEmpty())
        ShowingErrors([&] { LoadFromFile(Name); });
}

bool ShowCurveDialog(TBitmap &Bitmap)
{
    try {
        TfmCurve Form(Bitmap);
        return Form.ShowModal() == mrOk;
    } catch (...) {
        return false;
    }
}
