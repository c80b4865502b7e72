#include "webcam/uRecordFrame.h"

#include "core/uZyImage.h"
#include "decorate/uFrameCatalogue.h"
#include "decorate/uFrameCompose.h"
#include "decorate/uPluginEncrypt.h"
#include "webcam/uRecordLib.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The frame composers in batch mode with silent messages and the host's resizer.
class TBatchCompose {
public:
    TBatchCompose()
        : FBatch(FrameComposeState.Batch), FPreview(FrameComposeState.Preview),
          FView(FrameComposeState.View)
    {
        FrameComposeState.Batch = true;
        FrameComposeState.Preview = false;
        FrameComposeState.View = nullptr;
        FMessages = SetFrameMessageHandler([](const QString &) {});
        FResizer = SetFrameResizer([](TBitmap &Frame, int Width, int Height) {
            RecordHostCommand(Frame, QStringLiteral("10,%1,%2").arg(Width).arg(Height));
        });
    }
    ~TBatchCompose()
    {
        SetFrameResizer(FResizer);
        SetFrameMessageHandler(FMessages);
        FrameComposeState.Batch = FBatch;
        FrameComposeState.Preview = FPreview;
        FrameComposeState.View = FView;
    }

private:
    bool FBatch, FPreview;
    TFrameComposeView *FView;
    TFrameMessageHandler FMessages;
    TFrameResizer FResizer;
};

QString MaterialFile(const QString &FileName, int Kind)
{
    QString File = FileName;
    File.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!File.isEmpty() && QFileInfo(File).isFile())
        return File;
    File = RecordProgramFolder() + FrameMaterialFolder(Kind) + File;
    return QFileInfo(File).isFile() ? File : QString();
}

int ExpectedPackageKind(int RecordKind)
{
    return RecordKind == fkTornEdge ? pkTornEdge : RecordKind == fkBigHeadFrame ? pkBigHeadFrame : pkPhotoFrame;
}

} // namespace

QString FrameTypeFolder(int FrameType)
{
    return FrameMaterialFolder(FrameTypeKind(FrameType));
}

int FrameTypeKind(int FrameType)
{
    return FrameType == 1 ? fkBigHeadFrame : FrameType == 2 ? fkTornEdge : fkPhotoFrame;
}

bool CalcFitSize(int PW, int PH, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    Width = Height = 0;
    if (PH <= 0 || PW <= 0 || BoxWidth <= 0 || BoxHeight <= 0)
        return false;
    if (double(BoxWidth) / BoxHeight > double(PW) / PH) {
        if (PH > BoxHeight) {
            Height = BoxHeight;
            Width = int(std::lround(double(BoxHeight) * PW / PH));
        } else {
            Width = PW;
            Height = PH;
        }
    } else if (PW > BoxWidth) {
        Width = BoxWidth;
        Height = int(std::lround(double(BoxWidth) * PH / PW));
    } else {
        Width = PW;
        Height = PH;
    }
    return true;
}

bool ApplyPhotoFrame(TBitmap &Bitmap, const QString &FileName)
{
    switch (FrameProperty.FrameKind) {
    case fkPhotoFrame:
    case fkBigHeadFrame:
        return ApplyImageFrame(Bitmap, Bitmap, FileName);
    case fkTornEdge:
        return ApplyTornEdge(Bitmap, Bitmap, FileName);
    default:
        return false;
    }
}

bool ApplyImageFrame(TBitmap &Source, TBitmap &Target, const QString &FileName)
{
    const int Kind = FrameProperty.FrameKind == fkBigHeadFrame ? fkBigHeadFrame : fkPhotoFrame;
    const QString File = MaterialFile(FileName, Kind);
    if (File.isEmpty() || Source.Empty())
        return false;
    const TBatchCompose Batch;
    TBitmap Result;
    if (!ComposePhotoFrame(Source, Result, File) || Result.Empty())
        return false;
    Target.Assign(Result);
    return true;
}

bool ApplyTornEdge(TBitmap &Source, TBitmap &Target, const QString &FileName)
{
    const QString File = MaterialFile(FileName, fkTornEdge);
    if (File.isEmpty() || Source.Empty())
        return false;
    const TBatchCompose Batch;
    TBitmap Result;
    if (!ComposeTornEdge(Source, Result, File) || Result.Empty())
        return false;
    Target.Assign(Result);
    return true;
}

void ChooseRecordFrame(const QString &Name, const QString &RelativePath, int FrameType, int ClassIndex, int FrameIndex)
{
    TFrameProperty &P = FrameProperty;
    P.FrameName = Name.left(TFrameProperty::FrameNameMax);
    P.FrameFile = RelativePath.left(40);
    P.FrameKind = FrameTypeKind(FrameType);
    P.ClassIndex = ClassIndex;
    P.ItemIndex = FrameIndex;
    P.KeepSize = true;
    P.KeepFrameRatio = false;
    P.TransparentFrame = false;
    P.Transparency = 0;
    P.FillColor = clWhite;
    P.FillMode = 0;
}

void ListRecordFrameClasses(int FrameType, QStringList &Folders, QStringList &Captions)
{
    Folders.clear();
    Captions.clear();
    const QString Root = RecordProgramFolder() + FrameTypeFolder(FrameType);
    QStringList Names = QDir(Root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &Name : Names) {
        bool Number = false;
        const int Value = Name.left(2).toInt(&Number);
        if (Name.size() < 2 || !Number || Value == -1)
            continue;
        Folders << Name;
        Captions << Name.mid(2);
    }
}

std::vector<TRecordFrameItem> ScanFrameFolder(int FrameType, const QString &ClassFolderName)
{
    std::vector<TRecordFrameItem> Items;
    const QDir Dir(RecordProgramFolder() + FrameTypeFolder(FrameType) + ClassFolderName);
    const std::vector<int> Kinds = FrameType == 2 ? std::vector<int>{pkTornEdge}
                                                  : std::vector<int>{pkPhotoFrame, pkBigHeadFrame};
    auto Scan = [&](const QString &Pattern, int Kind) {
        for (const QString &File : Dir.entryList({Pattern}, QDir::Files, QDir::Name)) {
            try {
                TPluginEncrypt Reader(Dir.filePath(File), 1);
                Reader.Kind = Kind;
                if (!Reader.ReadHeader() || Reader.Kind != Kind)
                    continue;
                const QString Name = AnsiToWide(Reader.Name);
                if (std::any_of(Items.begin(), Items.end(), [&](const auto &I) { return I.Name == Name; }))
                    continue;
                Items.push_back({Name, AnsiToWide(Reader.Author), ClassFolderName + QLatin1Char('\\') + File});
            } catch (...) {
            }
        }
    };
    for (int Kind : Kinds)
        Scan(QStringLiteral("*.ovpet"), Kind);
    Scan(QStringLiteral("*.ini"), Kinds.back());
    std::stable_sort(Items.begin(), Items.end(), [](const auto &A, const auto &B) { return A.Name < B.Name; });
    return Items;
}

bool BuildFrameOverlay(const QString &FileName, QSize Size, QImage &Overlay, QRgb &Key)
{
    const int Kind = FrameProperty.FrameKind;
    if (Kind == fkTornEdge)
        return false;
    const QString File = MaterialFile(FileName, Kind);
    if (File.isEmpty())
        return false;
    try {
        TPluginEncrypt Reader(File, 1);
        Reader.Kind = ExpectedPackageKind(Kind);
        TBitmap Frame;
        if (!Reader.ReadHeader() || !Reader.LoadPictures(&Frame, nullptr) || Frame.Empty())
            return false;
        const QImage Picture = Frame.ToQImage().convertToFormat(QImage::Format_RGB32);
        const QPoint Pos = ParseFramePair(Reader.ReadString("TransColorPos", "-1,-1"));
        if (Pos.x() != -1 && Picture.rect().contains(Pos)) {
            Key = Picture.pixel(Pos) | 0xFF000000u;
        } else {
            const TColor C = ParseFrameColour(Reader.ReadString("Transparent", "255,255,255"));
            Key = qRgb(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
        }
        if (Reader.ReadBool("DirectStretch", false)) {
            Overlay = Picture;
            QRect Clear;
            if (ParseRectEdges(Reader.ReadString("ClearRect", ""), Clear)) {
                QPainter Painter(&Overlay);
                Painter.fillRect(Clear, QColor(Key));
            }
            return true;
        }
        // Nine-part frames are laid onto a key-coloured area of the overlay's size.
        TBitmap Area;
        Area.SetPixelFormat(pf24bit);
        Area.SetSize(Size.width(), Size.height());
        Area.Canvas().Brush.Color = TColor(qRed(Key) | qGreen(Key) << 8 | qBlue(Key) << 16);
        Area.Canvas().FillRect(QRect(0, 0, Size.width(), Size.height()));
        if (!ApplyPhotoFrame(Area, FileName))
            return false;
        Overlay = Area.ToQImage().convertToFormat(QImage::Format_RGB32);
        return true;
    } catch (...) {
        return false;
    }
}

QRegion BuildFrameRegion(const QImage &Source, QRgb Key)
{
    const QImage Image = Source.convertToFormat(QImage::Format_RGB32);
    Key |= 0xFF000000u;
    QRegion Region;
    for (int X0 = 0; X0 < Image.width(); X0 += 50) {
        QRegion Block;
        for (int X = X0; X < std::min(X0 + 50, Image.width()); ++X) {
            int RunStart = -1;
            for (int Y = 0; Y <= Image.height(); ++Y) {
                const bool Differs =
                    Y < Image.height() && (reinterpret_cast<const QRgb *>(Image.constScanLine(Y))[X] | 0xFF000000u) != Key;
                if (Differs && RunStart < 0)
                    RunStart = Y;
                else if (!Differs && RunStart >= 0) {
                    Block += QRect(X, RunStart, 1, Y - RunStart);
                    RunStart = -1;
                }
            }
        }
        Region += Block;
    }
    return Region;
}

TFrameCameraAddFrm::TFrameCameraAddFrm(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("FrameCameraAddFrm1"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

bool TFrameCameraAddFrm::DrawFramePreview(const QImage &Picture, QRgb Key)
{
    if (Picture.isNull() || width() <= 0 || height() <= 0) {
        ClearFrame();
        return false;
    }
    FImage = Picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    const QRegion Region = BuildFrameRegion(FImage, Key);
    if (Region.isEmpty()) {
        ClearFrame();
        return false;
    }
    setMask(Region);
    show();
    raise();
    update();
    return true;
}

void TFrameCameraAddFrm::ClearFrame()
{
    FImage = QImage();
    clearMask();
    hide();
}

void TFrameCameraAddFrm::paintEvent(QPaintEvent *)
{
    if (FImage.isNull())
        return;
    QPainter Painter(this);
    Painter.drawImage(0, 0, FImage);
}
