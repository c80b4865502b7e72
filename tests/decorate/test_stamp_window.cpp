// The stamp window: modes, the first activation, OK and the close question,
// the hot keys and their focus rule, picking layers, zoom steps, copies, and
// the settings written only on OK.
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uFrameCatalogue.h"
#include "decorate/ui/uAddStamp.h"
#include "decorate/ui/uStampLayerView.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "viewer/tools/uRecomposit.h"
#include "../common/LocalHttpServer.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include "tests/common/OpenWindow.h"

// The running program carries the suite's version (store downloads check it).
OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

namespace {

struct StampWindow : ::testing::Test {
    QTemporaryDir Folder;
    TBitmap Picture;
    QStringList Boxes;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;

    void SetUp() override
    {
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Folder.path() + QLatin1Char('/')));
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(400, 300);
        Picture.Canvas().Brush.Color = clWhite;
        Picture.Canvas().FillRect(QRect(0, 0, 400, 300));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return Answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetFolderText(FolderData.ProgramFolder, AnsiString());
    }
    QString Ini() const { return Folder.path() + "/Ovix.ini"; }
    QString Stamp(const QString &Name, QRgb Colour = 0xFF2040C0)
    {
        QImage I(60, 40, QImage::Format_RGB32);
        I.fill(Colour);
        const QString Path = Folder.path() + "/" + Name;
        EXPECT_TRUE(I.save(Path));
        return Path;
    }
    std::unique_ptr<TfmAddStamp> Open(int Mode)
    {
        auto Form = std::make_unique<TfmAddStamp>();
        Form->resize(1000, 700);
        Form->Setup(Picture, Folder.path() + "/photo.jpg", Mode);
        return Form;
    }
};

} // namespace

TEST_F(StampWindow, ModesSetCaptionPageAndShortcut)
{
    struct Case {
        int Mode;
        const char *Caption;
        bool TextPage;
        int ShortcutTag;
        const char *Shortcut;
        bool Doodle;
    };
    const Case Cases[] = {{0, "添加水印/文字", false, 11, "批量处理", false},
                          {10, "添加水印/文字", true, 11, "批量处理", false},
                          {2, "彩妆", false, 12, "动画涂鸦", true},
                          {1, "趣味涂鸦", false, 12, "动画涂鸦", true},
                          {7, "趣味涂鸦", false, 12, "动画涂鸦", true}};
    for (const Case &C : Cases) {
        auto Form = Open(C.Mode);
        SCOPED_TRACE(C.Mode);
        EXPECT_EQ(Form->Caption(), QString::fromUtf8(C.Caption));
        EXPECT_EQ(Form->PageControl1->currentWidget() == Form->TabText, C.TextPage);
        EXPECT_EQ(GetTag(Form->sbShortcut), C.ShortcutTag);
        EXPECT_EQ(Form->sbShortcut->text(), QString::fromUtf8(C.Shortcut));
        EXPECT_EQ(Form->PanelDoodle->isVisibleTo(Form.get()), C.Doodle);
        EXPECT_EQ(Form->Layers.PictureSize(), QSize(400, 300));
    }
}

// With no text kept, mode 10 starts with the placeholder text; OK asks for a
// text and keeps the window open, a typed text composes.
// The art-text textures shipped in the program folder fill the texture list.
TEST_F(StampWindow, ShippedTexturesFillTheTextureList)
{
    const QString Shipped = QStringLiteral(OVIX_SOURCE_DIR "/viewer/data/Extend/TextureWord/");
    const QString Target = Folder.path() + "/Extend/TextureWord/";
    QDir().mkpath(Target);
    const QStringList Files = QDir(Shipped).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_GE(Files.size(), 3);
    for (const QString &F : Files)
        ASSERT_TRUE(QFile::copy(Shipped + F, Target + F));
    auto Form = Open(10);
    Form->FillTextureList();
    ASSERT_EQ(Form->lvTexture->count(), Files.size());
    for (int I = 0; I < Files.size(); ++I) {
        EXPECT_EQ(Form->lvTexture->item(I)->text(), QFileInfo(Files[I]).completeBaseName());
        EXPECT_FALSE(Form->lvTexture->item(I)->icon().isNull()) << Files[I].toStdString();
    }
    EXPECT_EQ(Form->lvTexture->currentRow(), 0);
}

TEST_F(StampWindow, TextModeStartsWithANewTextAndNeedsOneForOk)
{
    auto Form = Open(10);
    Form->FirstActivate();
    ASSERT_EQ(Form->Layers.Count(), 2);
    EXPECT_TRUE(Form->Layers.Layer(1).IsText());
    EXPECT_EQ(StampDrawnText(Form->Layers.Layer(1).Source), StampTextPlaceholder);
    Form->BtnOKClick();
    EXPECT_EQ(Boxes, QStringList{"请添加需要的文字！"});
    EXPECT_EQ(Form->ModalResult(), mrNone);

    Form->MemoWord->setPlainText("Ovix");
    EXPECT_EQ(StampTypedText(Form->Layers.Layer(1).Source), "Ovix");
    Form->BtnOKClick();
    EXPECT_EQ(Form->ModalResult(), mrOk);
    EXPECT_EQ(Form->Result().Width(), 400);
}

// Text typed while a written text is selected is a new text: changing the
// font restyles the selected layer and keeps its text, "添加新的文字" adds the
// typed text, "修改" puts it on the selected layer. A placeholder takes what
// is typed as it is typed.
TEST_F(StampWindow, TypedTextIsANewTextUntilEdit)
{
    auto Form = Open(10);
    Form->FirstActivate();
    ASSERT_EQ(Form->Layers.Count(), 2);
    auto Text = [&](int I) { return StampTypedText(Form->Layers.Layer(I).Source); };
    Form->MemoWord->setPlainText("AB");
    Form->MemoWord->setPlainText("ABC");
    ASSERT_EQ(Text(1), "ABC");
    // The written text selected again, as a click on the picture and on it does.
    for (int I : {0, 1}) {
        Form->Layers.SetCurrent(I);
        Form->LayerClicked();
    }

    Form->MemoWord->setPlainText("XYZ");
    EXPECT_EQ(Text(1), "ABC");
    ASSERT_GE(Form->cbFontName->count(), 2);
    const AnsiString Look = Form->Layers.Layer(1).MaskOrDescriptor;
    Form->cbFontName->setCurrentIndex((Form->cbFontName->currentIndex() + 1) % Form->cbFontName->count());
    EXPECT_EQ(Text(1), "ABC");
    EXPECT_NE(Form->Layers.Layer(1).MaskOrDescriptor, Look) << "the new font is on the layer";

    Form->BtnAddTextClick();
    ASSERT_EQ(Form->Layers.Count(), 3);
    EXPECT_EQ(Text(1), "ABC");
    EXPECT_EQ(Text(2), "XYZ");
    EXPECT_EQ(StampDrawnText(Form->Layers.Layer(2).Source), "XYZ");

    // The box holding the selected layer's own text: a placeholder to type into.
    Form->BtnAddTextClick();
    ASSERT_EQ(Form->Layers.Count(), 4);
    EXPECT_EQ(StampDrawnText(Form->Layers.Layer(3).Source), StampTextPlaceholder);
    EXPECT_TRUE(Form->MemoWord->toPlainText().isEmpty());
    Form->MemoWord->setPlainText("Q");
    Form->MemoWord->setPlainText("QR");
    EXPECT_EQ(Text(3), "QR");

    // Selecting ABC shows its text; a changed text waits for "修改".
    Form->Layers.SetCurrent(1);
    Form->LayerClicked();
    ASSERT_EQ(Text(Form->Layers.Current()), "ABC");
    EXPECT_EQ(Form->MemoWord->toPlainText(), "ABC");
    Form->MemoWord->setPlainText("ABD");
    EXPECT_EQ(Text(Form->Layers.Current()), "ABC");
    Form->BtnEditClick();
    EXPECT_EQ(Text(Form->Layers.Current()), "ABD");
    EXPECT_EQ(StampDrawnText(Form->Layers.Layer(Form->Layers.Current()).Source), "ABD");
    EXPECT_EQ(Form->Layers.Count(), 4);
}

// A placeholder takes the typed text only until "修改" writes it, and a copy
// of it is a written layer: typing after either waits for "修改" or becomes
// the text "添加新的文字" adds.
TEST_F(StampWindow, TypingWritesOnlyAPlaceholderBeingFilled)
{
    auto Form = Open(10);
    Form->FirstActivate();
    ASSERT_EQ(Form->Layers.Count(), 2);
    auto Text = [&](int I) { return StampTypedText(Form->Layers.Layer(I).Source); };
    // The placeholder selected again, as a click on the picture and on it does.
    for (int I : {0, 1}) {
        Form->Layers.SetCurrent(I);
        Form->LayerClicked();
    }
    Form->MemoWord->setPlainText("A");
    Form->MemoWord->setPlainText("ABC");
    ASSERT_EQ(Text(1), "ABC");
    Form->BtnEditClick();
    ASSERT_EQ(Text(1), "ABC");

    Form->MemoWord->setPlainText("M");
    Form->MemoWord->setPlainText("MMM");
    EXPECT_EQ(Text(1), "ABC");
    Form->BtnAddTextClick();
    ASSERT_EQ(Form->Layers.Count(), 3);
    EXPECT_EQ(Text(1), "ABC");
    EXPECT_EQ(Text(2), "MMM");
    EXPECT_EQ(StampDrawnText(Form->Layers.Layer(2).Source), "MMM");

    // A new placeholder filled by typing, then copied: the copy is current.
    Form->BtnAddTextClick();
    ASSERT_EQ(Form->Layers.Count(), 4);
    Form->MemoWord->setPlainText("Q");
    ASSERT_EQ(Text(3), "Q");
    Form->CopyLayerClick();
    ASSERT_EQ(Form->Layers.Count(), 5);
    ASSERT_EQ(Form->Layers.Current(), 4);
    Form->MemoWord->setPlainText("QZ");
    EXPECT_EQ(Text(3), "Q");
    EXPECT_EQ(Text(4), "Q");
    Form->BtnEditClick();
    EXPECT_EQ(Text(4), "QZ");
    EXPECT_EQ(Text(3), "Q");
}

// A text kept from last time comes back as the new text layer.
TEST_F(StampWindow, TextModeRestoresTheKeptText)
{
    {
        TmhQuickIni I(Ini());
        WriteStampMemoWord(I, "Hello");
    }
    auto Form = Open(10);
    Form->FirstActivate();
    ASSERT_EQ(Form->Layers.Count(), 2);
    EXPECT_EQ(StampTypedText(Form->Layers.Layer(1).Source), "Hello");
}

// Auto-loading puts the remembered entry on the picture at its remembered place.
TEST_F(StampWindow, AutoLoadPutsTheRememberedStampBack)
{
    QStringList Files;
    for (int I = 0; I < 5; ++I)
        Files << Stamp(QStringLiteral("s%1.png").arg(I));
    ASSERT_TRUE(SaveStampList(StampListFileName(), Files));
    {
        TmhQuickIni I(Ini());
        I.WriteBool("AddStamp", "AutoLoad", true);
        I.WriteInteger("AddStamp", "StampImage", 3);
        I.WriteString("AddStamp", "lsFn", WideToAnsi(Files[3]));
        TRememberedLayer R;
        R.PosX = 120;
        R.PosY = 80;
        R.PictureWidth = 400;
        R.ScaleX = R.ScaleY = 2;
        WriteRememberedLayer(I, false, R);
    }
    auto Form = Open(0);
    Form->FirstActivate();
    ASSERT_EQ(Form->Layers.Count(), 2);
    const TStampLayer &L = Form->Layers.Layer(1);
    EXPECT_EQ(L.Source, Files[3]);
    EXPECT_EQ(QPoint(L.PosX, L.PosY), QPoint(120, 80));
    EXPECT_EQ(QSize(L.DisplayWidth(), L.DisplayHeight()), QSize(120, 80));
    EXPECT_EQ(Form->lbStamp->currentRow(), 3);
}

// The doodle store's class follows the mode; offline, the error page stands in.
TEST_F(StampWindow, OnlineDoodleStoreAddress)
{
    const TOnlineSettings Saved = OnlineSettings();
    TOnlineSettings Store = Saved;
    Store.PluginAddress = "http://127.0.0.1:9/";
    Store.MessageAddress.clear();  // no answer: offline
    SetOnlineSettings(Store);
    ResetStoreOnlineAnswer();
    // The login's password token, percent-encoded.
    UpdateUserInfo([](TUserInfo &User) {
        User.UserID = 12;
        User.Pass = "a&b";
    });
    for (const auto &[Mode, Class] : {std::pair{2, 71}, {1, 7}}) {
        auto Form = Open(Mode);
        // "Local" is off, but the store cannot serve: the local doodles show.
        EXPECT_EQ(Form->PageDoodle->currentIndex(), 0);
        EXPECT_TRUE(Form->btnLocalDoodle->isChecked());
        Form->ShowDoodleSource(false);
        EXPECT_NE(Form->Browser, nullptr);
        EXPECT_EQ(Form->StoreAddress,
                  QStringLiteral("http://127.0.0.1:9/PluginOnline/SoftList.asp?t=%1&UserID=12&Pass=a%26b&").arg(Class) +
                      VersionSuffix());
        EXPECT_EQ(Form->StorePage, Folder.path() + "/dll/ErrVer.htm");
        EXPECT_FALSE(Form->btnCutDoodle->isEnabled());
        Form->ShowDoodleSource(true);
        EXPECT_TRUE(Form->btnCutDoodle->isEnabled());
    }
    UpdateUserInfo([](TUserInfo &User) {
        User.UserID = 0;
        User.Pass.clear();
    });
    SetOnlineSettings(Saved);
}

// The store page's commands: 101 shows the class's count, 100 downloads a
// doodle and puts it on the picture; pages of other hosts command nothing.
TEST_F(StampWindow, DoodleStoreCommands)
{
    TLocalHttpServer Server;
    Server.Reply("/PluginOnline/SoftList.asp", 200, "text/html; charset=utf-8", "<html><body>store</body></html>");
    Server.Reply("/new/Online.htm", 200, "text/plain", "1");
    QImage Doodle(30, 30, QImage::Format_ARGB32);
    Doodle.fill(QColor(200, 0, 0));
    QByteArray Png;
    {
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        Doodle.save(&Buffer, "PNG");
    }
    Server.Reply("/PluginOnline/0/7/5.png", 200, "image/png", Png);
    const TOnlineSettings Saved = OnlineSettings();
    TOnlineSettings Store = Saved;
    Store.PluginAddress = Server.Url("");
    Store.MessageAddress = Server.Url("");
    SetOnlineSettings(Store);
    ResetStoreOnlineAnswer();
    {
        auto Form = Open(1);
        EXPECT_EQ(Form->PageDoodle->currentIndex(), 1);
        ASSERT_NE(Form->Browser, nullptr);
        EXPECT_EQ(Form->StorePage, Form->StoreAddress);
        const QString Page = Server.Url("/PluginOnline/SoftList.asp?t=7");
        EXPECT_TRUE(Form->BrowserBeforeNavigate(Page, "ovixact:101:可爱|3|:"));
        EXPECT_EQ(Form->sbStatus->text(), "可爱（共 3 个）");
        EXPECT_FALSE(Form->BrowserBeforeNavigate(Page, Server.Url("/next.asp")));
        EXPECT_TRUE(Form->BrowserBeforeNavigate("http://evil.example/", "ovixact:100:7|5|.png|2024-01-02||:"));
        EXPECT_EQ(Form->Layers.Count(), 1);
        EXPECT_TRUE(Form->BrowserBeforeNavigate(Page, "ovixact:100:7|5|.png|2024-01-02||:"));
        ASSERT_EQ(Form->Layers.Count(), 2) << Boxes.join('|').toStdString();
        EXPECT_EQ(Form->Layers.Layer(1).Source, Folder.path() + "/PluginOnline/0/7/5.png");
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    }
    SetOnlineSettings(Saved);
    ResetStoreOnlineAnswer();
}

// The view window hides while the window works and shows again when it closes.
TEST_F(StampWindow, ViewWindowHidesWhileTheWindowWorks)
{
    struct THost : TStampViewHost {
        QStringList Calls;
        void HideViewWindow() override { Calls << "hide"; }
        void ShowViewWindow() override { Calls << "show"; }
        QString CutStamp(const QString &, int) override { return QString(); }
    } Host;
    QStringList WhileOpen;
    QTimer::singleShot(0, [&] {
        TfmAddStamp *Form = OpenWindow<TfmAddStamp>();
        ASSERT_NE(Form, nullptr);
        Form->FirstActivate();
        WhileOpen = Host.Calls;
        Form->CloseWithTag(0);
    });
    EXPECT_FALSE(ShowAddStampDialog(Picture, QString(), 1, 1, nullptr, &Host));
    EXPECT_EQ(WhileOpen, QStringList{"hide"});
    EXPECT_EQ(Host.Calls, (QStringList{"hide", "show"}));
}

TEST_F(StampWindow, CloseAsksOnlyWithLayers)
{
    auto Form = Open(0);
    Form->CloseWithTag(0);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Form->ModalResult(), mrCancel);

    Form = Open(0);
    const QString F = Stamp("a.png");
    Form->Composer.StampList = {F};
    Form->StampListClick(0);
    ASSERT_EQ(Form->Layers.Count(), 2);
    Answer = QMessageBox::Cancel;
    Form->CloseWithTag(stCloseBatch);
    EXPECT_EQ(Boxes, QStringList{"图片已经修改，是否取消修改退出？"});
    EXPECT_EQ(Form->ModalResult(), mrNone);
    Answer = QMessageBox::Ok;
    Form->CloseWithTag(stCloseBatch);
    EXPECT_EQ(Form->ModalResult(), mrCancel);
    EXPECT_EQ(Form->Tag(), stCloseBatch);
}

// Arrows move the current layer by one pixel and Delete removes it, but not
// while the text box has the focus; the copy keys act only on the text box.
TEST_F(StampWindow, HotKeysFollowTheTextBoxFocus)
{
    auto Form = Open(0);
    Form->FirstActivate();
    Form->Composer.StampList = {Stamp("a.png")};
    Form->StampListClick(0);
    TStampLayer &L = Form->Layers.Layer(1);
    const QPoint Start(L.PosX, L.PosY);
    EXPECT_TRUE(Form->ArrowKeysRegistered());
    for (int Id : {5, 5, 6, 3})
        Form->HotKey(Id);
    EXPECT_EQ(QPoint(L.PosX, L.PosY) - Start, QPoint(1, 1));

    QFocusEvent In(QEvent::FocusIn);
    QApplication::sendEvent(Form->MemoWord, &In);
    EXPECT_FALSE(Form->ArrowKeysRegistered());
    QFocusEvent Out(QEvent::FocusOut);
    QApplication::sendEvent(Form->MemoWord, &Out);
    EXPECT_TRUE(Form->ArrowKeysRegistered());

    Form->show();
    QApplication::setActiveWindow(Form.get());
    Form->MemoWord->setFocus();
    if (Form->MemoWord->hasFocus()) {
        Form->HotKey(5);
        Form->HotKey(7);
        EXPECT_EQ(L.PosX - Start.x(), 1);
        EXPECT_EQ(Form->Layers.Count(), 2);
        Form->ImageView->setFocus();
    }
    Form->HotKey(7);
    EXPECT_EQ(Form->Layers.Count(), 1);
    Form->hide();
}

TEST_F(StampWindow, ClickedLowerLayerComesToTheTop)
{
    auto Form = Open(0);
    const QString A = Stamp("a.png"), B = Stamp("b.png", 0xFF10A010);
    Form->Composer.StampList = {A, B};
    Form->StampListClick(0);
    Form->Layers.Layer(1).Touched = true; // a new click adds rather than replaces
    Form->StampListClick(1);
    ASSERT_EQ(Form->Layers.Count(), 3);
    Form->Layers.SetCurrent(1);
    Form->LayerClicked();
    EXPECT_EQ(Form->Layers.Current(), 2);
    EXPECT_EQ(Form->Layers.Layer(2).Source, A);
    EXPECT_EQ(Form->Layers.Layer(1).Source, B);
    EXPECT_TRUE(Form->PanelSettings->isEnabled());
}

// Settings and the stamp list reach their files through OK only.
TEST_F(StampWindow, SettingsAreWrittenOnlyOnOk)
{
    const QString A = Stamp("a.png");
    auto Run = [&](bool Ok) {
        QTimer::singleShot(0, [&, Ok] {
            auto *Form = dynamic_cast<TfmAddStamp *>(QApplication::activeModalWidget());
            if (!Form)
                Form = OpenWindow<TfmAddStamp>();
            ASSERT_NE(Form, nullptr);
            Form->FirstActivate();
            Form->Composer.StampList = {A};
            Form->StampListClick(0);
            Form->MemoWord->setPlainText("kept");
            if (Ok)
                Form->BtnOKClick();
            else
                Form->CloseWithTag(0);
        });
        int ClosedBy = -1;
        const bool Result = ShowAddStampDialog(Picture, QString(), 0, 1, &ClosedBy);
        return std::make_pair(Result, ClosedBy);
    };
    const auto Cancelled = Run(false);
    EXPECT_FALSE(Cancelled.first);
    EXPECT_EQ(Cancelled.second, 0);
    EXPECT_FALSE(QFile::exists(Ini()));
    EXPECT_FALSE(QFile::exists(StampListFileName()));

    EXPECT_TRUE(Run(true).first);
    EXPECT_EQ(LoadStampList(StampListFileName()), QStringList{A});
    TmhQuickIni I(Ini());
    EXPECT_EQ(AnsiToWide(I.ReadString("AddStamp", "lsFn", "")), A);
    EXPECT_EQ(ReadStampMemoWord(I), "kept");
    // The stamp is in the picture now.
    EXPECT_NE(Picture.ToQImage().pixel(200, 150), QColor(Qt::white).rgb());
}

// "选择水印" and "抠图获取" put their picture first in the list and on the
// picture; "抠图获取" opens the cut-out editor on the picked file and takes the
// file it saves; a cancelled pick or editor changes nothing.
TEST_F(StampWindow, PickedStampsEnterTheList)
{
    const QString A = Stamp("a.png"), Cut = Folder.path() + "/cut.png";
    QString Picked;
    const auto SavedSelect = StampSelectOnePicture;
    StampSelectOnePicture = [&] { return Picked; };
    RecompositScreenWidth = [] { return 1280; };
    QStringList Edited;
    bool Save = true;
    TForm::SetModalHook([&](TForm &Shown) {
        auto *Editor = dynamic_cast<TfmRecomposit *>(&Shown);
        if (!Editor)
            return int(mrCancel);
        Edited << QString::number(Editor->Purpose());
        if (!Save)
            return int(mrCancel);
        Editor->SaveFileDialog = [&](const QString &, const QString &) { return Cut; };
        Editor->tBtnOK->trigger();
        return int(mrNone);
    });
    // The view window cuts with its cut-out editor.
    struct TCutHost : TStampViewHost {
        void HideViewWindow() override {}
        void ShowViewWindow() override {}
        QString CutStamp(const QString &FileName, int Purpose) override
        {
            QString Result;
            ShowCutStampDialog(FileName, Purpose, Result);
            return Result;
        }
    } Host;
    auto Form = Open(0);
    Form->ViewHost = &Host;
    EXPECT_TRUE(Form->btnCutStamp->isEnabled());
    Form->BtnSelectStampClick();
    EXPECT_EQ(Form->Layers.Count(), 1);
    Picked = A;
    Form->BtnSelectStampClick();
    Form->Layers.Layer(1).Touched = true;
    Save = false;
    Form->BtnCutStampClick();
    EXPECT_EQ(Form->Layers.Count(), 2);
    Save = true;
    Form->btnCutStamp->click();
    EXPECT_EQ(Edited, (QStringList{"0", "0"}));
    EXPECT_EQ(Form->Composer.StampList, (QStringList{Cut, A}));
    ASSERT_EQ(Form->Layers.Count(), 3);
    EXPECT_EQ(Form->Layers.Layer(2).Source, Cut);
    EXPECT_TRUE(Form->Layers.Layer(2).MaskOrDescriptor.empty());
    EXPECT_EQ(QImage(Cut).size(), QSize(60, 40));
    TForm::SetModalHook({});
    RecompositScreenWidth = nullptr;
    StampSelectOnePicture = SavedSelect;
}

// A doodle mode's OK keeps the watermark list as it was.
TEST_F(StampWindow, DoodleOkKeepsTheStampList)
{
    const QStringList Files{Stamp("a.png"), Stamp("b.png")};
    ASSERT_TRUE(SaveStampList(StampListFileName(), Files));
    auto Form = Open(1);
    Form->Composer.AddPictureLayer(Files[0], QString());
    Form->BtnOKClick();
    ASSERT_EQ(Form->ModalResult(), mrOk);
    TmhQuickIni I(Ini());
    Form->WriteSettings(I);
    EXPECT_EQ(LoadStampList(StampListFileName()), Files);
}

TEST(StampWindowRules, ZoomSteps)
{
    struct Case {
        int Zoom, Tag;
        QSize Picture, View;
        int Expected;
    };
    const Case Cases[] = {
        {100, 10, {800, 600}, {400, 400}, 110},
        {500, 10, {800, 600}, {400, 400}, 500}, // 550 is beyond the top
        {5, -10, {800, 600}, {400, 400}, 5},    // 4 is below the bottom
        {100, -10, {800, 600}, {1000, 1000}, 100}, // a small picture stays at 100
        {60, -10, {800, 600}, {400, 400}, 54},     // still wider than the view
        {50, -10, {800, 600}, {400, 400}, 50},     // a wide picture stops where it fits: 400 / 800
        {48, -10, {600, 900}, {400, 400}, 44},     // a tall one by heights: 400 / 900
    };
    for (const Case &C : Cases)
        EXPECT_EQ(StampZoomStep(C.Zoom, C.Tag, C.Picture, C.View), C.Expected) << C.Zoom << " " << C.Tag;
}

TEST(StampWindowRules, CopiedLayerSitsBesideTheOriginal)
{
    EXPECT_EQ(CopiedLayerX(10, 100, 400), 110);
    EXPECT_EQ(CopiedLayerX(250, 100, 400), 150);
    EXPECT_EQ(CopiedLayerX(50, 100, 200), 0);
}

TEST(StampWindowRules, FontListLeavesOutVerticalAndSymbolFonts)
{
    EXPECT_EQ(FilterScreenFonts({"Arial", "@SimSun", "Wingdings", "Wingdings 3", "宋体", "System", "Symbolic"}),
              (QStringList{"Arial", "宋体", "Symbolic"}));
}
