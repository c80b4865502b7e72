// The GIF size window and the preview window, driven offscreen.
#include "animation/ui/uGifSetSize.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uPreviewPic.h"
#include "core/ui/MyZyImage.h"
#include "pictures/gif/GifPicture.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Types Keys into the size window's edit once the modal window is up.
void TypeIntoSizeWindow(const std::vector<std::pair<int, QString>> &Keys)
{
    QTimer::singleShot(0, [Keys] {
        auto *W = qobject_cast<TfmGifSetSize *>(QApplication::activeModalWidget());
        ASSERT_NE(W, nullptr);
        QLineEdit *Edit = W->SpinMaxBorder->findChild<QLineEdit *>();
        ASSERT_NE(Edit, nullptr);
        Edit->deselect();
        Edit->setCursorPosition(int(Edit->text().size()));
        for (const auto &[Key, Text] : Keys) {
            QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
            QApplication::sendEvent(Edit, &Press);
        }
    });
}

} // namespace

TEST(GifSetSize, KeysAndResult)
{
    // A letter is swallowed, Enter closes with the value.
    TypeIntoSizeWindow({{Qt::Key_A, "a"}, {Qt::Key_Return, "\r"}});
    EXPECT_EQ(ShowGifSetSize(1200, 300, 10, 20), 300);
    // Backspace and digits pass.
    TypeIntoSizeWindow({{Qt::Key_Backspace, ""},
                        {Qt::Key_Backspace, ""},
                        {Qt::Key_5, "5"},
                        {Qt::Key_0, "0"},
                        {Qt::Key_Enter, "\r"}});
    EXPECT_EQ(ShowGifSetSize(1200, 300, 10, 20), 350);
    // Escape gives 0.
    TypeIntoSizeWindow({{Qt::Key_Escape, ""}});
    EXPECT_EQ(ShowGifSetSize(1200, 300, 10, 20), 0);

    TfmGifSetSize W;
    W.Setup(640, 240);
    EXPECT_EQ(W.SpinMaxBorder->maximum(), 640);
    EXPECT_EQ(W.SpinMaxBorder->minimum(), 10);
    EXPECT_EQ(W.SpinMaxBorder->singleStep(), 10);
    EXPECT_TRUE(W.SpinMaxBorderKeyPress(Qt::Key_Minus, "-"));
    EXPECT_FALSE(W.SpinMaxBorderKeyPress(Qt::Key_7, "7"));
    EXPECT_EQ(W.size(), QSize(145, 65));
    EXPECT_TRUE(W.btnMaxBorder->isDefault());
}

class PreviewPic : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterGifPicture(); }
    QString Save(const QString &Name, int W, int H)
    {
        QImage Img(W, H, QImage::Format_RGB888);
        Img.fill(Qt::darkCyan);
        const QString Path = Dir.path() + "/" + Name;
        EXPECT_TRUE(Img.save(Path));
        return Path;
    }
    QTemporaryDir Dir;
};

TEST_F(PreviewPic, FitsTheWindowAroundThePicture)
{
    const struct {
        int W, H;
        QSize Control;
    } Cases[] = {{400, 300, {400, 300}}, {1320, 450, {660, 225}}, {300, 900, {150, 450}}};
    for (const auto &C : Cases) {
        TfmPreviewPic Form;
        ASSERT_TRUE(Form.LoadPicture(Save("p.jpg", C.W, C.H), nullptr));
        EXPECT_EQ(Form.ImagePreview->size(), C.Control);
        EXPECT_EQ(Form.ImagePreview->pos(), QPoint(3, 3));
        EXPECT_EQ(Form.size(), C.Control + QSize(6, 6));
        EXPECT_TRUE(Form.ImageGif->isHidden());
    }
}

TEST_F(PreviewPic, PlaysGifFilesAndRefusesWhatCannotLoad)
{
    const QString Gif = Dir.path() + "/a.gif";
    {
        TGifPicture Pic;
        for (QColor C : {QColor(Qt::red), QColor(Qt::blue)}) {
            QImage Img(30, 20, QImage::Format_RGB888);
            Img.fill(C);
            TBitmap B;
            B.FromQImage(Img);
            Pic.AddFrame(B);
        }
        ASSERT_TRUE(Pic.SaveToWideFile(Gif));
    }
    {
        TfmPreviewPic Form;
        ASSERT_TRUE(Form.LoadPicture(Gif, nullptr));
        EXPECT_FALSE(Form.ImageGif->isHidden());
        EXPECT_TRUE(Form.ImagePreview->isHidden());
        EXPECT_TRUE(Form.ImageGif->Animating());
        EXPECT_EQ(Form.size(), QSize(36, 26));
    }
    TfmPreviewPic Bad;
    EXPECT_FALSE(Bad.LoadPicture(Dir.path() + "/none.jpg", nullptr));
    EXPECT_FALSE(Bad.LoadPicture(QString(), nullptr));
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(50, 40);
    EXPECT_TRUE(Bad.LoadPicture(QString(), &B));
    EXPECT_EQ(Bad.size(), QSize(56, 46));
}

TEST_F(PreviewPic, ClickOrEscapeCloses)
{
    const QString File = Save("p.png", 80, 60);
    QTimer::singleShot(0, [] {
        auto *W = qobject_cast<TfmPreviewPic *>(QApplication::activeModalWidget());
        ASSERT_NE(W, nullptr);
        W->ImagePreview->OnClick(W->ImagePreview);
    });
    ShowPreviewPic(File, nullptr);  // returns: the click closed it
    QTimer::singleShot(0, [] {
        auto *W = qobject_cast<TfmPreviewPic *>(QApplication::activeModalWidget());
        ASSERT_NE(W, nullptr);
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(W, &Esc);
    });
    ShowPreviewPic(File, nullptr);
}
