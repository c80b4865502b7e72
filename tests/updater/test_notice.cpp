// The notice file and the popup that shows it.
#include "updater_support.h"

#include "platform/desktop/HandOver.h"
#include "platform/rtl/AnsiString.h"
#include "updater/uBlank.h"
#include "updater/uMSNPopUp.h"

#include <QFile>
#include <QLabel>
#include <QTextBrowser>
#include <QTimer>

namespace {

using Notice = UpdaterTest;

TEST_F(Notice, FileIsGbkNameValueLines)
{
    const QString File = Folder() + "ovixmsn.txt";
    WriteFile(File, QByteArray::fromStdString(WideToAnsi(QStringLiteral("ID=17\r\nTYPE=0\r\nCap=新版本发布\r\n"
                                                                        "msg=Ovix 3.6 已经发布，欢迎下载！\r\n"
                                                                        "Url=http://www.example.com/a?b=c\r\n"
                                                                        "bgClr=clYellow\r\nWH=300*150\r\nInterval=7\r\n"
                                                                        "no separator line\r\n"))));
    TNoticeFile N;
    ASSERT_TRUE(ReadNoticeFile(File, N));
    EXPECT_EQ(N.Type, 0);
    EXPECT_EQ(N.Cap, QStringLiteral("新版本发布"));
    EXPECT_EQ(N.Msg, QStringLiteral("Ovix 3.6 已经发布，欢迎下载！"));
    EXPECT_EQ(N.Url, "http://www.example.com/a?b=c");
    EXPECT_EQ(N.BgColor, 0x00FFFF);
    EXPECT_EQ(N.Width, 300);
    EXPECT_EQ(N.Height, 150);
    EXPECT_EQ(N.Interval, 7);
    EXPECT_FALSE(N.IsPage());

    // Missing and unreadable entries take their defaults.
    WriteFile(File, "Type=3\nbgClr=nocolour\nInterval=soon\n");
    ASSERT_TRUE(ReadNoticeFile(File, N));
    EXPECT_TRUE(N.IsPage());
    EXPECT_EQ(N.BgColor, 0x0095FF95);
    EXPECT_EQ(N.Interval, 20);
    EXPECT_EQ(N.Width, 200);
    EXPECT_EQ(N.Height, 100);
    EXPECT_FALSE(ReadNoticeFile(Folder() + "missing.txt", N));
}

TEST(NoticeParts, SizeColourAndEdge)
{
    // Never beyond the screen, never below a pixel.
    const QSize Limit = NoticeSizeLimit();
    const struct {
        QString Text;
        int W, H;
    } Sizes[] = {{"300*150", 300, 150}, {"300", 200, 300}, {"x*y", 200, 100},
                 {" 250 *1234567", 250, std::min(12345, Limit.height())}, {"250* 1234567", 250, std::min(1234, Limit.height())},
                 {"", 200, 100}, {"20000*20000", Limit.width(), Limit.height()}, {"-5*0", 1, 1}};
    for (const auto &S : Sizes) {
        int W = 0, H = 0;
        ParseNoticeSize(S.Text, W, H);
        EXPECT_EQ(W, S.W) << S.Text.toStdString();
        EXPECT_EQ(H, S.H) << S.Text.toStdString();
    }
    EXPECT_EQ(ParseNoticeColor("$00112233", 0), 0x00112233);
    EXPECT_EQ(ParseNoticeColor("255", 0), 255);

    const QRect Screen(0, 0, 1000, 800);
    EXPECT_EQ(TaskbarEdge(Screen, QRect(0, 0, 1000, 770)), 3);
    EXPECT_EQ(TaskbarEdge(Screen, QRect(0, 30, 1000, 770)), 1);
    EXPECT_EQ(TaskbarEdge(Screen, QRect(60, 0, 940, 800)), 0);
    EXPECT_EQ(TaskbarEdge(Screen, QRect(0, 0, 940, 800)), 2);
    EXPECT_EQ(TaskbarEdge(Screen, Screen), 3);
    EXPECT_EQ(TaskbarEdge(QRect(), QRect()), -1);

    const QImage G = GradientImage(10, 50, 0x0095FF95, 0x00FFFFFF, mbVertical);
    EXPECT_EQ(QColor(G.pixel(3, 0)), QColor(0x95, 0xFF, 0x95));
    EXPECT_EQ(QColor(G.pixel(3, 25)), QColor(0xCA, 0xFF, 0xCA));
    EXPECT_GT(QColor(G.pixel(3, 49)).red(), 0xF0);
}

TEST_F(Notice, PopupSlidesFromTheTaskbarSide)
{
    QWidget Closer;
    TMSNPopUp Popup;
    Popup.Text = "text";
    Popup.Width = 180;
    Popup.Height = 80;
    Popup.PopupStartX = 1;
    Popup.PopupStartY = 1;
    Popup.WindowToClose = &Closer;
    // Taskbar at the top: the popup grows downwards from the top-right corner.
    Popup.ScreenQuery = [](QRect &Screen, QRect &Work) {
        Screen = QRect(0, 0, 1000, 800);
        Work = QRect(0, 30, 1000, 770);
        return true;
    };
    ASSERT_EQ(Popup.ShowPopup(), 1);
    TfrmMSNPopUp *Form = Popup.Form();
    ASSERT_TRUE(Form);
    EXPECT_EQ(Form->FinalRect(), QRect(1000 - 1 - 180, 31, 180, 80));
    EXPECT_EQ(Form->geometry().height(), 0);
    EXPECT_EQ(Form->geometry().top(), 31);
    EXPECT_TRUE(Form->SlideInTimer->isActive());
    for (int I = 0; I < 20 && Form->SlideInTimer->isActive(); ++I) {
        const int Before = Form->geometry().height();
        Form->SlideInTick();
        EXPECT_EQ(Form->geometry().top(), 31);
        EXPECT_GE(Form->geometry().height(), Before);
    }
    EXPECT_EQ(Form->geometry(), Form->FinalRect());
    EXPECT_TRUE(Form->HoldTimer->isActive());
    EXPECT_EQ(Form->lblText->text(), "text");

    // Holding ends in the slide-out, and the popup's end closes the hidden window.
    Closer.show();
    Form->HoldTick();
    for (int I = 0; I < 20 && Form->SlideOutTimer->isActive(); ++I)
        Form->SlideOutTick();
    EXPECT_FALSE(Closer.isVisible());
}

TEST_F(Notice, PageCommands)
{
    QWidget Closer;
    Closer.show();
    TMSNPopUp Popup;
    Popup.Url = "1";
    Popup.Text = "about:blank";
    Popup.WindowToClose = &Closer;
    ASSERT_TRUE(Popup.PageFlag());
    ASSERT_EQ(Popup.ShowPopup(), 1);
    TfrmMSNPopUp *Form = Popup.Form();
    EXPECT_FALSE(Form->pnlBorder->isVisible());

    bool Cancel = false;
    Form->OvixBrowserBeforeNavigate2("http://www.example.com/", Cancel);
    EXPECT_FALSE(Cancel);
    Form->OvixBrowserBeforeNavigate2("ovixact:201", Cancel);
    EXPECT_FALSE(Cancel);
    Form->OvixBrowserBeforeNavigate2("ovixact:199", Cancel);
    EXPECT_TRUE(Cancel);
    EXPECT_TRUE(Closer.isVisible());
    Cancel = false;
    Form->OvixBrowserBeforeNavigate2("ovixact:200", Cancel);
    EXPECT_TRUE(Cancel);
    EXPECT_FALSE(Closer.isVisible());
}

// Hostile notices: a day at most, the screen's size at most.
TEST_F(Notice, HostileNoticesAreBounded)
{
    for (const char *Name : {"notice-interval-2147484.txt", "notice-wh-20000x20000.txt"}) {
        QFile Source(QStringLiteral(OVIX_TESTDATA_DIR "/notices/") + Name);
        ASSERT_TRUE(Source.open(QIODevice::ReadOnly)) << Name;
        WriteFile(Folder() + "ovixmsn.txt", Source.readAll());
        TfmBlank Blank({"ovixmsn.txt"}, {}, Folder());
        Blank.FormActivate();
        ASSERT_TRUE(Blank.Popup && Blank.Popup->Form()) << Name;
        TfrmMSNPopUp *Form = Blank.Popup->Form();
        EXPECT_LE(Blank.TimerOperate->interval(), 86400 * 1000 + 3000) << Name;
        EXPECT_GE(Blank.TimerOperate->interval(), 3000) << Name;
        EXPECT_LE(Form->HoldTimer->interval(), 86400 * 1000) << Name;
        EXPECT_LE(Form->FinalRect().width(), NoticeSizeLimit().width()) << Name;
        EXPECT_LE(Form->FinalRect().height(), NoticeSizeLimit().height()) << Name;
    }
    EXPECT_EQ(NoticeSeconds(2147484), 86400);
    EXPECT_EQ(NoticeSeconds(-1), 0);
}

TEST_F(Notice, HiddenWindowShowsTheFileAndDeletesIt)
{
    const QString File = Folder() + "ovixmsnv.txt";
    WriteFile(File, QByteArray::fromStdString(WideToAnsi(QStringLiteral("Type=0\nCap=标题\nMsg=正文\nWH=220*90\n"
                                                                        "bgClr=$00FFCC99\nInterval=5\n"))));
    {
        TfmBlank Blank({"ovixmsnv.txt"}, {}, Folder());
        Blank.FormActivate();
        ASSERT_FALSE(Blank.EndAtOnce());
        ASSERT_TRUE(Blank.Popup && Blank.Popup->Form());
        EXPECT_EQ(Blank.Popup->Title, QStringLiteral("标题"));
        EXPECT_EQ(Blank.Popup->Width, 220);
        EXPECT_EQ(Blank.Popup->Height, 90);
        EXPECT_EQ(Blank.Popup->GradientColor1, 0x00FFCC99);
        EXPECT_EQ(Blank.TimerOperate->interval(), 8000);
        EXPECT_TRUE(Blank.TimerOperate->isActive());
        // A click without an address only closes the popup.
        Blank.show();
        Blank.Popup->Form()->lblTextClick();
        EXPECT_FALSE(Blank.isVisible());
        EXPECT_TRUE(QFile::exists(File));
    }
    EXPECT_FALSE(QFile::exists(File));

    // A name other than the two notice files (even in another case) ends at once.
    WriteFile(Folder() + "OVIXMSN.TXT", "Cap=a\nMsg=b\n");
    TfmBlank Other({"OVIXMSN.TXT"}, {}, Folder());
    Other.FormActivate();
    EXPECT_TRUE(Other.EndAtOnce());
    EXPECT_TRUE(QFile::exists(Folder() + "OVIXMSN.TXT"));
}

// A clicked notice address goes to the browser; when none takes it the
// address is named before the manager ends.
TEST_F(Notice, AClickedAddressNoBrowserTakesIsNamed)
{
    const QString File = Folder() + "ovixmsn.txt";
    for (const bool Started : {false, true}) {
        SCOPED_TRACE(Started);
        WriteFile(File, "Type=0\nCap=a\nMsg=b\nUrl=http://www.example.com/n\nInterval=5\n");
        QStringList Opened;
        SetDesktopOpenerStarter([&](const QString &Address) {
            Opened << Address;
            return Started;
        });
        Boxes.clear();
        TfmBlank Blank({"ovixmsn.txt"}, {}, Folder());
        bool Closed = false;
        Blank.OnClosed = [&Closed] { Closed = true; };
        Blank.FormActivate();
        ASSERT_TRUE(Blank.Popup && Blank.Popup->Form());
        Blank.show();
        Blank.Popup->Form()->lblTextClick();
        EXPECT_EQ(Opened, QStringList{"http://www.example.com/n"});
        EXPECT_TRUE(Closed);
        if (Started)
            EXPECT_TRUE(Boxes.isEmpty());
        else
            EXPECT_EQ(Boxes, QStringList{"无法打开网页浏览器，请手动访问：\r\nhttp://www.example.com/n"});
    }
    SetDesktopOpenerStarter({});
}

} // namespace
