#include "dialogs/uBmpToTxt.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uDllSkin.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/FileSizeLimit.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QPlainTextEdit>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

void Grey(TBitmap &B, int W, int H, uint8_t Value)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        std::fill(B.ScanLine(Y), B.ScanLine(Y) + W * 3, Value);
}

} // namespace

TEST(BmpToTxt, SketchesByDarkness)
{
    struct Case {
        int W, H;
        uint8_t Grey;
        int Lines;
        QChar Char;
    } Cases[] = {
        {10, 10, 255, 0, QChar()},   // white: every line blank and dropped
        {10, 10, 0, 5, '#'},         // black
        {10, 10, 128, 5, 'L'},       // darkness 23: threshold 24 at index 11
        {128, 160, 0, 80, '#'},      // converted at full size
        {129, 10, 0, 5, '#'},        // reduced to 128 wide
        {7, 5, 0, 2, '#'},           // an odd last row is not used
        {4, 1, 0, 0, QChar()},       // no pair of rows
    };
    for (const Case &C : Cases) {
        TBitmap B;
        Grey(B, C.W, C.H, C.Grey);
        const QString Text = BitmapToSketch(B);
        const QStringList Lines = Text.isEmpty() ? QStringList() : Text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(Lines.size(), C.Lines) << C.W << "x" << C.H << " grey " << int(C.Grey);
        for (const QString &Line : Lines) {
            EXPECT_EQ(Line.size(), std::min(C.W, 128));
            EXPECT_EQ(Line, QString(Line.size(), C.Char));
        }
        EXPECT_EQ(B.Width(), C.W); // the caller's bitmap is left alone
    }
}

TEST(BmpToTxt, MixedRowsAverageAndBlankEdgesAreTrimmed)
{
    TBitmap B;
    Grey(B, 3, 6, 255);
    // Rows 2 and 3: black over white averages to 127 -> darkness 23 -> 'L'.
    std::fill(B.ScanLine(2), B.ScanLine(2) + 9, uint8_t(0));
    EXPECT_EQ(BitmapToSketch(B), QStringLiteral("LLL"));
}

TEST(BmpToTxt, SavingAddsTheTextExtension)
{
    QTemporaryDir Dir;
    // The saved folder is remembered in the program folder, which the
    // library's windows find above their module: the test's own.
    const TWindowFolder Saved = FolderData;
    SetOwnModuleFileName(Dir.path() + "/dll/OvixLib.so");
    TfmBmpToTxt Form;
    Form.Memo1->setPlainText(QStringLiteral("##\n##"));
    QString Shown;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Shown = Text;
        return QMessageBox::Ok;
    });
    EXPECT_TRUE(Form.SaveToFile(Dir.filePath("sketch")));
    SetMessageBoxHook({});
    QFile F(Dir.filePath("sketch.txt"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("##\r\n##\r\n"));
    EXPECT_EQ(Shown, QStringLiteral("已成功保存字符素描到指定文件！"));
    EXPECT_TRUE(QFile::exists(Dir.filePath("OvixSetup.ini")));
    SetOwnModuleFileName(QString());
    FolderData = Saved;
}

// A folder that refuses the file, and a disk that fills up, are said with the
// reason and the file's name; the dialog stays open and a file that was there
// keeps its text.
TEST(BmpToTxt, FailedSaveIsSaidAndKeepsTheOldFile)
{
    QTemporaryDir Dir;
    const QString Old = Dir.filePath("old.txt");
    {
        QFile F(Old);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("before\r\n");
    }
    struct Case {
        QString Chosen, Target, Reason;
        rlim_t Limit;
    } Cases[] = {
        {QStringLiteral("/sys/sketch"), QStringLiteral("/sys/sketch.txt"), QStringLiteral("没有写入权限"), RLIM_INFINITY},
        {Old, Old, QStringLiteral("文件超出了允许的大小"), 4},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Target.toStdString());
        TfmBmpToTxt Form;
        Form.Memo1->setPlainText(QStringLiteral("####\n####"));
        QStringList Shown;
        SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Shown << Text;
            return QMessageBox::Ok;
        });
        bool Saved;
        {
            std::unique_ptr<TFileSizeLimit> Full;
            if (C.Limit != RLIM_INFINITY)
                Full = std::make_unique<TFileSizeLimit>(C.Limit);
            Saved = Form.SaveToFile(C.Chosen);
        }
        SetMessageBoxHook({});
        EXPECT_FALSE(Saved);
        ASSERT_FALSE(Shown.isEmpty());
        EXPECT_EQ(Shown.last(), QStringLiteral("保存失败：") + C.Reason + QStringLiteral("\r\n\r\n出错文件：") + C.Target);
        EXPECT_EQ(Form.ModalResult(), mrNone);
    }
    QFile F(Old);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("before\r\n"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
}

// 文本保存 opens in the user's pictures folder, later where a save last went;
// a failed save is not remembered.
TEST(BmpToTxt, SaveDialogOpensInThePicturesOrTheLastSaveFolder)
{
    QTemporaryDir Dir;
    const QString Root = Dir.path() + '/';
    QDir().mkpath(Root + "pics");
    QDir().mkpath(Root + "out");
    const TWindowFolder Saved = FolderData;
    SetOwnModuleFileName(Root + "dll/OvixLib.so");
    SetFolderText(FolderData.PicturesFolder, WideToAnsi(Root + "pics"));
    SetMessageBoxHook([](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    auto Opened = [] {
        TfmBmpToTxt Form;
        QString Seen;
        QTimer::singleShot(0, [&] {
            if (auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                Seen = Dialog->directory().absolutePath();
                Dialog->reject();
            }
        });
        Form.BtnSaveClick();
        return Seen;
    };
    EXPECT_EQ(Opened(), Root + "pics");
    {
        TfmBmpToTxt Form;
        Form.Memo1->setPlainText(QStringLiteral("##"));
        ASSERT_TRUE(Form.SaveToFile(Root + "out/sketch.txt"));
        EXPECT_FALSE(Form.SaveToFile(QStringLiteral("/sys/sketch.txt")));
    }
    EXPECT_EQ(Opened(), Root + "out");
    EXPECT_TRUE(QFile::exists(Root + "OvixSetup.ini"));
    SetMessageBoxHook({});
    SetOwnModuleFileName(QString());
    FolderData = Saved;
}
