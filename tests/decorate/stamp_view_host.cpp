// A small host that shows the stamp layer view with a picture, a turned
// picture stamp with a border, and an art text, for looking at
// it on a screen. Not a test: it runs until its window is closed.
#include "decorate/ui/uStampComposer.h"
#include "decorate/ui/uStampLayerView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    QTemporaryDir Dir;

    QImage Photo(900, 600, QImage::Format_RGB32);
    {
        QPainter P(&Photo);
        QLinearGradient G(0, 0, 0, 600);
        G.setColorAt(0, QColor(90, 150, 220));
        G.setColorAt(1, QColor(40, 110, 60));
        P.fillRect(Photo.rect(), G);
        P.setBrush(QColor(240, 200, 80));
        P.setPen(Qt::NoPen);
        P.drawEllipse(QPoint(700, 140), 70, 70);
    }
    QImage Stamp(160, 100, QImage::Format_ARGB32);
    Stamp.fill(Qt::transparent);
    {
        QPainter P(&Stamp);
        P.setRenderHint(QPainter::Antialiasing);
        P.setBrush(QColor(200, 40, 40));
        P.setPen(QPen(Qt::white, 6));
        P.drawRoundedRect(QRectF(8, 8, 144, 84), 18, 18);
        P.setPen(Qt::white);
        QFont F = P.font();
        F.setPixelSize(34);
        F.setBold(true);
        P.setFont(F);
        P.drawText(QRectF(8, 8, 144, 84), Qt::AlignCenter, QStringLiteral("水印"));
    }
    const QString StampFile = QDir(Dir.path()).filePath(QStringLiteral("stamp.png"));
    Stamp.save(StampFile);

    TStampLayerList Layers;
    TBitmap Base;
    Base.FromQImage(Photo);
    Layers.Base().Bitmap.CopyFromTBitmap(Base);

    TStampLayerView View(Layers);
    View.setWindowTitle(QStringLiteral("添加水印 - 图层"));
    View.resize(960, 660);
    TStampComposer C(Layers);
    C.OnMouseMode = [&View](bool On) { View.LayerMouse = On; };

    C.Look.Rotation = 20;
    C.Look.Border = true;
    C.Look.BorderWidth = 3;
    C.Look.BorderColor = clWhite;
    C.AddPictureLayer(StampFile, QString());
    C.PlaceLayer(1);

    C.Look = TStampLook{};
    C.TypedText = QStringLiteral("阳光 假日\r\nOvix 2026");
    C.TextSettings.Bold = true;
    C.TextSettings.Alignment = 1;
    C.TextSettings.ArtText = true;
    C.TextSettings.ArtStyle = 0;
    C.TextSettings.GradientDirection = 2;
    C.TextSettings.GradientStart = TColor(0x00FFFF);
    C.TextSettings.GradientEnd = TColor(0x0040FF);
    // "hollow" or "spray" as the first argument: those art styles, in columns.
    const QString Style = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (Style == QLatin1String("hollow"))
        C.TextSettings.Hollow = true;
    if (Style == QLatin1String("spray")) {
        C.TextSettings.ArtStyle = 2;
        C.TextSettings.SprayStrength = 60;
        C.TextSettings.TextColor = TColor(0x2020C0);
    }
    if (!Style.isEmpty())
        C.TextSettings.Alignment = 4;
    C.StoreText(ssAddText);
    C.PlaceLayer(4);
    View.Fit();
    View.show();
    return App.exec();
}
