#include "dialogs/uZyAviWriter.h"
#include "dialogs/uLibForm.h"

#include <QFile>
#include <cstring>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

bool TAviWriter::OpenFile(const QString &FileName)
{
    QFile Probe(FileName);
    if (!Probe.open(QIODevice::WriteOnly))
        return false;
    Probe.close();
    FFileName = FileName;
    return true;
}

int TAviWriter::BeginStream(const TBitmap &, int FrameRate)
{
    if (FFileName.isEmpty() || Width <= 0 || Height <= 0)
        return 1;
    TAviCodec Chosen = Codec;
    int Q = Quality;
    const bool Ok = ChooseCodec ? ChooseCodec(Chosen, Q) : ShowAviCodecDialog(Chosen, Q);
    if (!Ok)
        return 3;
    Codec = Chosen;
    Quality = std::clamp(Q, 1, 100);
    if (!FAvi.Open(FFileName, Width, Height, FrameRate, Codec, Quality))
        return 1;
    FBits.assign(size_t(Width) * size_t(Height) * 3, 0);
    return 0;
}

bool TAviWriter::AddFrame(const TBitmap &Bitmap, int Index)
{
    // Frames go at their index: a written frame is never replaced, a gap
    // before Index is held by empty frames.
    if (!FAvi.IsOpen() || Bitmap.Width() != Width || Bitmap.Height() != Height || Index < FAvi.FrameCount())
        return false;
    const TBitmap *Source = &Bitmap;
    TBitmap Copy;
    if (Bitmap.PixelFormat() != pf24bit) {
        Copy.Assign(Bitmap);
        Copy.SetPixelFormat(pf24bit);
        Source = &Copy;
    }
    const size_t Row = size_t(Width) * 3;
    for (int Y = 0; Y < Height; ++Y)
        std::memcpy(FBits.data() + size_t(Y) * Row, Source->ScanLine(Y), Row);
    while (FAvi.FrameCount() < Index)
        if (!FAvi.WriteEmptyFrame())
            return false;
    return FAvi.WriteFrame(FBits.data(), int(Row));
}

void TAviWriter::CloseStreams()
{
    FBits.clear();
    FBits.shrink_to_fit();
}

bool TAviWriter::CloseFile()
{
    return FAvi.IsOpen() && FAvi.Close();
}

bool ShowAviCodecDialog(TAviCodec &Codec, int &Quality)
{
    TLibForm Form(QStringLiteral("fmAviCodec"), QStringLiteral("视频压缩"));
    QWidget *Body = Form.centralWidget();
    auto *Mjpeg = new QRadioButton(QStringLiteral("Motion JPEG（压缩）"), Body);
    Mjpeg->setObjectName(QStringLiteral("rbMjpeg"));
    auto *Dib = new QRadioButton(QStringLiteral("全帧(非压缩的)"), Body);
    Dib->setObjectName(QStringLiteral("rbFullFrames"));
    auto *Q = new QSpinBox(Body);
    Q->setObjectName(QStringLiteral("seQuality"));
    Q->setRange(1, 100);
    Q->setValue(std::clamp(Quality, 1, 100));
    (Codec == TAviCodec::Dib ? Dib : Mjpeg)->setChecked(true);
    QObject::connect(Mjpeg, &QRadioButton::toggled, Q, &QSpinBox::setEnabled);
    Q->setEnabled(Mjpeg->isChecked());
    auto *Ok = new QPushButton(QStringLiteral("确定(&O)"), Body);
    Ok->setObjectName(QStringLiteral("BtnOK"));
    Ok->setDefault(true);
    auto *Cancel = new QPushButton(QStringLiteral("取消(&C)"), Body);
    Cancel->setObjectName(QStringLiteral("BtnCancel"));
    QObject::connect(Ok, &QPushButton::clicked, &Form, [&Form] { Form.SetModalResult(mrOk); });
    QObject::connect(Cancel, &QPushButton::clicked, &Form, [&Form] { Form.SetModalResult(mrCancel); });
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(new QLabel(QStringLiteral("压缩程序："), Body));
    Layout->addWidget(Mjpeg);
    auto *QRow = new QHBoxLayout;
    QRow->addSpacing(20);
    QRow->addWidget(new QLabel(QStringLiteral("压缩质量"), Body));
    QRow->addWidget(Q);
    QRow->addStretch();
    Layout->addLayout(QRow);
    Layout->addWidget(Dib);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    if (Form.ShowModal() != mrOk)
        return false;
    Codec = Dib->isChecked() ? TAviCodec::Dib : TAviCodec::Mjpeg;
    Quality = Q->value();
    return true;
}
