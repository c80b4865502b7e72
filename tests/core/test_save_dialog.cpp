// The save dialog: pages and buttons by the call's options, result codes,
// the extension rule, the file list of the chosen format, the preview, the
// size estimate and the remembered settings.
#include "core/ui/uSavePrompt.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/mhQuickIni.h"
#include "controls/uFrameImageView.h"
#include "core/uZyConfig.h"
#include "tests/core/dialog_support.h"
#include "platform/forms/CaptionWidth.h"

#include <QScopeGuard>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include "platform/graphics/Bitmap.h"
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// The dialog on page 1 in Folder, for a current file of that name.
std::unique_ptr<TfmSavePrompt> Page1(const QString &CurrentFile, const QString &Filter = SavePictureFilter,
                                     const TBitmap *Graphic = nullptr)
{
    auto Form = std::make_unique<TfmSavePrompt>();
    Form->Setup(Graphic, QString(), QStringLiteral("另存"), Filter, CurrentFile, false, false, 0);
    return Form;
}

// A key pressed in Target; unhandled keys travel up to the form.
void PressKey(QWidget *Target, int Key)
{
    QKeyEvent Event(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

} // namespace

// The form base: Enter presses the default button, Esc the cancel button, each
// only while shown and enabled; a modal form without a cancel button closes on Esc.
TEST(FormKeys, EnterPressesTheDefaultAndEscTheCancelButton)
{
    TForm Form;
    auto *Edit = new QLineEdit(&Form);
    auto *Ok = new QPushButton(QStringLiteral("确定"), &Form);
    auto *Cancel = new QPushButton(QStringLiteral("取消"), &Form);
    QStringList Clicked;
    for (QPushButton *B : {Ok, Cancel})
        QObject::connect(B, &QPushButton::clicked, [&Clicked, B] { Clicked << B->text(); });
    PressKey(Edit, Qt::Key_Return); // no default button yet: nothing
    PressKey(Edit, Qt::Key_Escape);
    EXPECT_TRUE(Clicked.isEmpty());
    Ok->setDefault(true);
    SetCancelButton(Cancel);
    PressKey(Edit, Qt::Key_Return);
    PressKey(Edit, Qt::Key_Enter);
    PressKey(Edit, Qt::Key_Escape);
    EXPECT_EQ(Clicked, (QStringList{"确定", "确定", "取消"}));
    Clicked.clear();
    Ok->setEnabled(false);
    Cancel->hide();
    PressKey(Edit, Qt::Key_Return);
    PressKey(Edit, Qt::Key_Escape);
    EXPECT_TRUE(Clicked.isEmpty());

    // Shown modally without a cancel button: Esc cancels.
    QTimer::singleShot(0, &Form, [&] { PressKey(Edit, Qt::Key_Escape); });
    EXPECT_EQ(Form.ShowModal(), mrCancel);

    // The test hook: a result the form sets wins over the hook's answer, and
    // the hook's answer counts when the form set none.
    QStringList Seen;
    TForm::SetModalHook([&](TForm &Shown) {
        Seen << Shown.Caption();
        EXPECT_TRUE(Shown.isVisible());
        return int(mrCancel);
    });
    Form.SetCaption("hooked");
    EXPECT_EQ(Form.ShowModal(), mrCancel);
    TForm::SetModalHook([](TForm &Shown) {
        Shown.SetModalResult(mrOk);
        return int(mrCancel);
    });
    EXPECT_EQ(Form.ShowModal(), mrOk);
    TForm::SetModalHook({});
    EXPECT_EQ(Seen, QStringList{"hooked"});
    EXPECT_FALSE(Form.isVisible());
}

// A modal form nobody placed opens centred over its owner window, kept on the
// screen; one the caller placed stays where it was put.
TEST(FormPlacement, ModalFormOpensCentredOverItsOwner)
{
    QWidget Owner;
    Owner.setGeometry(200, 150, 900, 700);
    Owner.show();
    QRect Seen;
    TForm::SetModalHook([&](TForm &Shown) {
        Seen = Shown.geometry();
        return int(mrOk);
    });
    {
        TForm Form(&Owner);
        Form.resize(300, 200);
        Form.ShowModal();
        EXPECT_EQ(Seen.size(), QSize(300, 200));
        EXPECT_LE((Seen.center() - Owner.frameGeometry().center()).manhattanLength(), 4) << Seen.x() << "," << Seen.y();
    }
    {
        Owner.move(-600, -500);
        TForm Form(&Owner);
        Form.resize(300, 200);
        Form.ShowModal();
        const QRect Desk = Form.screen()->availableGeometry();
        EXPECT_TRUE(Desk.contains(Seen)) << Seen.x() << "," << Seen.y();
        Owner.move(200, 150);
    }
    {
        // Never resized: placed by the size its layout gives it (not with its
        // corner at the owner's centre), wide enough for its caption.
        TForm Form(&Owner);
        Form.SetCaption(QStringLiteral("视频压缩"));
        auto *Body = new QWidget(&Form);
        auto *Lay = new QVBoxLayout(Body);
        auto *Label = new QLabel(QStringLiteral("压缩程序："), Body);
        Label->setFixedSize(60, 40);
        Lay->addWidget(Label);
        Form.setCentralWidget(Body);
        Form.ShowModal();
        EXPECT_EQ(Seen.size(), Form.size());
        EXPECT_GE(Seen.width(), CaptionWidth(&Form));
        EXPECT_LT(Seen.height(), 200);
        EXPECT_LE((Seen.center() - Owner.frameGeometry().center()).manhattanLength(), 4) << Seen.x() << "," << Seen.y();
    }
    TForm Placed(&Owner);
    Placed.setGeometry(10, 20, 300, 200);
    Placed.ShowModal();
    EXPECT_EQ(Seen.topLeft(), QPoint(10, 20));
    TForm::SetModalHook({});
}

TEST(SaveDialog, EnterSavesAndEscCancelsOnEitherPage)
{
    ProgramFolderScope Program;
    {
        auto Form = Page1(QString());
        Form->bsFileName->setText(QStringLiteral("x"));
        PressKey(Form->bsFileName, Qt::Key_Return);
        EXPECT_EQ(Form->ModalResult(), mrOk);
    }
    {
        auto Form = Page1(QString());
        PressKey(Form->bsFileName, Qt::Key_Escape);
        EXPECT_EQ(Form->ModalResult(), 5);
    }
    TfmSavePrompt Form;
    Form.Setup(nullptr, QString(), QString(), SavePictureFilter, Program.Path("a.jpg"), true, true, 0);
    ASSERT_EQ(Form.bsSkinNotebook1->currentIndex(), 0);
    PressKey(Form.bsBtnSave, Qt::Key_Escape);
    EXPECT_EQ(Form.ModalResult(), mrCancel);
}

TEST(SaveDialog, PageZeroButtonsByModeAndOfferDontSave)
{
    ProgramFolderScope Program;
    const struct {
        int Mode;
        bool Offer;
        bool Save, Bak, NotSave, Page0;
    } Cases[] = {
        {0, true, true, true, true, true},
        {1, true, true, false, true, true},
        {2, true, false, false, true, true},
        {0, false, true, true, false, true},
        {2, false, false, false, false, false}, // nothing to offer: straight to page 1
    };
    for (const auto &C : Cases) {
        TfmSavePrompt Form;
        Form.Setup(nullptr, QString(), QStringLiteral("标题"), SavePictureFilter, Program.Path("a.jpg"), true, C.Offer,
                   C.Mode);
        const std::string Name = "mode " + std::to_string(C.Mode) + (C.Offer ? " offer" : "");
        EXPECT_EQ(!Form.bsBtnSave->isHidden(), C.Save) << Name;
        EXPECT_EQ(!Form.bsLblSave->isHidden(), C.Save) << Name;
        EXPECT_EQ(!Form.bsBtnSaveBak->isHidden(), C.Bak) << Name;
        EXPECT_EQ(!Form.bsBtnNotSave->isHidden(), C.NotSave) << Name;
        EXPECT_FALSE(Form.bsBtnCancelSave->isHidden()) << Name;
        EXPECT_EQ(Form.bsSkinNotebook1->currentIndex(), C.Page0 ? 0 : 1) << Name;
    }
}

TEST(SaveDialog, CaptionAndTitleByPage)
{
    ProgramFolderScope Program;
    {
        // Page 0, Mode 0: the caption ends with the current file's name.
        TfmSavePrompt Form;
        Form.Setup(nullptr, QString(), QStringLiteral("标题"), SavePictureFilter, Program.Path("照片.jpg"), true, true, 0);
        EXPECT_TRUE(Form.Caption().startsWith(QStringLiteral("保存图片")));
        EXPECT_TRUE(Form.Caption().endsWith(QStringLiteral("照片.jpg")));
        EXPECT_EQ(Form.bsTitle->text(), QStringLiteral("标题"));
        EXPECT_FALSE(Form.bsSkinPanel1->isHidden());
    }
    {
        // Page 1 directly: Title becomes the caption and the title line goes.
        TfmSavePrompt Form;
        Form.Setup(nullptr, QString(), QStringLiteral("保存为GIF"), SavePictureFilter, QString(), false, false, 1);
        EXPECT_EQ(Form.bsSkinNotebook1->currentIndex(), 1);
        EXPECT_EQ(Form.Caption(), QStringLiteral("保存为GIF"));
        EXPECT_TRUE(Form.bsSkinPanel1->isHidden());
    }
    {
        TfmSavePrompt Form;
        Form.Setup(nullptr, QStringLiteral("窗口"), QString(), SavePictureFilter, QString(), false, false, 1);
        EXPECT_EQ(Form.Caption(), QStringLiteral("窗口"));
        EXPECT_TRUE(Form.bsSkinPanel1->isHidden());
    }
    {
        // "另存为" moves to page 1 and hides the title.
        TfmSavePrompt Form;
        Form.Setup(nullptr, QString(), QStringLiteral("标题"), SavePictureFilter, Program.Path("a.png"), true, true, 0);
        Form.bsBtnSaveAs->click();
        EXPECT_EQ(Form.bsSkinNotebook1->currentIndex(), 1);
        EXPECT_TRUE(Form.bsSkinPanel1->isHidden());
        EXPECT_EQ(Form.bsFileName->text(), QStringLiteral("a.png"));
        EXPECT_EQ(Form.ModalResult(), mrNone);
    }
}

TEST(SaveDialog, ResultCodes)
{
    ProgramFolderScope Program;
    const bool SavedExif = OvixConfig.SaveExif;
    OvixConfig.SaveExif = true;
    const struct {
        QPushButton *TfmSavePrompt::*Button;
        bool Offer;
        int Result;
    } Cases[] = {
        {&TfmSavePrompt::bsBtnSave, true, spOverwrite},    {&TfmSavePrompt::bsBtnSaveBak, true, spSaveCopy},
        {&TfmSavePrompt::bsBtnNotSave, true, spDontSave},  {&TfmSavePrompt::bsBtnCancelSave, true, spCancel},
        {&TfmSavePrompt::bsBtnCancel, true, spCancel},     {&TfmSavePrompt::bsBtnCancel, false, spDontSave},
    };
    for (const auto &C : Cases) {
        TfmSavePrompt Form;
        Form.Setup(nullptr, QString(), QString(), SavePictureFilter, Program.Path("a.jpg"), true, C.Offer, 0);
        (Form.*C.Button)->click();
        QString FileName = QStringLiteral("unchanged");
        int Quality = -1;
        bool KeepExif = false;
        EXPECT_EQ(Form.Finish(Form.ModalResult(), FileName, Quality, KeepExif), C.Result)
            << (Form.*C.Button)->objectName().toStdString();
        EXPECT_EQ(FileName, QStringLiteral("unchanged"));
        EXPECT_EQ(Quality, -1);
        EXPECT_TRUE(KeepExif);
    }
    // Closed without a button.
    TfmSavePrompt Form;
    Form.Setup(nullptr, QString(), QString(), SavePictureFilter, QString(), true, true, 0);
    QString FileName;
    int Quality = 0;
    bool KeepExif = false;
    EXPECT_EQ(Form.Finish(mrNone, FileName, Quality, KeepExif), spCancel);
    OvixConfig.SaveExif = SavedExif;
}

TEST(SaveDialog, PreselectedFormatByCurrentFile)
{
    ProgramFolderScope Program;
    const struct {
        const char *File;
        int Index;
    } Cases[] = {{"a.ppm", 9}, {"a.pgm", 8}, {"a.pbm", 7}, {"a.jpeg", 1}, {"a.psd", 1}, {"a.bmp", 0},
                 {"a.gif", 2}, {"a.tiff", 3}, {"a.tga", 4}, {"a.pcx", 5}, {"a.png", 6},  {"a.ico", 10},
                 {"a.emf", 11}, {"a.wmf", 12}, {"", 1}};
    for (const auto &C : Cases) {
        auto Form = Page1(C.File[0] ? Program.Path(QString::fromLatin1(C.File)) : QString());
        EXPECT_EQ(Form->bsFilter->currentIndex(), C.Index) << C.File;
    }
    // A caller's own filter starts at its first item.
    auto Own = Page1(Program.Path("a.png"), QStringLiteral("GIF动画|*.gif|其它|*.png"));
    EXPECT_EQ(Own->bsFilter->currentIndex(), 0);
    EXPECT_FALSE(Own->StandardFilter());
    EXPECT_EQ(Own->bsFileName->text(), QStringLiteral("a.png")); // no renaming with own filters
}

TEST(SaveDialog, AcceptNamesTheFileByTheChosenFormat)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("out");
    QDir().mkpath(Folder);
    OvixConfig.SaveQuality = 4;
    // A typed extension of a format the standard filter writes chooses that format.
    const struct {
        const char *Filter; // empty: the standard one
        int Item;
        const char *Typed, *Saved;
        int Chosen;
    } Cases[] = {
        {"", 1, "b.jpeg", "b.jpeg", 1}, {"", 1, "b.png", "b.png", 6},       {"", 1, "b", "b.jpg", 1},
        {"", 6, "  c.jpg ", "c.jpg", 1}, {"", 8, "d.ppm", "d.ppm", 9},      {"", 1, "e.TIF", "e.TIF", 3},
        {"", 6, "x.JPEG", "x.JPEG", 1},  {"", 0, "i.tiff", "i.tiff", 3},
        {"GIF动画|*.gif", 0, "f", "f.gif", 0},
        {"所有|*.*", 0, "g.png", "g.png", 0},
    };
    for (const auto &C : Cases) {
        TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Folder));
        auto Form = Page1(QString(), C.Filter[0] ? QString::fromUtf8(C.Filter) : SavePictureFilter);
        ASSERT_EQ(Form->FolderPath(), Folder);
        Form->bsFilter->setCurrentIndex(C.Item);
        Form->bsFileName->setText(QString::fromUtf8(C.Typed));
        Form->bsBtnOK->click();
        ASSERT_EQ(Form->ModalResult(), mrOk) << C.Typed;
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        EXPECT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spSaveAs) << C.Typed;
        EXPECT_EQ(FileName, Folder + '/' + QString::fromUtf8(C.Saved)) << C.Typed;
        EXPECT_EQ(Form->bsFilter->currentIndex(), C.Chosen) << C.Typed;
        EXPECT_EQ(Quality, 4);
    }
}

// The next dialog opens where a save went: a name whose file was never
// written (the save failed), or a file left as it was, is not remembered.
TEST(SaveDialog, RemembersOnlyAFolderASaveWentInto)
{
    ProgramFolderScope Program;
    const QString Good = Program.Path("good"), Failed = Program.Path("failed"), Kept = Program.Path("kept");
    for (const QString &F : {Good, Failed, Kept})
        QDir().mkpath(F);
    HookScope Hook(QMessageBox::Ok); // overwrite: yes
    auto Choose = [](const QString &Target) {
        auto Form = Page1(QString());
        const QString Opened = Form->FolderPath();
        Form->bsFileName->setText(Target);
        Form->bsBtnOK->click();
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        EXPECT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spSaveAs);
        EXPECT_EQ(FileName, Target);
        return Opened;
    };
    auto Write = [](const QString &File, const QByteArray &Bytes) {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    };
    Choose(Good + "/a.png");
    Write(Good + "/a.png", "saved");
    EXPECT_EQ(Choose(Failed + "/b.png"), Good);
    // b.png never came: the folder of the last good save again.
    Write(Kept + "/c.png", "there before");
    EXPECT_EQ(Choose(Kept + "/c.png"), Good);
    // Over a file that stays as it was: not a save either.
    EXPECT_EQ(Choose(Kept + "/c.png"), Good);
    Write(Kept + "/c.png", "replaced, longer");
    EXPECT_EQ(Page1(QString())->FolderPath(), Kept);
    // A dialog closed without a name changes nothing.
    {
        auto Form = Page1(QString());
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        EXPECT_EQ(Form->Finish(mrCancel, FileName, Quality, KeepExif), spCancel);
    }
    EXPECT_EQ(Page1(QString())->FolderPath(), Kept);
}

// A typed full path is used as it is; Enter in the folder box, or a folder typed
// as the name, goes to that folder and saves nothing.
TEST(SaveDialog, TypedPathsAndFoldersGoWhereTheUserMeant)
{
    ProgramFolderScope Program;
    const QString Start = Program.Path("start"), Out = Program.Path("out");
    QDir().mkpath(Start + "/sub");
    QDir().mkpath(Out);
    const struct {
        int Item;
        QString Typed, Saved;
    } Cases[] = {
        {2, Out + "/slide1.gif", Out + "/slide1.gif"},
        {2, Out + "/slide1.png", Out + "/slide1.png"},
        {6, "  " + Out + "/../out/a  ", Out + "/a.png"},
        {1, "sub/b.jpg", Start + "/sub/b.jpg"},
    };
    for (const auto &C : Cases) {
        TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Start));
        auto Form = Page1(QString());
        ASSERT_EQ(Form->FolderPath(), Start);
        Form->bsFilter->setCurrentIndex(C.Item);
        Form->bsFileName->setText(C.Typed);
        Form->bsBtnOK->click();
        ASSERT_EQ(Form->ModalResult(), mrOk) << C.Typed.toStdString();
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        EXPECT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spSaveAs);
        EXPECT_EQ(FileName, C.Saved) << C.Typed.toStdString();
    }

    // Enter in the folder box: the list goes there and the dialog stays open.
    Program.Picture("out/a.jpg");
    HookScope Hook(QMessageBox::Ok);
    auto Form = Page1(Program.Path("shown/a.jpg"));
    Form->VETComboBox->setEditText(Out);
    PressKey(Form->VETComboBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form->FolderPath(), Out);
    EXPECT_EQ(Form->ModalResult(), mrNone);
    EXPECT_TRUE(Hook.Asked.empty());
    // A folder that does not exist leaves the list where it was.
    Form->VETComboBox->setEditText(Program.Path("nowhere"));
    PressKey(Form->VETComboBox->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(Form->FolderPath(), Out);
    EXPECT_EQ(Form->VETComboBox->currentText(), Out);
    EXPECT_EQ(Form->ModalResult(), mrNone);

    // A folder typed as the name is entered; the name box gets the picture's name back.
    Form->bsFileName->setText(Start + "/sub");
    Form->bsBtnOK->click();
    EXPECT_EQ(Form->ModalResult(), mrNone);
    EXPECT_EQ(Form->FolderPath(), Start + "/sub");
    EXPECT_EQ(Form->bsFileName->text(), QStringLiteral("a.jpg"));
}

// Nothing remembered: the picture's folder, and for a tool without a picture
// the user's pictures folder. A dialog left without saving does not move the
// next one; a save remembers the folder it went into.
TEST(SaveDialog, StartsInThePicturesFolderOrWhereTheLastSaveWent)
{
    ProgramFolderScope Program;
    QDir().mkpath(Program.Path("shown"));
    QDir().mkpath(Program.Path("out"));
    QDir().mkpath(Program.Path("pictures"));
    SetFolderText(FolderData.PicturesFolder, WideToAnsi(Program.Path("pictures")));
    const QString Shown = Program.Picture("shown/a.jpg");
    auto Close = [](TfmSavePrompt &Form, int ModalResult) {
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        return Form.Finish(ModalResult, FileName, Quality, KeepExif);
    };
    {
        // A tool without a picture, cancelled where it started.
        auto Tool = Page1(QString());
        EXPECT_EQ(Tool->FolderPath(), Program.Path("pictures"));
        Close(*Tool, 5);
    }
    {
        auto Form = Page1(Shown);
        EXPECT_EQ(Form->FolderPath(), Program.Path("shown"));
        Form->bsFileName->setText(Program.Path("out/b.jpg"));
        Form->bsBtnOK->click();
        EXPECT_EQ(Close(*Form, Form->ModalResult()), spSaveAs);
    }
    Program.Picture("out/b.jpg"); // the caller's save
    EXPECT_EQ(Page1(Shown)->FolderPath(), Program.Path("out"));
    EXPECT_EQ(Page1(QString())->FolderPath(), Program.Path("out"));
}

TEST(SaveDialog, EmptyNameAndExistingFile)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("out");
    QDir().mkpath(Folder);
    Program.File("out/b.jpg");
    TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Folder));
    {
        HookScope Hook(QMessageBox::Ok);
        auto Form = Page1(QString());
        Form->bsFileName->setText(QStringLiteral("   "));
        Form->bsBtnOK->click();
        EXPECT_EQ(Form->ModalResult(), mrNone);
        ASSERT_EQ(Hook.Asked.size(), 1u);
        EXPECT_EQ(Hook.Asked[0].Text, QStringLiteral("请输入保存的文件名称！"));
    }
    // The question comes while the dialog is open: declined, the dialog stays with the name
    // as typed; agreed, it closes to save. Typed with its extension or without, on another type.
    const struct {
        const char *Typed;
        int Item;
    } Existing[] = {{"b", 1}, {"b.jpg", 6}};
    for (const auto &C : Existing) {
        QMessageBox::StandardButton Answer = QMessageBox::Cancel;
        QStringList Asked;
        SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Asked << Text;
            return Answer;
        });
        const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); }); // also after a failed ASSERT
        auto Form = Page1(QString());
        Form->bsFilter->setCurrentIndex(C.Item);
        Form->bsFileName->setText(QString::fromUtf8(C.Typed));
        Form->bsBtnOK->click();
        ASSERT_EQ(Asked.size(), 1) << C.Typed;
        EXPECT_EQ(Asked[0], QStringLiteral("该文件已存在，请确定是否覆盖？\r\n") + Folder + "/b.jpg");
        EXPECT_EQ(Form->ModalResult(), mrNone);
        EXPECT_EQ(Form->bsFileName->text(), QString::fromUtf8(C.Typed));
        Answer = QMessageBox::Ok;
        Form->bsBtnOK->click();
        ASSERT_EQ(Form->ModalResult(), mrOk);
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        EXPECT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spSaveAs);
        EXPECT_EQ(FileName, Folder + QStringLiteral("/b.jpg"));
        EXPECT_EQ(Asked.size(), 2); // once per click, not again on closing
    }
    // A caller's own filter: the caller asks itself.
    HookScope Hook(QMessageBox::Cancel);
    auto Form = Page1(QString(), QStringLiteral("JPEG|*.jpg"));
    Form->bsFileName->setText(QStringLiteral("b"));
    Form->bsBtnOK->click();
    QString FileName;
    int Quality = 0;
    bool KeepExif = false;
    EXPECT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spSaveAs);
    EXPECT_TRUE(Hook.Asked.empty());
}

// The dialog opens in the remembered folder; saving the shown picture under its
// own name there would replace a different picture, and the question says so.
TEST(SaveDialog, OverwritingAnotherPictureThanTheShownOneIsNamed)
{
    ProgramFolderScope Program;
    QDir().mkpath(Program.Path("earlier"));
    QDir().mkpath(Program.Path("shown"));
    const QString Shown = Program.Picture("shown/a.jpg");
    const QString Other = Program.Picture("earlier/a.jpg");
    TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Program.Path("earlier")));
    HookScope Hook(QMessageBox::Cancel);
    auto Form = Page1(Shown);
    EXPECT_EQ(Form->MyFileLB->RootFolder(), Program.Path("earlier")); // remembered folder kept
    EXPECT_EQ(Form->bsFileName->text(), QStringLiteral("a.jpg"));
    Form->bsBtnOK->click();
    QString FileName;
    int Quality = 0;
    bool KeepExif = false;
    EXPECT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spCancel);
    ASSERT_EQ(Hook.Asked.size(), 1u);
    const QString &Text = Hook.Asked[0].Text;
    EXPECT_TRUE(Text.startsWith(QStringLiteral("该文件已存在，请确定是否覆盖？\r\n") + Other)) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("不是当前显示的图片"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(Shown));

    // Saving over the shown picture itself only names it.
    EXPECT_EQ(OverwriteQuestion(Shown, Shown), QStringLiteral("该文件已存在，请确定是否覆盖？\r\n") + Shown);
    EXPECT_EQ(OverwriteQuestion(Program.Path("shown/../shown/a.jpg"), Shown),
              QStringLiteral("该文件已存在，请确定是否覆盖？\r\n") + Program.Path("shown/../shown/a.jpg"));
}

TEST(SaveDialog, FileListShowsFoldersAndFilesOfTheFormat)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("pics");
    QDir().mkpath(Folder + "/sub");
    Program.Picture("pics/a.jpg");
    Program.Picture("pics/b.png");
    Program.File("pics/c.txt");
    Program.File("pics/jpg");
    TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Folder));
    auto Form = Page1(QString());
    Form->bsFilter->setCurrentIndex(1);
    EXPECT_EQ(Listed(Form->MyFileLB), (QStringList{"sub", "a.jpg"}));
    Form->bsFilter->setCurrentIndex(6);
    EXPECT_EQ(Listed(Form->MyFileLB), (QStringList{"sub", "b.png"}));

    // Changing the format renames the typed name.
    Form->bsFileName->setText(QStringLiteral("x.png"));
    Form->bsFilter->setCurrentIndex(2);
    EXPECT_EQ(Form->bsFileName->text(), QStringLiteral("x.gif"));

    // Files are never opened from the list; folders are entered.
    bool Allow = true;
    TExplorerNode File, Sub;
    File.NS = TNamespace::FromPath(Folder + "/a.jpg");
    Sub.NS = TNamespace::FromPath(Folder + "/sub");
    Form->MyFileLBShellExecute(&File, Allow);
    EXPECT_FALSE(Allow);
    Form->MyFileLBShellExecute(&Sub, Allow);
    EXPECT_TRUE(Allow);

    // Up and new folder.
    Form->BtnNewFolderClick();
    EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/新建文件夹")).isDir());
    Form->BtnUpClick();
    EXPECT_EQ(Form->FolderPath(), Program.Dir.path());
}

TEST(SaveDialog, SelectionPreviewsPicturesAndDoubleClickSaves)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("pics");
    QDir().mkpath(Folder);
    Program.Picture("pics/a.jpg", 40, 30);
    Program.File("pics/broken.jpg", "not a picture");
    TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Folder));
    auto Form = Page1(QString());
    Form->bsFilter->setCurrentIndex(1);
    TExplorerNode *A = nullptr, *Broken = nullptr;
    for (int i = 0; i < Form->MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *N = Form->MyFileLB->GetChildByIndex(i);
        (N->NS.NameInFolder == "a.jpg" ? A : Broken) = N;
    }
    ASSERT_TRUE(A && Broken);
    Form->MyFileLBChange(A);
    EXPECT_EQ(Form->bsFileName->text(), QStringLiteral("a.jpg"));
    EXPECT_EQ(Form->bsGbView->title(), QStringLiteral("预览: 40 x 30"));
    EXPECT_EQ(Form->FrameImageView1->GetPictureWidth(), 40);
    Form->MyFileLBChange(Broken);
    EXPECT_EQ(Form->bsFileName->text(), QStringLiteral("broken.jpg"));
    EXPECT_EQ(Form->bsGbView->title(), QStringLiteral("预览"));
    Form->MyFileLBChange(nullptr);
    EXPECT_EQ(Form->bsGbView->title(), QStringLiteral("预览"));
    EXPECT_EQ(Form->FrameImageView1->GetPictureWidth(), 0);

    // Renaming in the list takes the default button away while it lasts.
    bool Allow = true;
    Form->MyFileLBEditing(A, Allow);
    EXPECT_FALSE(Form->bsBtnOK->isDefault());
    Form->MyFileLBEdited();
    EXPECT_TRUE(Form->bsBtnOK->isDefault());

    // A double click on a picture saves over it once the user agrees.
    HookScope Hook(QMessageBox::Ok);
    Form->MyFileLB->SetFocusedNode(A);
    Form->MyFileLB->SetSelected(A, true);
    Form->bsSkinFileListView1DblClick();
    EXPECT_EQ(Form->ModalResult(), mrOk);
    EXPECT_EQ(Hook.Asked.size(), 1u);
}

TEST(SaveDialog, QualityWordsAndSizeEstimate)
{
    ProgramFolderScope Program;
    EXPECT_EQ(EstimatedSizeText(600), QStringLiteral("约 600 字节"));
    EXPECT_EQ(EstimatedSizeText(1023), QStringLiteral("约 1023 字节"));
    EXPECT_EQ(EstimatedSizeText(2048), QStringLiteral("约 2.00 KB"));

    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(64, 48);
    auto Form = Page1(QString(), SavePictureFilter, &Picture);
    const char *Words[] = {"差", "一般", "较好", "好", "很好", "最佳"};
    for (int Level = 0; Level <= 5; ++Level) {
        Form->bsSliderQuality->setValue(Level);
        EXPECT_EQ(Form->bslblQuality->text(), QString::fromUtf8(Words[Level]));
    }
    Form->bsFilter->setCurrentIndex(0); // BMP: 54 + 64 * 48 * 3 bytes
    Form->bsSkinButton6Click();
    EXPECT_EQ(Form->bsLblSize->text(), EstimatedSizeText(54 + 64 * 48 * 3));
    // The test file is gone once its size is known.
    EXPECT_TRUE(QDir(Program.Path("work")).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // No picture: no estimate panel and no EXIF box.
    auto Plain = Page1(QString());
    EXPECT_TRUE(Plain->PanelEstimate->isHidden());
    EXPECT_TRUE(Plain->rbSaveExif->isHidden());
    EXPECT_FALSE(Form->PanelEstimate->isHidden());
}

TEST(SaveDialog, SettingsRoundTrip)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("saved");
    QDir().mkpath(Folder);
    {
        TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Folder));
        auto Form = Page1(QString());
        Form->N1Click(4);
        Form->bsSkinPopupMenu1Popup();
        EXPECT_TRUE(Form->bsSkinPopupMenu1->actions().at(4)->isChecked());
        EXPECT_FALSE(Form->bsSkinPopupMenu1->actions().at(3)->isChecked());
        Form->resize(640, 480);
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        Form->Finish(5, FileName, Quality, KeepExif);
    }
    {
        TmhQuickIni Ini(Program.Path("OvixSetup.ini"));
        EXPECT_EQ(AnsiToWide(Ini.ReadString("SavePrompt", "Path", "")), Folder);
        EXPECT_EQ(Ini.ReadInteger("SavePrompt", "VType", -1), 4);
        EXPECT_EQ(Ini.ReadInteger("SavePrompt", "w", 0), 640);
    }
    auto Again = Page1(QString());
    EXPECT_EQ(Again->FolderPath(), Folder);
    EXPECT_EQ(Again->MyFileLB->ViewStyle(), vsxThumbs);
    EXPECT_EQ(Again->width(), 640);

    // A remembered folder that is gone: the current file's folder (not with Mode 1).
    QDir(Folder).removeRecursively();
    QDir().mkpath(Program.Path("cur"));
    TfmSavePrompt Form;
    Form.Setup(nullptr, QString(), QString(), SavePictureFilter, Program.Path("cur/a.jpg"), false, false, 0);
    EXPECT_EQ(Form.FolderPath(), Program.Path("cur"));
}

TEST(SaveDialog, ShowSavePictureDialogRunsModally)
{
    ProgramFolderScope Program;
    OvixConfig.SaveExif = false;
    WhenModal([](QWidget *W) {
        auto *Form = qobject_cast<TfmSavePrompt *>(W);
        ASSERT_NE(Form, nullptr);
        Form->bsBtnSaveBak->click();
    });
    QString FileName;
    int Quality = -1;
    bool KeepExif = true;
    EXPECT_EQ(ShowSavePictureDialog(nullptr, QString(), QStringLiteral("保存"), SavePictureFilter,
                                    Program.Path("a.jpg"), true, true, 0, FileName, Quality, KeepExif),
              spSaveCopy);
    EXPECT_FALSE(KeepExif);
    EXPECT_EQ(Quality, -1);
    OvixConfig.SaveExif = true;
}
