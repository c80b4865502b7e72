#pragma once
// Tiny frame materials and the clean composition state the frame tests share.
#include "core/uZyGlobal.h"
#include "decorate/uFrameCompose.h"
#include "decorate/uPluginEncrypt.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Random.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace frametest {

// Colours as QImage gives them (0xRRGGBB).
constexpr QRgb Red = 0xFF0000, Green = 0x00FF00, DarkGreen = 0x006400, Blue = 0x0000FF, Yellow = 0xFFFF00,
               Cyan = 0x00FFFF, Orange = 0xFF8000, Grey = 0x808080, Black = 0x000000, White = 0xFFFFFF,
               Key = 0xFF00FF, Maroon = 0x800000, Photo = 0x0A141E;

// The file's bytes; nothing when it cannot be read.
inline QByteArray FileBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A picture of one colour.
inline QImage Filled(int W, int H, QRgb Colour)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Colour);
    return I;
}

inline QRgb PixelAt(const TBitmap &Bitmap, int X, int Y) { return Bitmap.ToQImage().pixel(X, Y) & 0xFFFFFF; }

// Colours equal up to Tolerance per channel (the blends round down by one).
inline ::testing::AssertionResult NearColour(QRgb Actual, QRgb Expected, int Tolerance = 2)
{
    if (std::abs(qRed(Actual) - qRed(Expected)) <= Tolerance &&
        std::abs(qGreen(Actual) - qGreen(Expected)) <= Tolerance &&
        std::abs(qBlue(Actual) - qBlue(Expected)) <= Tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QString::asprintf("colour %06X, expected %06X", Actual, Expected).toStdString();
}

inline void FillImage(QImage &Image, const QRect &R, QRgb Colour)
{
    QPainter P(&Image);
    P.fillRect(R, QColor::fromRgb(Colour));
}

// A 12 x 12 nine-patch frame picture: 3-pixel tiles, each its own colour, the
// middle in the key colour. The first column of the top tile and the first row
// of the left tile are darker, marking where each repeated tile starts; pixel
// (2, 2) of the top-left corner is the key colour.
inline QImage NinePatchImage()
{
    QImage I(12, 12, QImage::Format_RGB32);
    I.fill(Key);
    FillImage(I, QRect(0, 0, 3, 3), Red);
    FillImage(I, QRect(3, 0, 6, 3), Green);
    FillImage(I, QRect(3, 0, 1, 3), DarkGreen);
    FillImage(I, QRect(9, 0, 3, 3), Blue);
    FillImage(I, QRect(0, 3, 3, 6), Yellow);
    FillImage(I, QRect(0, 3, 3, 1), Maroon);
    FillImage(I, QRect(9, 3, 3, 6), Cyan);
    FillImage(I, QRect(0, 9, 3, 3), Orange);
    FillImage(I, QRect(3, 9, 6, 3), Grey);
    FillImage(I, QRect(9, 9, 3, 3), Black);
    I.setPixel(2, 2, Key);
    return I;
}

// Description lines of the nine-patch frame; Extra lines come first, so they
// win over the defaults.
inline std::string NinePatchLines(const std::string &Extra)
{
    return Extra +
           "UpLeft=3,3\r\nUpMid=6,3\r\nUpRight=3,3\r\nMidLeft=3,6\r\nMidRight=3,6\r\nBtLeft=3,3\r\nBtMid=6,3\r\n"
           "BtRight=3,3\r\nLeftTop=3,3\r\nRightBottom=3,3\r\nMatchWidth=20\r\nTransparent=255,0,255\r\n";
}

inline void WriteText(const QString &File, const std::string &Text)
{
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text.data(), qint64(Text.size()));
}

// A description "<Name>.ini" in Folder with its picture "<Name>.png" (and the
// mask "<Name>_m.png" when Mask is not null); returns its path.
inline QString MakeMaterial(const QString &Folder, const QString &Name, const QImage &Picture,
                            const std::string &MainLines, const QImage *Mask = nullptr)
{
    QDir().mkpath(Folder);
    EXPECT_TRUE(Picture.save(Folder + "/" + Name + ".png"));
    std::string Main = "File=" + Name.toStdString() + ".png\r\n";
    if (Mask) {
        EXPECT_TRUE(Mask->save(Folder + "/" + Name + "_m.png"));
        Main += "MaskFile=" + Name.toStdString() + "_m.png\r\n";
    }
    const QString Ini = Folder + "/" + Name + ".ini";
    WriteText(Ini, "[Title]\r\nKey=0\r\nName=" + Name.toStdString() + "\r\nAuthor=t\r\nVersion=1\r\n[Main]\r\n" +
                       Main + MainLines);
    return Ini;
}

// Packs a description the way the plug-in manager does: read it, copy it
// over, write it with the scrambler seeded by Seed.
inline bool PackMaterial(const QString &Ini, int32_t Kind, const QString &Package, int32_t Seed = 7)
{
    TPluginEncrypt Description(Ini, 1);
    Description.Kind = Kind;
    if (!Description.ReadHeader())
        return false;
    TPluginEncrypt Writer(Package, 1);
    Writer.AssignDescription(Description);
    SetRandSeed(Seed);
    return Writer.WritePackage();
}

inline void MakePhoto(TBitmap &Bitmap, int W, int H, QRgb Colour = Photo)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Colour);
    Bitmap.FromQImage(I);
    Bitmap.SetPixelFormat(pf24bit);
}

// A temporary program folder, the settings and state at their defaults, and
// the composers' messages collected instead of shown.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path() + "/";
        SavedProgramFolder = FolderText(FolderData.ProgramFolder);
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(Root));
        FrameProperty = TFrameProperty();
        ResetFramePlacement();
        FrameComposeState.Batch = false;
        FrameComposeState.Preview = false;
        FrameComposeState.PreviewBox = QSize();
        FrameComposeState.PlacementSurface = QSize();
        FrameComposeState.View = nullptr;
        SavedHandler = SetFrameMessageHandler([this](const QString &Text) { Messages << Text; });
    }
    void TearDown() override
    {
        SetFrameMessageHandler(SavedHandler);
        SetFolderText(FolderData.ProgramFolder, SavedProgramFolder);
        ResetFramePlacement();
        FrameComposeState.Batch = false;
        FrameComposeState.Preview = false;
    }

    QTemporaryDir Dir;
    QString Root;
    QStringList Messages;
    AnsiString SavedProgramFolder;
    TFrameMessageHandler SavedHandler;
};

} // namespace frametest
