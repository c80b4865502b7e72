#include "core/uZyFolderMover.h"
#include "dialogs/uDllSkin.h"

#include "core/ui/MyZyImage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Touch(const QString &Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("x");
}

// A skin whose "panel" element is one colour.
TSkinData PanelSkin(QRgb Pixel)
{
    TSkinData Skin;
    Skin.MainPicture = QImage(4, 4, QImage::Format_RGB32);
    Skin.MainPicture.fill(Pixel);
    Skin.Controls.push_back({QStringLiteral("panel"), QImage(), QRect(0, 0, 4, 4)});
    return Skin;
}

} // namespace

TEST(DialogSkin, SkinFileFallsBackToTheDefaultWhenTheNamedOneIsMissing)
{
    QTemporaryDir Dir;
    const QString Program = Dir.path() + '/';
    EXPECT_EQ(ChooseSkinFile(Program), Program + "SkinQ/default.dskn");
    QFile Ini(Program + "Ovix.ini");
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("[Browser]\r\nSkin2=Blue\r\n");
    Ini.close();
    EXPECT_EQ(ChooseSkinFile(Program), Program + "SkinQ/default.dskn");
    QDir(Program).mkpath("SkinQ");
    Touch(Program + "SkinQ/Blue.skn");
    EXPECT_EQ(ChooseSkinFile(Program), Program + "SkinQ/Blue.skn");
}

TEST(DialogSkin, LabelColourSuitsThePanel)
{
    EXPECT_EQ(GetSkinPanelColor(TSkinData()), 0x303030);
    EXPECT_EQ(GetSkinPanelColor(PanelSkin(qRgb(127, 127, 127))), 0xD0D0D0);
    EXPECT_EQ(GetSkinPanelColor(PanelSkin(qRgb(128, 128, 128))), 0x303030);
    QWidget Form;
    auto *Label = new QLabel("x", &Form);
    SetFormFontColor(&Form, 0x0000FF); // red in B,G,R order
    EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(DialogSkin, TextHasAnyChar)
{
    const AnsiString Forbidden = ".,'\"\\/;:<>";
    struct Case {
        QString Text;
        QString Chars;
        bool Has;
    } Cases[] = {{"照片/1", QString::fromLatin1(Forbidden.c_str()), true},
                 {"照片风景", QString::fromLatin1(Forbidden.c_str()), false},
                 {"abc", "", false},
                 {"风景", "景", true},
                 {"abc", "xyc", true}};
    for (const Case &C : Cases)
        EXPECT_EQ(TextHasAnyChar(WideToAnsi(C.Text), WideToAnsi(C.Chars)), C.Has) << C.Text.toStdString();
    // A double-byte character is matched whole, not by its second byte alone.
    const AnsiString Jing = WideToAnsi("景");
    EXPECT_FALSE(TextHasAnyChar(Jing.substr(1), Jing));
}

TEST(DialogSkin, BackupTakesTheFirstFreeNumber)
{
    QTemporaryDir Dir;
    const QString A = Dir.filePath("a.jpg");
    Touch(A);
    EXPECT_TRUE(BackupExistingFile(A));
    EXPECT_TRUE(QFile::exists(Dir.filePath("a_备份.jpg")));
    Touch(A);
    Touch(Dir.filePath("a_备份1.jpg"));
    EXPECT_TRUE(BackupExistingFile(A));
    EXPECT_TRUE(QFile::exists(Dir.filePath("a_备份2.jpg")));
    EXPECT_FALSE(QFile::exists(A));
    EXPECT_FALSE(BackupExistingFile(Dir.filePath("missing.jpg")));
}

TEST(DialogSkin, DeleteFolderWithFilesTakesReadOnlyFilesAndSubFolders)
{
    QTemporaryDir Dir;
    const QString Root = Dir.filePath("f/");
    QDir().mkpath(Root + "sub");
    Touch(Root + "ro.txt");
    QFile::setPermissions(Root + "ro.txt", QFileDevice::ReadOwner);
    Touch(Root + "sub/b.txt");
    EXPECT_TRUE(DeleteFolderWithFiles(Root, false));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("f")));
    EXPECT_FALSE(DeleteFolderWithFiles(Dir.filePath("none/"), false));
}

TEST(DialogSkin, PreviewFrameFitsThePanelWithoutEnlarging)
{
    QWidget Panel;
    OvixLib::TFrameImageView Frame(&Panel);
    EXPECT_EQ(Frame.BoxWidth, 510);
    struct Case {
        int PW, PH, W, H;
        QRect Bounds;
    } Cases[] = {{100, 100, 400, 300, QRect(3, 15, 94, 70)},
                 {100, 100, 300, 400, QRect(14, 3, 71, 94)},
                 {500, 400, 40, 30, QRect(230, 185, 40, 30)}};
    for (const Case &C : Cases) {
        Frame.PanelWidth = C.PW;
        Frame.PanelHeight = C.PH;
        Frame.PictureWidth = C.W;
        Frame.PictureHeight = C.H;
        Frame.FitToPanel();
        EXPECT_EQ(Frame.geometry(), C.Bounds) << C.W << "x" << C.H;
    }
    Frame.Clear();
    Frame.FitToPanel();
    EXPECT_EQ(Frame.height(), 0);
}
