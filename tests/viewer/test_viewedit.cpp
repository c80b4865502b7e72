// The view window's file commands, selection tool, paste and crop, and the
// crop and selection-size dialogs.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "browser/uMainStart.h"
#include "codecs/pxformats.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifPicture.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/FileSizeLimit.h"
#include "viewer/uCropDialogs.h"
#include "decorate/ui/uAddStamp.h"
#include "batch/ui/uPrintPreview.h"
#include "platform/print/Printer.h"
#include "view_main.h"

#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QImage>
#include <QImageReader>
#include <QScopeGuard>
#include <QDateTime>
#include <QStackedWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <QListWidget>
#include <QTransform>
#include <functional>
#include <gtest/gtest.h>

using namespace picturefiles;

namespace {

class ViewEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PxCodecStartup();
        RegisterGifPicture();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The run's work folder as the program makes it (no trailing "/").
        Work = CreateWorkFolder(Dir.path());
        ASSERT_FALSE(Work.isEmpty());
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Work));
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        MyViewContent = TMyViewContent();
        OvixConfig.SelMode = 0;
        StartPath.clear();
        ExitMode = 0;
        View = std::make_unique<TfmView>();
        View->FormCreate();
        View->setWindowState(Qt::WindowNoState);
        View->resize(1000, 700);
        View->TickCount = [this] { return Now; };
        for (const char *Name : {"a.bmp", "b.bmp", "c.bmp"})
            Browsed.append(Picture(Name, 40, 20));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes.append(Text);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        FreeDllModule();
        View->FormDestroy();
        View.reset();
    }
    QString Picture(const char *Name, int Width, int Height)
    {
        TBitmap B;
        Blocks(B, Width, Height);
        const QString Path = Dir.filePath(QString::fromUtf8(Name));
        EXPECT_TRUE(WritePicture(B, Path));
        return Path;
    }
    // The shown picture edited: its top-left pixel turned black.
    void Edit()
    {
        TBitmap &B = View->Image1->Picture().Bitmap();
        B.Canvas().Brush.Color = clBlack;
        B.Canvas().FillRect(QRect(0, 0, 1, 1));
        PushUndoStep(View->UndoList, B, 0);
        ASSERT_TRUE(MyViewContent.Modified);
    }
    // The save dialog answers Result with Name.
    void AnswerSave(int Result, const QString &Name = QString())
    {
        View->SaveDialog = [Result, Name](const TBitmap *, const QString &, const QString &, const QString &,
                                          const QString &, bool, bool, int, QString &FileName, int &, bool &) {
            FileName = Name;
            return Result;
        };
    }
    // The save's questions get Answer as it stands when asked; the dialogs
    // library's overwrite question gets OK.
    void AnswerQuestions(const QMessageBox::StandardButton &Answer)
    {
        ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
        FakeLibraryAnswer(1);
        SetMessageBoxHook([this, &Answer](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes.append(Text);
            return Answer;
        });
        Boxes.clear();
    }
    // The main window's list shows Browsed; the window opens on Index.
    bool Show(int Index) { return Host.Show(*View, Browsed, Index); }
    // The main window's browsed files.
    QStringList MainList()
    {
        QStringList Files;
        Host.Main(*View).CollectBrowsedFiles(Files);
        return Files;
    }

    QTemporaryDir Dir;
    QString Work;
    QStringList Browsed;
    QStringList Boxes;
    qint64 Now = 1000;
    TViewTestMain Host{Dir.path()};
    std::unique_ptr<TfmView> View;
};

TEST_F(ViewEdit, SaveDialogResults)
{
    ASSERT_TRUE(Show(0));
    const QString A = Browsed[0];
    const QByteArray Original = ReadBytes(A);

    // 7: nothing saved, the edit stays.
    Edit();
    AnswerSave(spDontSave);
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spDontSave);
    EXPECT_TRUE(MyViewContent.Modified);
    EXPECT_EQ(ReadBytes(A), Original);

    // 6: over the file; the main window's list is read again.
    const QString Extra = Picture("extra.bmp", 4, 4);
    ASSERT_FALSE(MainList().contains(Extra));
    AnswerSave(spOverwrite);
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spOverwrite);
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_NE(ReadBytes(A), Original);
    EXPECT_TRUE(MainList().contains(Extra));

    // 4: a copy beside it, which becomes the shown file.
    Edit();
    AnswerSave(spSaveCopy);
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spSaveCopy);
    const QString Copy = Dir.filePath(QStringLiteral("a_副本.bmp"));
    EXPECT_TRUE(QFileInfo::exists(Copy));
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Copy);
    EXPECT_FALSE(MyViewContent.Modified);

    // 1: under a chosen name, in the chosen format.
    Edit();
    const QString Png = Dir.filePath(QStringLiteral("chosen.png"));
    AnswerSave(spSaveAs, Png);
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spSaveAs);
    EXPECT_TRUE(ReadBytes(Png).startsWith("\x89PNG"));
    EXPECT_FALSE(MyViewContent.Modified);
}

// Leaving with edits: 覆盖保存 refused (an animation keeps frames that one
// frame would lose), 确定 offers another name in the file dialog, not the same
// question again.
TEST_F(ViewEdit, RefusedOverwriteWhileLeavingGoesToTheFileDialog)
{
    const QString Gif = Dir.filePath(QStringLiteral("moving.gif"));
    WriteAnimatedGif(Gif, 3, -1, clWhite);
    Browsed = QStringList{Gif};
    ASSERT_TRUE(Show(0));
    Edit();
    const QByteArray Before = ReadBytes(Gif);
    QList<bool> Asked;
    View->SaveDialog = [&Asked](const TBitmap *, const QString &, const QString &, const QString &, const QString &,
                                bool AskSave, bool, int, QString &, int &, bool &) {
        Asked << AskSave;
        return Asked.size() == 1 ? int(spOverwrite) : int(spCancel);
    };
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), true), spCancel);
    EXPECT_EQ(Asked, (QList<bool>{true, false}));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("不能覆盖原图。\r\n\r\n请确定是否另存为其他文件？"))) << Boxes[0].toStdString();
    EXPECT_EQ(ReadBytes(Gif), Before);
    EXPECT_TRUE(MyViewContent.Modified);
}

TEST_F(ViewEdit, UnmodifiedAnimationSavedAsCopiesOrConverts)
{
    const QString Gif = Dir.filePath(QStringLiteral("moving.gif"));
    WriteAnimatedGif(Gif, 3, -1, clWhite);
    Browsed = QStringList{Gif};
    ASSERT_TRUE(Show(0));
    ASSERT_EQ(MyViewContent.ViewInfo.FrameCount, 3);
    ASSERT_FALSE(MyViewContent.Modified);

    // Over an existing other file of the same type: its bytes, through a rename.
    const QString Target = Dir.filePath(QStringLiteral("target.gif"));
    WriteBytes(Target, QByteArray("old"));
    AnswerSave(spSaveAs, Target);
    View->SaveWithDialog(QStringLiteral("x"), false);
    EXPECT_EQ(ReadBytes(Target), ReadBytes(Gif));

    // Another type converts the shown frame.
    const QString Png = Dir.filePath(QStringLiteral("frame.png"));
    AnswerSave(spSaveAs, Png);
    View->SaveWithDialog(QStringLiteral("x"), false);
    EXPECT_TRUE(ReadBytes(Png).startsWith("\x89PNG"));

    // A name that differs only in case is another file here: it is written.
    const QString Upper = Dir.filePath(QStringLiteral("Moving.gif"));
    WriteBytes(Upper, QByteArray("other"));
    AnswerSave(spSaveAs, Upper);
    View->SaveWithDialog(QStringLiteral("x"), false);
    EXPECT_EQ(ReadBytes(Upper), ReadBytes(Gif));

    // Onto itself: nothing happens.
    const QByteArray Before = ReadBytes(Gif);
    AnswerSave(spSaveAs, Gif);
    View->SaveWithDialog(QStringLiteral("x"), false);
    EXPECT_EQ(ReadBytes(Gif), Before);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Gif);
}

TEST_F(ViewEdit, FailedSaveKeepsTheFileAndTheEdit)
{
    // Alone in its folder, which the main window lists.
    QDir().mkpath(Dir.filePath(QStringLiteral("one")));
    const QString Jpeg = Dir.filePath(QStringLiteral("one/photo.jpg"));
    TBitmap B;
    Blocks(B, 40, 20);
    ASSERT_TRUE(WritePicture(B, Jpeg));
    Browsed = QStringList{Jpeg};
    ASSERT_TRUE(Show(0));
    const QByteArray Original = ReadBytes(Jpeg);
    const QString Extra = Picture("one/extra.bmp", 4, 4);
    // Wider than a JPEG can be: the saver fails.
    TBitmap &Shown = View->Image1->Picture().Bitmap();
    Shown.SetSize(70000, 1);
    PushUndoStep(View->UndoList, Shown, 0);
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);
    View->MenuSaveClick();
    EXPECT_EQ(ReadBytes(Jpeg), Original);
    EXPECT_TRUE(MyViewContent.Modified);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Jpeg);
    EXPECT_FALSE(MainList().contains(Extra));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("保存失败：写入图片数据时出错"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("出错文件：") + Jpeg));

    // Every failed way says why, and the edit stays.
    Shown.SetSize(40, 20);
    PushUndoStep(View->UndoList, Shown, 0);
    const struct {
        int Result;
        QString Target, Reason;
    } Failures[] = {
        {spSaveAs, Dir.filePath(QStringLiteral("missing/x.png")), QStringLiteral("目标文件夹不存在")},
        {spSaveAs, Dir.filePath(QStringLiteral("missing/x.bmp")), QStringLiteral("目标文件夹不存在")},
        {spSaveAs, Dir.filePath(QStringLiteral("x.psd")), QStringLiteral("不能保存为这种格式的图片")},
    };
    for (const auto &F : Failures) {
        Boxes.clear();
        AnswerSave(F.Result, F.Target);
        EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), F.Result);
        ASSERT_EQ(Boxes.size(), 1) << F.Target.toStdString();
        EXPECT_EQ(Boxes[0], QStringLiteral("保存失败：") + F.Reason + QStringLiteral("\r\n\r\n出错文件：") + F.Target);
        EXPECT_TRUE(MyViewContent.Modified);
        EXPECT_FALSE(QFileInfo::exists(F.Target));
    }
    // Over a file whose folder may not be written (as a user other than root).
    QFile::setPermissions(Dir.filePath(QStringLiteral("one")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(Dir.filePath(QStringLiteral("one"))).isWritable()) {
        Boxes.clear();
        View->MenuSaveClick();
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("保存失败：无法在目标文件夹中写入文件")));
        EXPECT_EQ(ReadBytes(Jpeg), Original);
        EXPECT_TRUE(MyViewContent.Modified);
    }
    QFile::setPermissions(Dir.filePath(QStringLiteral("one")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);

    // A copy whose source is gone leaves the target too.
    const QString Target = Dir.filePath(QStringLiteral("keep.gif"));
    WriteBytes(Target, QByteArray("keep"));
    EXPECT_FALSE(CopyFileAs(Dir.filePath(QStringLiteral("missing.gif")), Target));
    EXPECT_EQ(ReadBytes(Target), QByteArray("keep"));
}

// A transparent picture: opaque red with a clear top row and a half-clear
// left column, so turns, flips and crops can be told apart.
QImage ClearPicture(int Width, int Height)
{
    QImage Source(Width, Height, QImage::Format_ARGB32);
    Source.fill(QColor(200, 10, 10, 255));
    for (int x = 0; x < Width; ++x)
        Source.setPixelColor(x, 0, QColor(0, 0, 255, 0));
    for (int y = 1; y < Height; ++y)
        Source.setPixelColor(0, y, QColor(10, 200, 10, 128));
    return Source;
}

// A PNG through Qt's writer and reader, a TIFF through the program's own.
bool WriteClear(const QImage &Picture, const QString &File)
{
    if (File.endsWith(QLatin1String(".png")))
        return Picture.save(File);
    TBitmap B;
    B.FromQImage(Picture);
    B.SetAlphaFormat(afDefined);
    return SavePictureFile(B, File, -1, QString(), 5, 0, 0);
}

QImage ReadClear(const QString &File)
{
    if (File.endsWith(QLatin1String(".png")))
        return QImage(File).convertToFormat(QImage::Format_ARGB32);
    TBitmap B;
    int Index = 0, Count = 1;
    if (!LoadPictureFrameKeepAlpha(B, File, Index, Count, 1))
        return QImage();
    return B.ToQImage().convertToFormat(QImage::Format_ARGB32);
}

// The alpha of every pixel, row by row.
QList<int> AlphaOf(const QImage &Picture)
{
    QList<int> Alpha;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x)
            Alpha.append(Picture.pixelColor(x, y).alpha());
    return Alpha;
}

// A transparent picture keeps its alpha through the edits that can keep it,
// and 覆盖保存 writes it back with it, nothing asked but the overwrite.
TEST_F(ViewEdit, TransparentPicturesKeepTheirAlphaThroughEditsAndSave)
{
    struct Case {
        const char *Name;
        std::function<void(TfmView &)> Edit;
        std::function<QImage(const QImage &)> Expected;
    };
    const QTransform Left = QTransform().rotate(-90), Right = QTransform().rotate(90);
    const Case Cases[] = {
        {"左旋", [](TfmView &V) { V.tBtnRotate_90->trigger(); }, [&](const QImage &I) { return I.transformed(Left); }},
        {"右旋", [](TfmView &V) { V.tBtnRotate->trigger(); }, [&](const QImage &I) { return I.transformed(Right); }},
        {"左右翻转", [](TfmView &V) { V.MenuRotateH->trigger(); },
         [](const QImage &I) { return I.mirrored(true, false); }},
        {"上下翻转", [](TfmView &V) { V.MenuRotateV->trigger(); },
         [](const QImage &I) { return I.mirrored(false, true); }},
        {"裁剪",
         [](TfmView &V) {
             V.CreateSelection({0, 0}, {20, 10});
             V.MenuImageCropClick();
         },
         [](const QImage &I) { return I.copy(0, 0, 20, 10); }},
        {"两次左旋后撤销一次",
         [](TfmView &V) {
             V.tBtnRotate_90->trigger();
             V.tBtnRotate_90->trigger();
             V.MenuUndoClick();
         },
         [&](const QImage &I) { return I.transformed(Left); }},
        {"撤销到原图后重做",
         [](TfmView &V) {
             V.tBtnRotate->trigger();
             V.MenuUndoClick();
             V.MenuRedoClick();
         },
         [&](const QImage &I) { return I.transformed(Right); }},
    };
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);
    OvixConfig.SelMode = 1;
    MyViewContent.SizeMode = 1; // actual size: selection points are picture pixels
    const QImage Source = ClearPicture(30, 20);
    for (const char *Type : {"png", "tif"}) {
        for (const Case &C : Cases) {
            const QString File = Dir.filePath(QStringLiteral("clear.") + QLatin1String(Type));
            ASSERT_TRUE(WriteClear(Source, File)) << Type;
            Browsed = QStringList{File};
            ASSERT_TRUE(Show(0)) << C.Name;
            ASSERT_EQ(View->Image1->Picture().Bitmap().PixelFormat(), pf32bit) << Type << " " << C.Name;
            C.Edit(*View);
            ASSERT_TRUE(MyViewContent.Modified) << C.Name;
            Boxes.clear();
            View->MenuSaveClick();
            EXPECT_TRUE(Boxes.isEmpty()) << C.Name << " " << Boxes.value(0).toStdString();
            EXPECT_FALSE(MyViewContent.Modified) << C.Name;
            const QImage Saved = ReadClear(File);
            const QImage Expected = C.Expected(Source);
            ASSERT_EQ(Saved.size(), Expected.size()) << Type << " " << C.Name;
            EXPECT_EQ(AlphaOf(Saved), AlphaOf(Expected)) << Type << " " << C.Name;
            // The visible colours are the picture's own.
            const QPoint Opaque(Expected.width() / 2, Expected.height() / 2);
            EXPECT_EQ(Saved.pixelColor(Opaque), Expected.pixelColor(Opaque)) << Type << " " << C.Name;
        }
    }
}

// An edit that works on 24 bits only flattens the picture: saving it in a
// format that could keep the transparency asks first, and Cancel keeps the
// edit unsaved. A format without transparency, chosen by the user, asks nothing.
TEST_F(ViewEdit, SavingAFlattenedTransparentPictureAsks)
{
    QDir(Dir.path()).mkpath(QStringLiteral("Extend"));
    WriteBytes(Dir.filePath(QStringLiteral("Extend/AutoEffList.ini")),
               QString::fromUtf8("[Studio]\nw=40\nh=30\ncols=2\nItem0=\"反 色\",265\n").toUtf8());
    const QString Png = Dir.filePath(QStringLiteral("clear.png"));
    ASSERT_TRUE(ClearPicture(30, 20).save(Png));
    const QByteArray Original = ReadBytes(Png);
    Browsed = QStringList{Png};
    ASSERT_TRUE(Show(0));
    View->NotebookProperty->setCurrentIndex(4);
    View->RzPageControl[4]->setCurrentIndex(0);
    View->RzPageControl1Change();
    auto *Studio = View->findChild<QListWidget *>(QStringLiteral("lvStudio"));
    ASSERT_TRUE(Studio && Studio->count() == 1);
    View->lvBaseToolsMouseDown(Studio, Studio->item(0));
    ASSERT_TRUE(MyViewContent.Modified);
    // The clear row was white before the inversion, not black.
    EXPECT_EQ(View->Image1->Picture().Bitmap().ToQImage().pixelColor(5, 0), QColor(0, 0, 0));
    EXPECT_EQ(View->Image1->Picture().Bitmap().PixelFormat(), pf24bit);

    QMessageBox::StandardButton Answer = QMessageBox::Cancel;
    AnswerQuestions(Answer);
    View->MenuSaveClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("原图的透明部分在编辑时不能保留"))) << Boxes[0].toStdString();
    EXPECT_EQ(ReadBytes(Png), Original);
    EXPECT_TRUE(MyViewContent.Modified);
    // As a TIFF, which could keep it, the same question.
    AnswerSave(spSaveAs, Dir.filePath(QStringLiteral("clear.tif")));
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spSaveAs);
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("clear.tif"))));
    // As a JPEG there is nothing to ask.
    const QString Jpeg = Dir.filePath(QStringLiteral("clear.jpg"));
    AnswerSave(spSaveAs, Jpeg);
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spSaveAs);
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(Jpeg));
    // The window now names the saved file; the original is shown again.
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Jpeg);
    ASSERT_TRUE(Show(0));

    Answer = QMessageBox::Ok;
    View->lvBaseToolsMouseDown(Studio, Studio->item(0));
    View->MenuSaveClick();
    EXPECT_EQ(Boxes.size(), 3);
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_FALSE(QImage(Png).hasAlphaChannel());
}

// A half-transparent red circle on a clear ground; shown over white it is
// (255, 127, 127) on white.
QImage HalfClearCircle()
{
    QImage Source(200, 100, QImage::Format_ARGB32);
    Source.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if ((x - 150) * (x - 150) + (y - 50) * (y - 50) <= 30 * 30)
                Source.setPixelColor(x, y, QColor(255, 0, 0, 128));
    return Source;
}

// The pixel as a window shows it: over white.
QColor OverWhite(const QImage &Picture, QPoint At)
{
    const QColor C = Picture.pixelColor(At);
    const int A = C.alpha();
    auto Mix = [A](int V) { return (V * A + 255 * (255 - A) + 127) / 255; };
    return QColor(Mix(C.red()), Mix(C.green()), Mix(C.blue()));
}

// Every edit that drops the alpha lays the picture over white, as the save's
// question says: an edit of the transparent picture shows and saves what the
// same edit of the picture flattened on white gives, and the edits that only
// move pixels keep the circle (255, 127, 127) and the ground white.
TEST_F(ViewEdit, EditsThatDropTransparencyFillItWithWhite)
{
    QDir(Dir.path()).mkpath(QStringLiteral("Extend"));
    WriteBytes(Dir.filePath(QStringLiteral("Extend/AutoEffList.ini")),
               QString::fromUtf8("[BaseTools]\nw=40\nh=30\ncols=2\nItem0=色彩增强,102\n").toUtf8());
    struct Case {
        const char *Name;
        std::function<void(TfmView &)> Edit;
        bool Recolours;
        QPoint Circle, Ground; // in the edited picture
    };
    // The crop dialog crops the right half; the text goes to the top-left corner.
    auto Crop = [](TForm &Form) {
        auto *Dialog = dynamic_cast<TfmCrop *>(&Form);
        if (!Dialog)
            return int(mrCancel);
        Dialog->tBtnType1Click(0);
        Dialog->PixKitView1->SetSelection(QRect(100, 0, 100, 100));
        Dialog->tBtnOKClick();
        return int(mrOk);
    };
    auto Text = [](TForm &Form) {
        auto *Stamp = dynamic_cast<TfmAddStamp *>(&Form);
        if (!Stamp)
            return int(mrCancel);
        Stamp->FirstActivate();
        Stamp->MemoWord->setPlainText(QStringLiteral("Hi"));
        TStampLayer &L = Stamp->Layers.Layer(Stamp->Layers.Count() - 1);
        L.PosX = L.PosY = 0;
        L.Width = 30;
        L.Height = 20;
        Stamp->BtnOKClick();
        return int(mrOk);
    };
    const Case Cases[] = {
        {"裁剪",
         [&](TfmView &V) {
             TForm::SetModalHook(Crop);
             V.tBtnCrop->trigger();
         },
         false, {50, 50}, {2, 98}},
        {"文字",
         [&](TfmView &V) {
             TForm::SetModalHook(Text);
             V.MenuStampClick(10);
         },
         false, {150, 50}, {60, 90}},
        {"左右翻转", [](TfmView &V) { V.MenuRotateH->trigger(); }, false, {50, 50}, {190, 90}},
        {"粘贴",
         [](TfmView &V) {
             TBitmap &Pasted = V.ImagePaste->Picture().Bitmap();
             Pasted.SetPixelFormat(pf24bit);
             Pasted.SetSize(10, 10);
             Pasted.Canvas().Brush.Color = clBlue;
             Pasted.Canvas().FillRect(QRect(0, 0, 10, 10));
             V.ImagePaste->setGeometry(QRect(V.Image1->pos(), QSize(10, 10)));
             V.ImagePaste->show();
             V.CommitFloatingPaste();
         },
         false, {150, 50}, {60, 90}},
        {"色彩增强",
         [](TfmView &V) {
             V.NotebookProperty->setCurrentIndex(1);
             V.RzPageControl[1]->setCurrentIndex(1);
             V.RzPageControl1Change();
             auto *List = V.findChild<QListWidget *>(QStringLiteral("lvBaseTools"));
             ASSERT_TRUE(List && List->count() == 1);
             V.lvBaseToolsMouseDown(List, List->item(0));
         },
         true, {150, 50}, {60, 90}},
    };
    auto NoHook = qScopeGuard([] { TForm::SetModalHook({}); });
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    AnswerQuestions(Answer);
    OvixConfig.SelMode = 0;
    MyViewContent.SizeMode = 1;
    const QImage Clear = HalfClearCircle();
    QImage Flat(Clear.size(), QImage::Format_RGB32);
    for (int y = 0; y < Clear.height(); ++y)
        for (int x = 0; x < Clear.width(); ++x)
            Flat.setPixelColor(x, y, OverWhite(Clear, {x, y}));
    ASSERT_EQ(Flat.pixelColor(150, 50), QColor(255, 127, 127));
    // The edit of File: the picture shown after it, and the file saved over.
    auto Edited = [&](const Case &C, const QImage &Source, const QString &File, QImage &Saved) {
        EXPECT_TRUE(Source.save(File));
        Browsed = QStringList{File};
        EXPECT_TRUE(Show(0));
        C.Edit(*View);
        TForm::SetModalHook({});
        EXPECT_TRUE(MyViewContent.Modified);
        const QImage Shown = View->Image1->Picture().Bitmap().ToQImage().convertToFormat(QImage::Format_ARGB32);
        View->MenuSaveClick();
        EXPECT_FALSE(MyViewContent.Modified);
        Saved = QImage(File).convertToFormat(QImage::Format_ARGB32);
        return Shown;
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        QImage Saved, FlatSaved;
        const QImage Shown = Edited(C, Clear, Dir.filePath(QStringLiteral("clear.png")), Saved);
        const QImage FlatShown = Edited(C, Flat, Dir.filePath(QStringLiteral("flat.png")), FlatSaved);
        ASSERT_EQ(Shown.size(), FlatShown.size());
        ASSERT_EQ(Saved.size(), Shown.size());
        for (const QPoint &At : {C.Circle, C.Ground}) {
            // On screen the window shows its picture over white.
            EXPECT_EQ(OverWhite(Shown, At), OverWhite(FlatShown, At)) << At.x() << "," << At.y();
            EXPECT_EQ(OverWhite(Saved, At), OverWhite(FlatShown, At)) << At.x() << "," << At.y();
        }
        if (!C.Recolours) {
            EXPECT_EQ(OverWhite(Saved, C.Circle), QColor(255, 127, 127));
            EXPECT_EQ(OverWhite(Saved, C.Ground), QColor(Qt::white));
        }
    }
}

// A 16-bit picture is edited with 8 bits a sample: saving an edit in a type
// that keeps 16 bits asks first, and Cancel keeps the file and the edit. A
// JPEG, chosen by the user, asks nothing. A turn alone asks nothing and the
// file keeps its 16 bits.
TEST_F(ViewEdit, SavingASixteenBitPictureAsks)
{
    QImage Deep(30, 20, QImage::Format_RGBX64);
    Deep.fill(QColor(10, 200, 30));
    Deep.setPixelColor(0, 0, QColor::fromRgba64(0x1234, 0x5678, 0x9abc));
    const QString Png = Dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(Deep.save(Png));
    ASSERT_TRUE(FileHasDeepSamples(Png));
    ASSERT_FALSE(FileHasDeepSamples(Dir.filePath(QStringLiteral("missing.png"))));
    Browsed = QStringList{Png};
    ASSERT_TRUE(Show(0));
    View->tBtnRotate->trigger();
    ASSERT_TRUE(MyViewContent.Modified);
    QMessageBox::StandardButton Answer = QMessageBox::Cancel;
    AnswerQuestions(Answer);
    View->MenuSaveClick();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.value(0).toStdString();
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_TRUE(FileHasDeepSamples(Png));
    const QImage Turned(Png);
    ASSERT_EQ(Turned.size(), QSize(20, 30));
    // The corner's 16 bits went with it, a quarter turn on.
    const QRgba64 Corner = Turned.pixelColor(19, 0).rgba64();
    const QRgba64 Other = Turned.pixelColor(0, 29).rgba64();
    EXPECT_TRUE(Corner.red() == 0x1234 || Other.red() == 0x1234);
    ASSERT_TRUE(Show(0));

    const QByteArray Original = ReadBytes(Png);
    Edit();
    View->MenuSaveClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("原图每个颜色通道为16位"))) << Boxes[0].toStdString();
    EXPECT_EQ(ReadBytes(Png), Original);
    EXPECT_TRUE(MyViewContent.Modified);
    const QString Jpeg = Dir.filePath(QStringLiteral("deep.jpg"));
    AnswerSave(spSaveAs, Jpeg);
    EXPECT_EQ(View->SaveWithDialog(QStringLiteral("x"), false), spSaveAs);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(Jpeg));
    // The window now names the saved file; the original is shown again.
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Jpeg);
    ASSERT_TRUE(Show(0));

    Answer = QMessageBox::Ok;
    Edit();
    View->MenuSaveClick();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_FALSE(FileHasDeepSamples(Png));
}

// 覆盖保存 on a disk that fills up during the write: the photo stays as it
// was, the edit stays unsaved and the failure is said.
TEST_F(ViewEdit, SaveOnAFullDiskKeepsThePhoto)
{
    const QString File = Dir.filePath(QStringLiteral("noise.jpg"));
    QImage Noise(160, 120, QImage::Format_RGB888);
    for (int y = 0; y < Noise.height(); ++y)
        for (int x = 0; x < Noise.width(); ++x)
            Noise.setPixelColor(x, y, QColor((x * 37 + y * 91) % 256, (x * x + y * 7) % 256, (x * y * 13) % 256));
    TBitmap B;
    B.FromQImage(Noise);
    ASSERT_TRUE(SavePictureFile(B, File, 95, QString(), 5, 0, 0));
    Browsed = QStringList{File};
    ASSERT_TRUE(Show(0));
    Edit();
    // The size the save writes, so the disk fills a little before its end.
    const QString Scratch = Dir.filePath(QStringLiteral("scratch.jpg"));
    ASSERT_TRUE(SavePictureAtQualityLevel(View->Image1->Picture().Bitmap(), Scratch, File, false));
    const qint64 Size = QFileInfo(Scratch).size();
    ASSERT_GT(Size, 20000);
    const QByteArray Original = ReadBytes(File);
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);
    Boxes.clear();
    for (const qint64 Room : {Size - 300, Size - 9000}) {
        SCOPED_TRACE(Room);
        {
            const TFileSizeLimit Full{rlim_t(Room)};
            View->MenuSaveClick();
        }
        EXPECT_EQ(ReadBytes(File), Original);
        EXPECT_TRUE(MyViewContent.Modified);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().startsWith(QStringLiteral("保存失败："))) << Boxes.last().toStdString();
    }
}

// A picture that has its alpha channel keeps it in a PNG.
TEST(PictureSaver, PngKeepsTheBitmapsAlpha)
{
    QTemporaryDir Dir;
    TBitmap B;
    B.SetPixelFormat(pf32bit);
    B.SetSize(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 4;
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = uint8_t(x * 60);
        }
    for (TAlphaFormat Format : {afDefined, afIgnored}) {
        B.SetAlphaFormat(Format);
        const QString Png = Dir.filePath(QStringLiteral("a%1.png").arg(int(Format)));
        ASSERT_TRUE(SavePictureFile(B, Png, 4, QString(), 5, 0, 0));
        const QImage Saved(Png);
        EXPECT_EQ(Saved.hasAlphaChannel(), Format == afDefined);
        EXPECT_EQ(Saved.pixelColor(2, 1).alpha(), Format == afDefined ? 120 : 255);
        EXPECT_EQ(Saved.pixelColor(3, 0).red(), 30);
    }
}

// The mailed picture is prepared in a folder of its own in the work folder
// and named after the picture; each mail gets a new folder.
TEST_F(ViewEdit, MailedPictureIsNamedAfterThePicture)
{
    ASSERT_TRUE(Show(0));
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    const QRegularExpression Sent(QStringLiteral("SendEmail (.*)\n"));
    for (const char *Folder : {"OvixEmail1", "OvixEmail2"}) {
        const qsizetype Before = FakeLibraryLog().size();
        View->MenuEmailClick();
        const QRegularExpressionMatch M = Sent.match(FakeLibraryLog().mid(Before));
        ASSERT_TRUE(M.hasMatch()) << FakeLibraryLog().toStdString();
        const QString Mail = AnsiToWide(WideToAnsi(M.captured(1)));
        EXPECT_EQ(Mail, Work + QLatin1Char('/') + QLatin1String(Folder) + QStringLiteral("/a.jpg"));
        // The stand-in dialog halves the size: the picture's own shape.
        QImageReader Reader(Mail);
        EXPECT_EQ(Reader.format(), "jpeg");
        EXPECT_EQ(Reader.size(), QSize(20, 10));
    }
    // An edit saved as a copy at the question: the copy is what is mailed.
    Edit();
    AnswerSave(spSaveCopy);
    const qsizetype Before = FakeLibraryLog().size();
    View->MenuEmailClick();
    EXPECT_TRUE(Sent.match(FakeLibraryLog().mid(Before)).hasMatch());
    EXPECT_EQ(QDir(Work + QStringLiteral("/OvixEmail3")).entryList(QDir::Files),
              QStringList{QStringLiteral("a_副本.jpg")});
    // A size no JPEG can hold (a percentage typed with extra digits) is
    // refused at once: nothing is made or mailed.
    FakeLibraryMailPercent(1000000);
    Boxes.clear();
    const qsizetype Huge = FakeLibraryLog().size();
    View->MenuEmailClick();
    FakeLibraryMailPercent(50);
    EXPECT_FALSE(Sent.match(FakeLibraryLog().mid(Huge)).hasMatch());
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("保存转换图片失败，已取消发送！")});
    EXPECT_FALSE(QDir(Work + QStringLiteral("/OvixEmail4")).exists());
    // Two pictures of one name in one mail.
    const QString Folder = MakeMailFolder();
    ASSERT_FALSE(Folder.isEmpty());
    const QString First = MailAttachmentName(Folder, Dir.filePath(QStringLiteral("x.png")));
    WriteBytes(First, QByteArray("x"));
    EXPECT_EQ(QFileInfo(First).fileName(), QStringLiteral("x.jpg"));
    EXPECT_EQ(QFileInfo(MailAttachmentName(Folder, Dir.filePath(QStringLiteral("x.bmp")))).fileName(),
              QStringLiteral("x_2.jpg"));
}

TEST_F(ViewEdit, SaveInPlaceAsksFirst)
{
    ASSERT_TRUE(Show(0));
    const QByteArray Original = ReadBytes(Browsed[0]);
    Edit();
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(2);
    View->MenuSaveClick();
    EXPECT_EQ(FakeLibraryPromptCount(), 1);
    EXPECT_EQ(ReadBytes(Browsed[0]), Original);
    FakeLibraryAnswer(1);
    View->MenuSaveClick();
    EXPECT_NE(ReadBytes(Browsed[0]), Original);
    EXPECT_FALSE(MyViewContent.Modified);
}

TEST_F(ViewEdit, DeleteForGoodShowsTheNextPicture)
{
    ASSERT_TRUE(Show(0));
    const QString A = Browsed[0];
    // The Delete key with a floating picture discards the picture only.
    View->ImagePaste->Picture().Bitmap().SetSize(4, 4);
    View->ImagePaste->show();
    View->MenuFileDel->trigger();
    EXPECT_TRUE(View->ImagePaste->isHidden());
    EXPECT_TRUE(QFileInfo::exists(A));

    View->MenuFileDelDirectClick(1);
    EXPECT_FALSE(QFileInfo::exists(A));
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("即将彻底删除图片：")));
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Browsed[1]);
    // The main window's list was read again; the position counts what is left.
    EXPECT_EQ(MainList(), Browsed.mid(1));
    EXPECT_EQ(View->Panel_0->text(), "1/2");
    // The last picture deleted: the one before it, at the new end.
    View->MenuLastPage->trigger();
    ASSERT_EQ(MyViewContent.ViewInfo.FileName, Browsed[2]);
    EXPECT_EQ(View->Panel_0->text(), "2/2");
    View->MenuFileDelDirectClick(1);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Browsed[1]);
    EXPECT_EQ(View->Panel_0->text(), "1/1");
}

TEST_F(ViewEdit, PrintWithEditsPrintsTheFileAndKeepsModified)
{
    ASSERT_TRUE(Show(0));
    Edit();
    // The print preview window's pictures; the save question answered with "do not save".
    QStringList Printed;
    ::Printer().SetFileOutput(Dir.filePath(QStringLiteral("p.pdf")));
    TForm::SetModalHook([&Printed](TForm &Form) {
        if (auto *Preview = qobject_cast<TfmPrintPreview *>(&Form))
            Printed = Preview->PictureFiles();
        return int(mrCancel);
    });
    AnswerSave(spDontSave);
    View->MenuPrintClick();
    TForm::SetModalHook({});
    ::Printer().SetFileOutput(QString());
    EXPECT_EQ(Printed, QStringList{Browsed[0]});
    EXPECT_TRUE(MyViewContent.Modified);
    EXPECT_FALSE(HasUndoSteps(View->UndoList));

    // The printing itself, into a PDF.
    QPrinter Printer;
    Printer.setOutputFormat(QPrinter::PdfFormat);
    const QString Pdf = Dir.filePath(QStringLiteral("out.pdf"));
    Printer.setOutputFileName(Pdf);
    EXPECT_TRUE(PrintPictureFiles(Printer, {Browsed[0], Dir.filePath(QStringLiteral("none.bmp")), Browsed[1]}));
    EXPECT_TRUE(ReadBytes(Pdf).startsWith("%PDF"));
    EXPECT_FALSE(PrintPictureFiles(Printer, {Dir.filePath(QStringLiteral("none.bmp"))}));
}

// A photo tagged 6 shown as stored (EXIF turning off): turned in the window
// and then cut to another size, it is saved with orientation 1, so every
// reader shows the pixels as the window did; turns that cancel out, or were
// undone, keep the tag. The EXIF size is the size written.
TEST_F(ViewEdit, TurnsBeforeOtherEditsSaveTheOrientationOfThePixels)
{
    struct Case {
        const char *Name;
        std::function<void(TfmView &)> Turn;
        int Orientation;
    };
    const Case Cases[] = {
        {"右旋", [](TfmView &V) { V.tBtnRotate->trigger(); }, 1},
        {"左右翻转", [](TfmView &V) { V.MenuRotateH->trigger(); }, 1},
        {"左旋再右旋",
         [](TfmView &V) {
             V.tBtnRotate_90->trigger();
             V.tBtnRotate->trigger();
         },
         6},
        {"右旋后撤销",
         [](TfmView &V) {
             V.tBtnRotate->trigger();
             V.MenuUndoClick();
         },
         6},
        {"右旋撤销又重做",
         [](TfmView &V) {
             V.tBtnRotate->trigger();
             V.MenuUndoClick();
             V.MenuRedoClick();
         },
         1},
    };
    const bool SavedRotate = ExifRotate.load();
    ExifRotate = false;
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);
    OvixConfig.SelMode = 1;
    MyViewContent.SizeMode = 1; // actual size: selection points are picture pixels
    TBitmap Stored;
    Blocks(Stored, 64, 48);
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Dir.filePath(QStringLiteral("tag6.jpg"));
        ASSERT_TRUE(WriteJpegWithExif(Stored, File, 6, 64, 48, 0, 0));
        Browsed = QStringList{File};
        ASSERT_TRUE(Show(0));
        C.Turn(*View);
        // Cut to a size that is not the picture's turned.
        const TBitmap &Shown = View->Image1->Picture().Bitmap();
        const QSize Cut(Shown.Width() - 8, Shown.Height() - 4);
        View->CreateSelection({0, 0}, {Cut.width(), Cut.height()});
        View->MenuImageCropClick();
        ASSERT_EQ(QSize(Shown.Width(), Shown.Height()), Cut);
        TBitmap Expected;
        Expected.Assign(Shown);
        Boxes.clear();
        View->MenuSaveClick();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.value(0).toStdString();
        EXPECT_FALSE(MyViewContent.Modified);
        const QJsonObject Tags = exiftoolrun::ReadGrouped(File);
        EXPECT_EQ(Tags.value("IFD0:Orientation").toInt(), C.Orientation);
        EXPECT_EQ(Tags.value("ExifIFD:ExifImageWidth").toInt(), Cut.width());
        EXPECT_EQ(Tags.value("ExifIFD:ExifImageHeight").toInt(), Cut.height());
        // The stored pixels are the window's.
        TBitmap Written;
        ASSERT_TRUE(LoadPictureFile(Written, File, 1));
        ASSERT_EQ(QSize(Written.Width(), Written.Height()), Cut);
        const QImage A = Written.ToQImage(), B = Expected.ToQImage();
        for (const QPoint P : {QPoint(2, 2), QPoint(Cut.width() - 3, 2), QPoint(2, Cut.height() - 3)}) {
            const QColor a = A.pixelColor(P), b = B.pixelColor(P);
            EXPECT_LT(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 40)
                << P.x() << "," << P.y();
        }
    }
    ExifRotate = SavedRotate;
}

TEST_F(ViewEdit, MetadataPageAndExifRemoval)
{
    const QString Jpeg = Dir.filePath(QStringLiteral("exif.jpg"));
    TBitmap B;
    Blocks(B, 40, 20);
    ASSERT_TRUE(WriteJpegWithExif(B, Jpeg, 1, 40, 20, 0, 0));
    const QString Png = Picture("plain.png", 40, 20);
    Browsed = QStringList{Jpeg, Png};
    ASSERT_TRUE(Show(0));
    View->NotebookProperty->setCurrentIndex(0);
    const QString Text = View->GridExif->toPlainText();
    EXPECT_TRUE(Text.startsWith(QStringLiteral("文件名=exif.jpg\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("类型=JPG 文件")));
    EXPECT_TRUE(Text.contains(QStringLiteral("图像大小=40x20")));

    const qint64 WithExif = QFileInfo(Jpeg).size();
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);
    // A write that fails (the file may grow no further than 1 KB) says why
    // and leaves the photo.
    {
        const QByteArray Original = ReadBytes(Jpeg);
        {
            const TFileSizeLimit Full(256);
            View->bsSkintBtnDelExifClick();
        }
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().startsWith(QStringLiteral("清除EXIF信息失败：文件超出了允许的大小")))
            << Boxes.last().toStdString();
        EXPECT_EQ(ReadBytes(Jpeg), Original);
    }
    View->bsSkintBtnDelExifClick();
    EXPECT_EQ(FakeLibraryPromptCount(), 2);
    EXPECT_EQ(Boxes.last(), QStringLiteral("已成功清除当前图片的EXIF信息！"));
    EXPECT_LT(QFileInfo(Jpeg).size(), WithExif);

    // A PNG: no question, nothing rewritten, and the saver says so.
    const QByteArray Before = ReadBytes(Png);
    MyViewContent.FileIndex = 1;
    View->LoadAndShowPicture(QString(), false);
    View->bsSkintBtnDelExifClick();
    EXPECT_EQ(FakeLibraryPromptCount(), 2);
    EXPECT_FALSE(RemoveJpegExif(Png));
    EXPECT_EQ(ReadBytes(Png), Before);

    // The read-only box follows the file.
    View->SetFileAttributes(Png, true, false);
    EXPECT_FALSE(QFileInfo(Png).permissions() & QFileDevice::WriteOwner);
    View->SetFileAttributes(Png, false, false);
    EXPECT_TRUE(QFileInfo(Png).permissions() & QFileDevice::WriteOwner);
}

// After the window's own writes of its file, 覆盖保存 asks nothing about
// changes made elsewhere: a copy or a save-as the window now shows, the same
// file saved again, EXIF removed. A change made by another program is still
// asked about, also when EXIF was removed after it.
TEST_F(ViewEdit, OwnWritesDoNotCountAsChangesElsewhere)
{
    const QString Changed = QStringLiteral("该图片在打开后已被其他程序修改");
    struct Case {
        const char *Name;
        std::function<void(const QString &)> Before;
        bool Asked;
    };
    const Case Cases[] = {
        {"保存副本",
         [this](const QString &) {
             Edit();
             AnswerSave(spSaveCopy);
             View->SaveWithDialog(QStringLiteral("x"), false);
         },
         false},
        {"另存为",
         [this](const QString &File) {
             Edit();
             AnswerSave(spSaveAs, QFileInfo(File).absolutePath() + QStringLiteral("/other.jpg"));
             View->SaveWithDialog(QStringLiteral("x"), false);
         },
         false},
        {"另存为同一文件",
         [this](const QString &File) {
             Edit();
             AnswerSave(spSaveAs, File);
             View->SaveWithDialog(QStringLiteral("x"), false);
         },
         false},
        {"清除EXIF", [this](const QString &) { View->bsSkintBtnDelExifClick(); }, false},
        {"别处修改后清除EXIF",
         [this](const QString &File) {
             TBitmap Other;
             Blocks(Other, 30, 30);
             ASSERT_TRUE(WriteJpegWithExif(Other, File, 1, 30, 30, 0, 0));
             View->bsSkintBtnDelExifClick();
         },
         true},
    };
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Folder(Dir.filePath(QStringLiteral("caseXXXXXX")));
        const QString File = Folder.filePath(QStringLiteral("photo.jpg"));
        TBitmap B;
        Blocks(B, 40, 20);
        ASSERT_TRUE(WriteJpegWithExif(B, File, 1, 40, 20, 0, 0));
        Browsed = QStringList{File};
        ASSERT_TRUE(Show(0));
        C.Before(File);
        ASSERT_FALSE(MyViewContent.Modified);
        const QString Shown = MyViewContent.ViewInfo.FileName;
        // An edit the save must keep: a picture of another size.
        TBitmap &Picture = View->Image1->Picture().Bitmap();
        Picture.SetSize(24, 16);
        PushUndoStep(View->UndoList, Picture, 0);
        // The question, when it comes, is answered Cancel.
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes.append(Text);
            return QMessageBox::Cancel;
        });
        Boxes.clear();
        View->MenuSaveClick();
        const bool Asked = !Boxes.isEmpty() && Boxes[0].startsWith(Changed);
        EXPECT_EQ(Asked, C.Asked) << Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(MyViewContent.Modified, C.Asked);
        int Width = 0, Height = 0;
        ASSERT_TRUE(GetPictureDimensions(Shown, Width, Height));
        EXPECT_EQ(QSize(Width, Height), C.Asked ? QSize(30, 30) : QSize(24, 16));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes.append(Text);
            return QMessageBox::Ok;
        });
    }
}

// After a save or EXIF removal the status bar and the metadata page tell of
// the file written: its size in bytes, its date, the picture's size and the
// orientation the file keeps.
TEST_F(ViewEdit, WhatIsShownFollowsTheFileWritten)
{
    const bool SavedRotate = ExifRotate.load();
    ExifRotate = true;
    const auto Restore = qScopeGuard([SavedRotate] { ExifRotate = SavedRotate; });
    const QString Jpeg = Dir.filePath(QStringLiteral("tag6.jpg"));
    TBitmap Stored;
    Blocks(Stored, 64, 48);
    // Written long ago: a date the window could not show after a write.
    const auto Aged = [&] {
        QFile F(Jpeg);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
    };
    const auto Line = [this](const QString &Key) {
        for (const QString &L : View->GridExif->toPlainText().split(QLatin1Char('\n')))
            if (L.startsWith(Key + QLatin1Char('=')))
                return L.mid(Key.size() + 1);
        return QString();
    };
    const auto FileFacts = [&] {
        const QFileInfo Info(Jpeg);
        EXPECT_EQ(Line(QStringLiteral("大小")), QString::number(Info.size()) + QStringLiteral(" 字节"));
        EXPECT_EQ(View->Panel_2->text(), FormatSizeText(Info.size()));
        EXPECT_EQ(View->Panel_4->text(),
                  Info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    };
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(1);

    // 覆盖保存 of the photo turned upright.
    ASSERT_TRUE(WriteJpegWithExif(Stored, Jpeg, 6, 64, 48, 0, 0));
    Aged();
    Browsed = QStringList{Jpeg};
    ASSERT_TRUE(Show(0));
    View->NotebookProperty->setCurrentIndex(0);
    ASSERT_EQ(Line(QStringLiteral("图像大小")), QStringLiteral("48x64"));
    View->tBtnRotate->trigger();
    View->MenuSaveClick();
    ASSERT_FALSE(MyViewContent.Modified);
    EXPECT_EQ(Line(QStringLiteral("图像大小")), QStringLiteral("64x48"));
    FileFacts();

    // EXIF removed: the camera's facts go, the orientation the file keeps stays.
    ASSERT_TRUE(WriteJpegWithExif(Stored, Jpeg, 6, 64, 48, 0, 0));
    Aged();
    ASSERT_TRUE(Show(0));
    View->NotebookProperty->setCurrentIndex(0);
    View->NotebookPropertyPageChanged();
    ASSERT_EQ(Line(QStringLiteral("方向")), QStringLiteral("顺时针90°"));
    ASSERT_FALSE(Line(QStringLiteral("制造商")).isEmpty());
    View->bsSkintBtnDelExifClick();
    ASSERT_EQ(Boxes.last(), QStringLiteral("已成功清除当前图片的EXIF信息！"));
    EXPECT_EQ(exiftoolrun::ReadGrouped(Jpeg).value("IFD0:Orientation").toInt(), 6);
    EXPECT_TRUE(Line(QStringLiteral("制造商")).isEmpty());
    EXPECT_EQ(Line(QStringLiteral("方向")), QStringLiteral("顺时针90°"));
    EXPECT_EQ(Line(QStringLiteral("图像大小")), QStringLiteral("48x64"));
    FileFacts();
}

TEST_F(ViewEdit, WheelStepsCloserThan20msAreIgnored)
{
    ASSERT_TRUE(Show(0));
    View->WheelAction(9);
    EXPECT_EQ(MyViewContent.FileIndex, 1);
    Now += 10;
    View->WheelAction(9);
    EXPECT_EQ(MyViewContent.FileIndex, 1);
    Now += 20;
    View->WheelAction(9);
    EXPECT_EQ(MyViewContent.FileIndex, 2);
    Now += 25;
    View->WheelAction(10);
    EXPECT_EQ(MyViewContent.FileIndex, 1);
}

TEST_F(ViewEdit, NewPictureNamesAndFirstFreeNumber)
{
    const QString Folder = Dir.path();
    EXPECT_EQ(FirstFreeName(Folder, QStringLiteral("新建图片")), Folder + QStringLiteral("/新建图片.jpg"));
    WriteBytes(Folder + QStringLiteral("/新建图片.jpg"), "x");
    WriteBytes(Folder + QStringLiteral("/新建图片1.jpg"), "x");
    EXPECT_EQ(FirstFreeName(Folder, QStringLiteral("新建图片")), Folder + QStringLiteral("/新建图片2.jpg"));
}

TEST(SelectionRect, RoundingClippingAndEmpty)
{
    struct Case {
        QPoint A, B;
        QSize Display, Picture;
        QRect Want;
    } Cases[] = {
        // Half scale: left rounds, right truncates.
        {{3, 3}, {10, 10}, {50, 50}, {100, 100}, QRect(6, 6, 14, 14)},
        // Corners in any order; clipped to the picture.
        {{60, 70}, {-5, 10}, {50, 50}, {100, 100}, QRect(0, 20, 100, 80)},
        // Double scale: 2.5 rounds to 2 (even), 7.5 truncates to 7.
        {{5, 5}, {15, 15}, {200, 200}, {100, 100}, QRect(2, 2, 5, 5)},
        // High zoom, thinner than a picture pixel: the whole picture.
        {{41, 41}, {43, 43}, {1000, 1000}, {100, 100}, QRect(0, 0, 100, 100)},
        // Nothing shown: the whole picture, no division by zero.
        {{1, 1}, {5, 5}, {0, 0}, {100, 100}, QRect(0, 0, 100, 100)},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(SelectionToPicture(C.A, C.B, C.Display, C.Picture), C.Want) << C.A.x() << "," << C.B.x();
    // The status text rounds the start up.
    EXPECT_EQ(SelectionToPictureCeil({3, 3}, {10, 10}, {30, 30}, {100, 100}).topLeft(), QPoint(10, 10));
}

TEST(SelectionRect, FixedSizeIsAlwaysExact)
{
    const QSize Picture(100, 80);
    struct Case {
        QRect In;
        int W, H;
        QRect Want;
    } Cases[] = {
        {QRect(10, 10, 33, 21), 30, 20, QRect(10, 10, 30, 20)},  // wider: cut at the right
        {QRect(10, 10, 29, 19), 30, 20, QRect(10, 10, 30, 20)},  // narrower: grows
        {QRect(80, 70, 19, 9), 30, 20, QRect(70, 60, 30, 20)},   // at the edge: moves back
        {QRect(0, 0, 50, 50), 300, 20, QRect(0, 0, 100, 20)},    // larger than the picture
    };
    for (const Case &C : Cases)
        EXPECT_EQ(FixedSizeRect(C.In, C.W, C.H, Picture), C.Want);
}

TEST_F(ViewEdit, SelectionStateMachine)
{
    Browsed = QStringList{Picture("big.bmp", 400, 200)};
    OvixConfig.SelMode = 1;
    MyViewContent.SizeMode = 1;
    ASSERT_TRUE(Show(0));
    ASSERT_FALSE(View->PaintBox1->isHidden());
    const QSize Layer = View->PaintBox1->size();
    ASSERT_GT(Layer.width(), 100);

    // A release within 100 ms is a click.
    View->LblMoveImageMouseDown(Qt::LeftButton, {10, 10}, {});
    View->LblMoveImageMouseMove({60, 40}, {});
    Now += 80;
    View->LblMoveImageMouseUp({60, 40});
    EXPECT_FALSE(View->HasSelection);
    EXPECT_EQ(View->MouseState, 0);

    // The same drag taking longer makes one, clamped to the layer.
    View->LblMoveImageMouseDown(Qt::LeftButton, {10, 10}, {});
    Now += 150;
    View->LblMoveImageMouseUp({Layer.width() + 50, 40});
    ASSERT_TRUE(View->HasSelection);
    EXPECT_EQ(View->SelEnd, QPoint(Layer.width(), 40));

    // Inside moves it; outside removes it and starts drawing.
    View->LblMoveImageMouseDown(Qt::LeftButton, {20, 20}, {});
    EXPECT_EQ(View->MouseState, 2);
    View->LblMoveImageMouseMove({25, 22}, {});
    View->LblMoveImageMouseUp({25, 22});
    EXPECT_EQ(View->SelStart, QPoint(15, 12));
    View->LblMoveImageMouseDown(Qt::LeftButton, {Layer.width() / 2, Layer.height() - 5}, {});
    EXPECT_FALSE(View->HasSelection);
    EXPECT_EQ(View->MouseState, 1);
    View->LblMoveImageMouseUp({Layer.width() / 2, Layer.height() - 5});

    // A handle resizes.
    View->CreateSelection({10, 10}, {50, 50});
    View->LblMoveImageMouseDown(Qt::LeftButton, {50, 50}, {});
    EXPECT_EQ(View->MouseState, 3);
    View->LblMoveImageMouseMove({70, 60}, {});
    View->LblMoveImageMouseUp({70, 60});
    EXPECT_EQ(View->SelEnd, QPoint(70, 60));
}

// The selection tool drives the shared selection rectangle: its handles, its
// ratio and fixed-size rules, its cursor and its marching-ants outline.
TEST_F(ViewEdit, SelectionIsTheSharedRectangle)
{
    Browsed = QStringList{Picture("big.bmp", 400, 200)};
    OvixConfig.SelMode = 1;
    MyViewContent.SizeMode = 1;  // layer pixels are picture pixels
    ASSERT_TRUE(Show(0));
    ASSERT_EQ(View->PaintBox1->size(), QSize(400, 200));
    auto Drag = [this](QPoint From, QPoint To) {
        View->LblMoveImageMouseDown(Qt::LeftButton, From, {});
        const int State = View->MouseState;
        View->LblMoveImageMouseMove(To, {});
        View->LblMoveImageMouseUp(To);
        return State;
    };
    auto Fresh = [this](uint32_t Mode, double Ratio, QPoint A, QPoint B) {
        View->RemoveSelection();
        View->SelectionOptions.Mode = Mode;
        View->SelectionOptions.Ratio = Ratio;
        View->CreateSelection(A, B);
        ASSERT_TRUE(View->Selection);
        EXPECT_EQ(View->Selection->Options().Mode, Mode);
    };

    // Free: the cursor tells handle, body and outside apart; the top-left
    // handle dragged past the bottom-right corner swaps the corners.
    Fresh(skFree, 0, {10, 10}, {110, 60});
    View->LblMoveImageMouseMove({110, 60}, {});
    EXPECT_EQ(View->PaintBox1->cursor().shape(), Qt::SizeFDiagCursor);
    View->LblMoveImageMouseMove({60, 10}, {});
    EXPECT_EQ(View->PaintBox1->cursor().shape(), Qt::SizeVerCursor);
    View->LblMoveImageMouseMove({60, 35}, {});
    EXPECT_EQ(View->PaintBox1->cursor().shape(), Qt::SizeAllCursor);
    View->LblMoveImageMouseMove({300, 150}, {});
    EXPECT_EQ(View->PaintBox1->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(Drag({10, 10}, {150, 100}), 3);
    EXPECT_EQ(View->SelStart, QPoint(110, 60));
    EXPECT_EQ(View->SelEnd, QPoint(150, 100));
    // It may leave the layer when moved; commands clip it.
    EXPECT_EQ(Drag({120, 70}, {0, 70}), 2);
    EXPECT_EQ(View->SelStart, QPoint(-10, 60));
    QRect Rect;
    View->GetSelectionRect(Rect);
    EXPECT_EQ(Rect, QRect(0, 60, 30, 40));

    // Ratio 2: the right handle widens to 200 and the bottom follows to 100;
    // moved past the left edge it stops at 0 with its size kept.
    Fresh(skRatio, 2.0, {0, 0}, {100, 50});
    EXPECT_EQ(Drag({100, 25}, {200, 25}), 3);
    EXPECT_EQ(View->SelEnd, QPoint(200, 100));
    EXPECT_EQ(Drag({50, 50}, {-100, 80}), 2);
    EXPECT_EQ(View->SelStart, QPoint(0, 30));
    EXPECT_EQ(View->SelEnd, QPoint(200, 130));

    // Fixed size: no handles, a press on the corner moves it.
    Fresh(skFixed, 0, {50, 50}, {150, 100});
    View->LblMoveImageMouseMove({149, 99}, {});
    EXPECT_EQ(View->PaintBox1->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(Drag({149, 99}, {500, 99}), 2);
    EXPECT_EQ(View->SelStart, QPoint(300, 50));
    EXPECT_EQ(View->SelEnd, QPoint(400, 100));

    // The outline: solid orange when made, then marching ants every 300 ms.
    Fresh(skFree, 0, {20, 20}, {120, 80});
    EXPECT_EQ(View->Selection->OutlineTimer().interval(), 300);
    EXPECT_TRUE(View->Selection->OutlineTimer().isActive());
    const QImage First = View->PaintBox1->grab().toImage();
    EXPECT_EQ(First.pixelColor(20, 50), QColor(255, 128, 64));
    const QImage Ants = View->PaintBox1->grab().toImage();
    QSet<QRgb> Colours;
    for (int Y = 21; Y < 79; ++Y)
        Colours.insert(Ants.pixel(20, Y) | 0xFF000000u);
    EXPECT_EQ(Colours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));

    // A zoom scales the rectangle with the selection.
    View->SelStart = QPoint(40, 20);
    View->SelEnd = QPoint(80, 60);
    View->PaintBox1->grab();
    EXPECT_EQ(View->Selection->Bounds, (TEdgeRect{40, 20, 80, 60}));
    // Switching to the scroll tool drops it.
    View->tBtnScrollClick(View->tBtnScroll);
    EXPECT_FALSE(View->Selection);
}

TEST_F(ViewEdit, DrawingPastTheLeftEdgeScrollsTheBox)
{
    Browsed = QStringList{Picture("wide.bmp", 3000, 300)};
    OvixConfig.SelMode = 1;
    MyViewContent.SizeMode = 1;
    ASSERT_TRUE(Show(0));
    QScrollBar *Bar = View->ScrollBoxView->horizontalScrollBar();
    Bar->setValue(1000);
    View->LblMoveImageMouseDown(Qt::LeftButton, {1200, 50}, {});
    // 100 pixels left of the visible part.
    View->LblMoveImageMouseMove({900, 60}, {});
    EXPECT_EQ(Bar->value(), 900);
    // Toward the right nothing scrolls while drawing.
    View->LblMoveImageMouseMove({2900, 60}, {});
    EXPECT_EQ(Bar->value(), 900);
    Now += 200;
    View->LblMoveImageMouseUp({2900, 60});
    EXPECT_TRUE(View->HasSelection);
}

TEST_F(ViewEdit, CropFillAndFloatingPaste)
{
    const QString Big = Picture("big.bmp", 400, 200);
    Browsed = QStringList{Big};
    OvixConfig.SelMode = 1;
    MyViewContent.SizeMode = 1;  // actual size: layer pixels are picture pixels
    ASSERT_TRUE(Show(0));
    ASSERT_EQ(View->PaintBox1->size(), QSize(400, 200));

    // Crop without a selection proposes the middle two thirds.
    View->MenuImageCropClick();
    ASSERT_TRUE(View->HasSelection);
    EXPECT_EQ(View->SelStart, QPoint(67, 33));
    EXPECT_EQ(View->SelEnd, QPoint(333, 167));

    // A fixed-size crop is exact even from a narrower selection.
    View->RemoveSelection();
    View->SelectionOptions.Mode = skFixed;
    View->SelectionOptions.FixedWidth = 120;
    View->SelectionOptions.FixedHeight = 50;
    View->CreateSelection({350, 10}, {399, 40});
    View->MenuImageCropClick();
    const TBitmap &Shown = View->Image1->Picture().Bitmap();
    EXPECT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(120, 50));
    EXPECT_FALSE(View->HasSelection);
    EXPECT_TRUE(MyViewContent.Modified);

    // Delete whitens the selection only.
    const QImage Before = Shown.ToQImage();
    View->CreateSelection({0, 0}, {View->PaintBox1->width() / 2, View->PaintBox1->height()});
    View->MenuImageDeleteClick(View->MenuImageDelete);
    const QImage After = Shown.ToQImage();
    EXPECT_EQ(After.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(After.pixelColor(After.width() - 1, 0), Before.pixelColor(After.width() - 1, 0));

    // A floating picture dropped in at its place.
    TBitmap Patch;
    Patch.SetPixelFormat(pf24bit);
    Patch.SetSize(10, 10);
    Patch.Canvas().Brush.Color = clBlack;
    Patch.Canvas().FillRect(QRect(0, 0, 10, 10));
    View->ImagePaste->Picture().Bitmap().Assign(Patch);
    const double Scale = double(View->Image1->width()) / Shown.Width();
    View->ImagePaste->setGeometry(QRect(View->Image1->pos() + QPoint(int(60 * Scale), int(20 * Scale)),
                                        QSize(int(10 * Scale), int(10 * Scale))));
    View->ImagePaste->show();
    View->CommitFloatingPaste();
    EXPECT_TRUE(View->ImagePaste->isHidden());
    const QImage Pasted = Shown.ToQImage();
    EXPECT_EQ(Pasted.pixelColor(62, 22), QColor(Qt::black));
    EXPECT_NE(Pasted.pixelColor(75, 22), QColor(Qt::black));
}

TEST_F(ViewEdit, FramedPictureShowsItsNewSize)
{
    ASSERT_TRUE(Show(0));
    ASSERT_EQ(View->Panel_3->text(), "40x20");
    // The frame window hands back the picture grown by its frame.
    TBitmap &B = View->Image1->Picture().Bitmap();
    B.SetSize(60, 36);
    View->StoreFrameStep(B);
    EXPECT_EQ(View->Panel_3->text(), "60x36");
    EXPECT_TRUE(MyViewContent.Modified);
}

TEST_F(ViewEdit, CropSettingsAreClampedToThePicture)
{
    const QString Ini = Dir.filePath(QStringLiteral("Ovix2.ini"));
    TCropSettings Stored;
    Stored.RectType = 2;
    Stored.RatioW = 0;
    Stored.RatioH = 9000;
    SaveCropSettings(Ini, Stored);
    const TCropSettings S = LoadCropSettings(Ini, 640, 480);
    EXPECT_EQ(S.RectType, 2);
    EXPECT_EQ(S.FixW, 640);
    EXPECT_EQ(S.FixH, 480);
    EXPECT_EQ(S.RatioW, 1);
    EXPECT_EQ(S.RatioH, 480);

    EXPECT_EQ(ParsePresetSize(QStringLiteral("QQ 头像 50*50"), {1, 1}), QSize(50, 50));
    EXPECT_EQ(ParsePresetSize(QStringLiteral("1280 * 1024"), {1, 1}), QSize(1280, 1024));
    EXPECT_EQ(ParsePresetSize(QStringLiteral("none"), {800, 600}), QSize(800, 600));
    EXPECT_EQ(ToOrientation({4, 3}, 300, 400), QSize(3, 4));
}

TEST_F(ViewEdit, CropDialogWays)
{
    QImage Picture(640, 480, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    TCropSettings S;
    ClampCropSettings(S, 640, 480);
    TfmCrop Dialog(Picture, S);
    Dialog.resize(760, 560);

    // Fixed size: exactly the spin values whatever the selection.
    Dialog.tBtnType1Click(2);
    EXPECT_EQ(Dialog.SpinW->value(), 640);
    Dialog.SpinW->setValue(300);
    Dialog.SpinH->setValue(200);
    Dialog.PixKitView1->SetSelection(QRect(10, 10, 123, 45));
    Dialog.tBtnOKClick();
    EXPECT_EQ(Dialog.Result.size(), QSize(300, 200));

    // A portrait preset turned to the picture's orientation.
    Dialog.RatioPresetClick(QStringLiteral("152:102"));
    EXPECT_EQ(Dialog.Type(), 1);
    EXPECT_EQ(Dialog.SpinW->value(), 152);
    EXPECT_EQ(Dialog.SpinH->value(), 102);

    // Any size without a selection: OK asks for one.
    Dialog.tBtnType1Click(0);
    Dialog.PixKitView1->ClearSelection();
    Boxes.clear();
    Dialog.Result = QImage();
    Dialog.tBtnOKClick();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("请先选择裁剪区域！")});
    EXPECT_TRUE(Dialog.Result.isNull());

    // Presets larger than the picture are hidden.
    Dialog.tBtnType1Click(2);
    Dialog.PopFastSetFixWHPopup();
    int Shown = 0;
    for (QAction *A : Dialog.PopFastSetFixWH->actions())
        if (!A->isSeparator() && !A->menu() && A->isVisible())
            ++Shown;
    EXPECT_EQ(Shown, 3);  // 128, 320 x 240 and 640 x 480
}

// The zoom-out button's pop-up mirrors the zoom list and checks the zoom in use.
TEST_F(ViewEdit, CropDialogZoomPopup)
{
    QImage Picture(640, 480, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    TCropSettings S;
    ClampCropSettings(S, 640, 480);
    TfmCrop Dialog(Picture, S);
    Dialog.resize(760, 560);
    ASSERT_EQ(Dialog.tBtnZoomOut->menu(), Dialog.PopupZoom);
    const QList<QAction *> Items = Dialog.PopupZoom->actions();
    ASSERT_EQ(Items.size(), Dialog.cbbZoom->count());
    EXPECT_EQ(Items.first()->text(), QStringLiteral("适应屏幕"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("10%"));
    EXPECT_EQ(Items.last()->text(), QStringLiteral("1000%"));
    auto Checked = [&] {
        QStringList Texts;
        for (QAction *A : Items)
            if (A->isChecked())
                Texts << A->text();
        return Texts;
    };
    EXPECT_EQ(Checked(), QStringList{QStringLiteral("适应屏幕")});

    Items[8]->trigger();  // 200%
    EXPECT_EQ(Dialog.cbbZoom->currentIndex(), 8);
    EXPECT_DOUBLE_EQ(Dialog.PixKitView1->Scale(), 2.0);
    EXPECT_EQ(Checked(), QStringList{QStringLiteral("200%")});
    // The buttons move the check with the zoom.
    Dialog.ZoomStep(1);
    EXPECT_EQ(Checked(), QStringList{QStringLiteral("300%")});
    Dialog.ZoomStep(-1);
    Dialog.ZoomStep(-1);
    EXPECT_EQ(Checked(), QStringList{QStringLiteral("150%")});
    Items[0]->trigger();
    EXPECT_EQ(Dialog.cbbZoom->currentIndex(), 0);
    EXPECT_EQ(Checked(), QStringList{QStringLiteral("适应屏幕")});
    EXPECT_LT(Dialog.PixKitView1->Scale(), 1.5);
}

// Enter crops (the default button) and Esc cancels, from any control of the dialogs.
TEST_F(ViewEdit, CropDialogsTakeEnterAndEsc)
{
    QImage Picture(200, 100, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    TCropSettings S;
    ClampCropSettings(S, 200, 100);
    auto Press = [](QWidget *Target, int Key) {
        QKeyEvent Event(QEvent::KeyPress, Key, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Event);
    };
    {
        TfmCrop Dialog(Picture, S);
        Dialog.tBtnType1Click(0);
        Dialog.PixKitView1->SetSelection(QRect(10, 10, 50, 40));
        Press(Dialog.Panel3, Qt::Key_Return);
        EXPECT_EQ(Dialog.ModalResult(), mrOk);
        EXPECT_EQ(Dialog.Result.size(), QSize(50, 40));
    }
    {
        TfmCrop Dialog(Picture, S);
        QTimer::singleShot(0, &Dialog, [&] { Press(Dialog.Panel3, Qt::Key_Escape); });
        EXPECT_EQ(Dialog.ShowModal(), mrCancel);
        EXPECT_TRUE(Dialog.Result.isNull());
    }
    TfmSetSelSize Size(1000, 700);
    QTimer::singleShot(0, &Size, [&] { Press(Size.SpinWidth, Qt::Key_Return); });
    EXPECT_EQ(Size.ShowModal(), mrOk);
    QTimer::singleShot(0, &Size, [&] { Press(Size.SpinWidth, Qt::Key_Escape); });
    EXPECT_EQ(Size.ShowModal(), mrCancel);
}

TEST_F(ViewEdit, SelectionSizeDialog)
{
    TfmSetSelSize Dialog(1000, 700);
    EXPECT_EQ(Dialog.cbFixedSize->itemText(Dialog.cbFixedSize->count() - 1), QStringLiteral("800*600"));
    Dialog.rbScale->setChecked(true);
    Dialog.cbFixedScale->setCurrentIndex(2);  // "1R  - 1.5 * 2.5"
    Dialog.cbFixedSizeSelect(Dialog.cbFixedScale);
    EXPECT_DOUBLE_EQ(Dialog.SpinScaleW->value(), 2.5);
    EXPECT_DOUBLE_EQ(Dialog.SpinScaleH->value(), 1.5);
    TfmSetSelSize Portrait(700, 1000);
    Portrait.rbScale->setChecked(true);
    Portrait.cbFixedScale->setCurrentIndex(2);
    Portrait.cbFixedSizeSelect(Portrait.cbFixedScale);
    EXPECT_DOUBLE_EQ(Portrait.SpinScaleW->value(), 1.5);

    // Letters typed into an edit are dropped.
    Dialog.SpinWidth->setFocus();
    QKeyEvent Letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(Dialog.SpinWidth, &Letter);
    EXPECT_FALSE(Dialog.SpinWidth->text().contains(QLatin1Char('a')));

    // The modal run: values times 100; a zero side gives false.
    ResetSelectionSizeMemory();
    int Kind = 0, W = 0, H = 10;
    EXPECT_FALSE(ShowSelectionSizeDialog(Kind, W, H));
    QTimer::singleShot(0, [] {
        auto *Open = qobject_cast<TfmSetSelSize *>(QApplication::activeModalWidget());
        ASSERT_NE(Open, nullptr);
        Open->rbScale->setChecked(true);
        Open->SpinScaleW->setValue(1.55);
        Open->SpinScaleH->setValue(1);
        Open->BtnOK->click();
    });
    W = 400;
    H = 300;
    ASSERT_TRUE(ShowSelectionSizeDialog(Kind, W, H));
    EXPECT_EQ(Kind, 1);
    EXPECT_EQ(W, 155);
    EXPECT_EQ(H, 100);
}

} // namespace
