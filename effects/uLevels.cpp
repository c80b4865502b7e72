#include "effects/uLevels.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffBitmapLib.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/files/FileErrors.h"
#include "platform/rtl/SysUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char LevelsTag[] = "OvixLevels";
constexpr int TrackMargin = 5; // the level v sits at x = v + 5 of a track area

QString LevelsFilter()
{
    return QStringLiteral("Ovix色阶文件 (*.OvixLV);;所有文件 (*.*)");
}

void NewBitmap(TBitmap &B, int W, int H, uint8_t Fill)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        std::fill(B.ScanLine(Y), B.ScanLine(Y) + W * 3, Fill);
}

// A handle: an upward triangle 11 x 9 in Fill, outlined in dark grey.
TZyImage *NewHandle(QWidget *Track, const char *Name, TColor Fill)
{
    auto *Handle = new TZyImage(Track);
    Handle->setObjectName(QString::fromLatin1(Name));
    Handle->setFixedSize(11, 9);
    Handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    TBitmap &B = Handle->Picture().Bitmap();
    NewBitmap(B, 11, 9, 0);
    TCanvas &C = B.Canvas();
    C.Brush.Color = 15458785;
    C.FillRect(QRect(0, 0, 11, 9));
    C.Brush.Color = Fill;
    C.Pen.Color = 4210752;
    C.Polygon({QPoint(5, 0), QPoint(10, 8), QPoint(0, 8)});
    C.FreeContext();
    return Handle;
}

// A track area 266 x 14: the 255-pixel line along its top.
TZyImage *NewTrackArea(QWidget *Parent, const char *Name)
{
    auto *Area = new TZyImage(Parent);
    Area->setObjectName(QString::fromLatin1(Name));
    Area->setFixedSize(256 + 2 * TrackMargin, 14);
    TBitmap &B = Area->Picture().Bitmap();
    NewBitmap(B, Area->width(), 14, 0);
    TCanvas &C = B.Canvas();
    C.Brush.Color = 15458785;
    C.FillRect(QRect(0, 0, Area->width(), 14));
    C.Pen.Color = 8421504;
    C.MoveTo(TrackMargin, 1);
    C.LineTo(TrackMargin + 256, 1);
    C.FreeContext();
    return Area;
}

int LevelOf(const QLineEdit *Edit, int Default)
{
    bool Ok = false;
    const int V = Edit->text().toInt(&Ok);
    return std::clamp(Ok ? V : Default, 0, 255);
}

} // namespace

void ApplyChannelLevels(TBitmap &Bitmap, const TLevels &L, int Channel)
{
    // The other channels keep the identity levels.
    auto Colour = [Channel](int V, int Other) {
        return PackRGB(Channel == 0 || Channel == 1 ? V : Other, Channel == 0 || Channel == 2 ? V : Other,
                       Channel == 0 || Channel == 3 ? V : Other);
    };
    AdjustLevelsRGB(Bitmap, Colour(L.InBlack, 0), Colour(L.InGrey, 127), Colour(L.InWhite, 255),
                    Colour(L.OutBlack, 0), Colour(L.OutWhite, 255));
}

TfmLevels::TfmLevels(TBitmap &Source)
    : TEffForm(QStringLiteral("fmLevels"), QStringLiteral("Ovix 色阶"), 630, 362), FSource(Source)
{
    gbChannel = new QGroupBox(QStringLiteral("颜色通道  "), Body);
    gbChannel->setObjectName(QStringLiteral("gbChannel"));
    cbSelColor = new QComboBox(gbChannel);
    cbSelColor->setObjectName(QStringLiteral("cbSelColor"));
    cbSelColor->addItems({QStringLiteral("全部颜色"), QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("蓝色")});
    ImageCurve = new TZyImage(gbChannel);
    ImageCurve->setObjectName(QStringLiteral("ImageCurve"));
    ImageCurve->setFixedSize(256, 110);
    ImageDown = new TZyImage(gbChannel);
    ImageDown->setObjectName(QStringLiteral("ImageDown"));
    ImageDown->setFixedSize(256, 18);
    auto NewEdit = [this](const char *Name, const char *Text) {
        auto *Edit = new QLineEdit(QString::fromLatin1(Text), gbChannel);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit));
        Edit->setFixedWidth(44);
        return Edit;
    };
    EditInput0 = NewEdit("EditInput0", "0");
    EditInput1 = NewEdit("EditInput1", "127");
    EditInput2 = NewEdit("EditInput2", "255");
    EditOutput0 = NewEdit("EditOutput0", "0");
    EditOutput1 = NewEdit("EditOutput1", "255");
    Image6 = NewTrackArea(gbChannel, "Image6");
    Image7 = NewTrackArea(gbChannel, "Image7");
    Image1 = NewHandle(Image6, "Image1", clBlack);
    Image2 = NewHandle(Image6, "Image2", RGB(128, 128, 128));
    Image3 = NewHandle(Image6, "Image3", clWhite);
    Image4 = NewHandle(Image7, "Image4", clBlack);
    Image5 = NewHandle(Image7, "Image5", clWhite);
    NewPreviewPanel(320, 298);
    btnReset = NewButton(QStringLiteral("btnReset"), QStringLiteral("复位(&R)"));
    btnSave = NewButton(QStringLiteral("btnSave"), QStringLiteral("保存(&S)"));
    btnLoad = NewButton(QStringLiteral("btnLoad"), QStringLiteral("装入(&L)"));
    btnAuto = NewButton(QStringLiteral("btnAuto"), QStringLiteral("自动色阶"));
    btnOK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"));
    btnCancel = NewButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    btnOK->setDefault(true);

    auto *Group = new QVBoxLayout(gbChannel);
    Group->setSpacing(3);
    Group->addWidget(cbSelColor, 0, Qt::AlignLeft);
    Group->addWidget(ImageCurve, 0, Qt::AlignHCenter);
    Group->addWidget(Image6, 0, Qt::AlignHCenter);
    Group->addWidget(ImageDown, 0, Qt::AlignHCenter);
    auto *Inputs = new QHBoxLayout;
    Inputs->addWidget(new QLabel(QStringLiteral("输入色阶："), gbChannel));
    for (QLineEdit *E : {EditInput0, EditInput1, EditInput2})
        Inputs->addWidget(E);
    Inputs->addStretch();
    Group->addLayout(Inputs);
    Group->addWidget(Image7, 0, Qt::AlignHCenter);
    auto *Outputs = new QHBoxLayout;
    Outputs->addWidget(new QLabel(QStringLiteral("输出色阶："), gbChannel));
    for (QLineEdit *E : {EditOutput0, EditOutput1})
        Outputs->addWidget(E);
    Outputs->addStretch();
    Group->addLayout(Outputs);
    auto *Buttons = new QGridLayout;
    Buttons->addWidget(btnReset, 0, 0);
    Buttons->addWidget(btnSave, 0, 1);
    Buttons->addWidget(btnLoad, 0, 2);
    Buttons->addWidget(btnAuto, 1, 0);
    Buttons->addWidget(btnOK, 1, 1);
    Buttons->addWidget(btnCancel, 1, 2);
    auto *Left = new QVBoxLayout;
    Left->addWidget(gbChannel);
    Left->addStretch();
    Left->addLayout(Buttons);
    auto *Layout = new QHBoxLayout(Body);
    Layout->addLayout(Left);
    Layout->addWidget(PanelAfter, 0, Qt::AlignTop);

    for (QLineEdit *E : {EditInput0, EditInput1, EditInput2, EditOutput0, EditOutput1}) {
        connect(E, &QLineEdit::textChanged, this, [this] { LevelsChange(sdEdit); });
        connect(E, &QLineEdit::returnPressed, this, [this] { LevelsChange(sdEdit); });
    }
    connect(cbSelColor, &QComboBox::currentIndexChanged, this, [this] { LevelsChange(sdChannel); });
    connect(btnReset, &QPushButton::clicked, this, [this] { LevelsChange(sdReset); });
    connect(btnAuto, &QPushButton::clicked, this, &TfmLevels::btnAutoClick);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            btnOKClick();
        } catch (...) {
            SetModalResult(mrCancel);
        }
    });
    connect(btnSave, &QPushButton::clicked, this, &TfmLevels::btnSaveClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfmLevels::btnLoadClick);
    Image6->OnMouseDown = [this](TZyImage *, Qt::MouseButton B, Qt::KeyboardModifiers, int X, int) {
        if (B == Qt::LeftButton)
            InputMouseDown(X);
    };
    Image6->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int) { InputMouseMove(X); };
    Image7->OnMouseDown = [this](TZyImage *, Qt::MouseButton B, Qt::KeyboardModifiers, int X, int) {
        if (B == Qt::LeftButton)
            OutputMouseDown(X);
    };
    Image7->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int) { OutputMouseMove(X); };
    for (TZyImage *Area : {Image6, Image7})
        Area->OnMouseUp = [this](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { TrackMouseUp(); };
    ApplyEffSkin();
    LevelsChange(sdReset);
}

int TfmLevels::Channel() const
{
    return cbSelColor->currentIndex();
}

TLevels TfmLevels::ReadLevels() const
{
    TLevels L;
    L.InBlack = LevelOf(EditInput0, 0);
    L.InGrey = LevelOf(EditInput1, 127);
    L.InWhite = LevelOf(EditInput2, 255);
    L.OutBlack = LevelOf(EditOutput0, 0);
    L.OutWhite = LevelOf(EditOutput1, 255);
    return L;
}

void TfmLevels::SetEdits(const TLevels &L)
{
    const struct {
        QLineEdit *Edit;
        int Value;
    } Rows[] = {{EditInput0, L.InBlack}, {EditInput1, L.InGrey}, {EditInput2, L.InWhite},
                {EditOutput0, L.OutBlack}, {EditOutput1, L.OutWhite}};
    for (const auto &R : Rows) {
        const QString Text = QString::number(R.Value);
        if (R.Edit->text() != Text) {
            const QSignalBlocker Block(R.Edit);
            R.Edit->setText(Text);
        }
    }
}

void TfmLevels::PlaceHandles(const TLevels &L)
{
    const int Y = 3;
    Image1->move(L.InBlack, Y);
    Image2->move(L.InGrey, Y);
    Image3->move(L.InWhite, Y);
    Image4->move(L.OutBlack, Y);
    Image5->move(L.OutWhite, Y);
}

void TfmLevels::DrawHistogram()
{
    const int C = Channel();
    int Counts[256] = {};
    if (EffIs24(FPreviewSource)) {
        const TEffRows Rows = EffRows(FPreviewSource);
        for (int Y = 0; Y < Rows.Height; ++Y) {
            const uint8_t *P = Rows[Y];
            for (int X = 0; X < Rows.Width; ++X, P += 3)
                ++Counts[C == 1 ? P[2] : C == 2 ? P[1] : C == 3 ? P[0] : (P[0] + P[1] + P[2]) / 3];
        }
    }
    const int Most = *std::max_element(Counts, Counts + 256);
    TBitmap &H = ImageCurve->Picture().Bitmap();
    NewBitmap(H, 256, 110, 255);
    const uint8_t Ink[3] = {uint8_t(C == 3 ? 255 : 0), uint8_t(C == 2 ? 255 : 0), uint8_t(C == 1 ? 255 : 0)};
    for (int I = 0; I < 256 && Most > 0; ++I) {
        const int Top = EffRound(110 - Counts[I] * 100.0 / Most);
        for (int Y = std::max(Top + 1, 0); Y < 110; ++Y)
            std::copy(Ink, Ink + 3, H.ScanLine(Y) + I * 3);
    }
    RepaintZyImage(*ImageCurve);
    TBitmap &Bar = ImageDown->Picture().Bitmap();
    NewBitmap(Bar, 256, 18, 0);
    if (C == 0)
        DrawGradientBarH(Bar, 0, 0, 0, 1, 1, 1, 18);
    else
        DrawGradientBarH(Bar, C == 1 ? 255 : 0, C == 2 ? 255 : 0, C == 3 ? 255 : 0, C == 1 ? 0 : 1, C == 2 ? 0 : 1,
                         C == 3 ? 0 : 1, 18);
    RepaintZyImage(*ImageDown);
}

// Reset: the auto flag cleared and the preview source rebuilt. Reset and no
// sender (the automatic correction): channel all and its levels (the
// defaults, or the correction's). The channel list: its histogram, and the
// correction's levels of that channel. A level the user sets otherwise ends
// the correction. Then the levels are read and, when valid, written back,
// the handles placed and the preview remade.
void TfmLevels::LevelsChange(TSender Sender)
{
    if (FUpdating)
        return;
    FUpdating = true;
    if (Sender == sdReset) {
        FAuto = false;
        FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
    }
    if (Sender == sdEdit && FAuto && ReadLevels() != FAutoLevels[Channel()])
        FAuto = false;
    if (Sender == sdReset || Sender == sdNone) {
        {
            const QSignalBlocker Block(cbSelColor);
            cbSelColor->setCurrentIndex(0);
        }
        const TLevels Start = FAuto ? FAutoLevels[0] : TLevels();
        SetEdits(Start);
        PlaceHandles(Start);
        DrawHistogram();
    } else if (Sender == sdChannel) {
        DrawHistogram();
        if (FAuto)
            SetEdits(FAutoLevels[Channel()]);
    }
    const TLevels L = ReadLevels();
    if (L.Valid()) {
        SetEdits(L);
        PlaceHandles(L);
        FPreview.Assign(FPreviewSource);
        if (FAuto)
            ApplyAutoLevels(FPreview);
        else
            ApplyChannelLevels(FPreview, L, Channel());
        ShowPreviewBitmap(*ImageAfterChange, FPreview);
    }
    FUpdating = false;
}

void TfmLevels::MoveHandle(int V, bool Press)
{
    TLevels L = ReadLevels();
    switch (FHandle) {
    case hdInWhite:
        if (!Press && !(V > L.InBlack + 10))
            return;
        L.InWhite = V;
        L.InGrey = L.InBlack + EffRound(FGreyFraction * (V - L.InBlack));
        break;
    case hdInGrey:
        if (!Press && !(L.InBlack + 5 < V && V < L.InWhite - 5))
            return;
        L.InGrey = V;
        break;
    case hdInBlack:
        if (!Press && !(V < L.InWhite - 10))
            return;
        L.InBlack = V;
        L.InGrey = V + EffRound(FGreyFraction * (L.InWhite - V));
        break;
    case hdOutBlack:
        if (!Press && !(V < L.OutWhite - 5))
            return;
        L.OutBlack = V;
        break;
    case hdOutWhite:
        if (!Press && !(V > L.OutBlack + 5))
            return;
        L.OutWhite = V;
        break;
    default:
        return;
    }
    SetEdits(L);
    LevelsChange(sdEdit);
}

void TfmLevels::InputMouseDown(int X)
{
    const int V = std::clamp(X - TrackMargin, 0, 255);
    const TLevels L = ReadLevels();
    const int DW = std::abs(V - L.InWhite), DG = std::abs(V - L.InGrey), DB = std::abs(V - L.InBlack);
    FHandle = DW <= DG && DW <= DB ? hdInWhite : (DG <= DB ? hdInGrey : hdInBlack);
    FGreyFraction = L.InWhite == L.InBlack ? 0.5 : double(L.InGrey - L.InBlack) / (L.InWhite - L.InBlack);
    MoveHandle(V, true);
}

void TfmLevels::InputMouseMove(int X)
{
    if (FHandle == hdInBlack || FHandle == hdInGrey || FHandle == hdInWhite)
        MoveHandle(std::clamp(X - TrackMargin, 0, 255), false);
}

void TfmLevels::OutputMouseDown(int X)
{
    const int V = std::clamp(X - TrackMargin, 0, 255);
    const TLevels L = ReadLevels();
    FHandle = std::abs(V - L.OutWhite) <= std::abs(V - L.OutBlack) ? hdOutWhite : hdOutBlack;
    MoveHandle(V, true);
}

void TfmLevels::OutputMouseMove(int X)
{
    if (FHandle == hdOutBlack || FHandle == hdOutWhite)
        MoveHandle(std::clamp(X - TrackMargin, 0, 255), false);
}

void TfmLevels::TrackMouseUp()
{
    FHandle = hdNone;
}

void TfmLevels::btnAutoClick()
{
    // The correction's levels of the picture itself, per channel; all colours
    // read from the lowest black to the highest white of them.
    int IB[3], IM[3], IW[3], OB[3], OW[3];
    for (TLevels &L : FAutoLevels)
        L = TLevels();
    FAutoMaps = AutoColorBalanceLevels(FSource, 100, IB, IM, IW, OB, OW);
    if (FAutoMaps) {
        for (int C = 0; C < 3; ++C)
            FAutoLevels[C + 1] = {IB[C], IM[C], IW[C], OB[C], OW[C]};
        TLevels &All = FAutoLevels[0];
        All.InBlack = std::min({IB[0], IB[1], IB[2]});
        All.InWhite = std::max({IW[0], IW[1], IW[2]});
        All.InGrey = (All.InBlack + All.InWhite) >> 1;
        All.OutBlack = std::min({OB[0], OB[1], OB[2]});
        All.OutWhite = std::max({OW[0], OW[1], OW[2]});
    }
    FAuto = true;
    LevelsChange(sdNone);
}

void TfmLevels::ApplyAutoLevels(TBitmap &Bitmap) const
{
    // Each colour by its own levels, as the correction read them on the picture itself.
    if (!FAutoMaps)
        return;
    const TLevels &R = FAutoLevels[1], &G = FAutoLevels[2], &B = FAutoLevels[3];
    AdjustLevelsRGB(Bitmap, PackRGB(R.InBlack, G.InBlack, B.InBlack), PackRGB(R.InGrey, G.InGrey, B.InGrey),
                    PackRGB(R.InWhite, G.InWhite, B.InWhite), PackRGB(R.OutBlack, G.OutBlack, B.OutBlack),
                    PackRGB(R.OutWhite, G.OutWhite, B.OutWhite));
}

void TfmLevels::btnOKClick()
{
    const TLevels L = ReadLevels();
    if (!L.Valid())
        return;
    if (!FAuto && L.IsDefault()) {
        SetModalResult(mrCancel);
        return;
    }
    SendWaitText(FSource, "", QStringLiteral("正在进行色阶处理，请稍候..."));
    // The edits show the correction's own levels while it stands.
    if (FAuto)
        ApplyAutoLevels(FSource);
    else
        ApplyChannelLevels(FSource, L, Channel());
    SetModalResult(mrOk);
}

void TfmLevels::SaveToFile(const QString &FileName)
{
    TMemoryStream Stream;
    WriteStreamString(Stream, LevelsTag);
    WriteStreamInt(Stream, Channel());
    for (QLineEdit *E : {EditInput0, EditInput1, EditInput2, EditOutput0, EditOutput1})
        WriteStreamInt(Stream, E->text().toInt());
    Stream.SaveToFile(FileName);
}

void TfmLevels::LoadFromFile(const QString &FileName)
{
    TMemoryStream Stream;
    LoadSmallFile(Stream, FileName, 1024 * 1024);
    if (ReadStreamString(Stream) != LevelsTag) {
        ShowEffectMessage(QStringLiteral("选择文件不是合法的Ovix曲线数据文件！"));
        return;
    }
    const int C = std::clamp(ReadStreamInt(Stream), 0, 3);
    int Values[5];
    for (int &V : Values)
        V = ReadStreamInt(Stream);
    FUpdating = true;
    cbSelColor->setCurrentIndex(C);
    DrawHistogram();
    int I = 0;
    for (QLineEdit *E : {EditInput0, EditInput1, EditInput2, EditOutput0, EditOutput1})
        E->setText(QString::number(Values[I++]));
    FUpdating = false;
    LevelsChange(sdEdit);
}

void TfmLevels::btnSaveClick()
{
    const QString Name = AskSettingsFile(QStringLiteral("保存Ovix色阶文件"), LevelsFilter(), true, QStringLiteral(".OvixLV"));
    if (!Name.isEmpty())
        ShowingErrors([&] { SaveToFile(Name); });
}

void TfmLevels::btnLoadClick()
{
    const QString Name = AskSettingsFile(QStringLiteral("打开Ovix色阶文件"), LevelsFilter(), false);
    if (!Name.isEmpty())
        ShowingErrors([&] { LoadFromFile(Name); });
}

bool ShowLevelsDialog(TBitmap &Bitmap)
{
    try {
        TfmLevels Form(Bitmap);
        return Form.ShowModal() == mrOk;
    } catch (...) {
        return false;
    }
}
