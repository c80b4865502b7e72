// Every command-line form of OvixMan through its start-up (StartOvixMan, as
// main() runs it) and what the form must do, against a local fake server.
#include "updater_support.h"

#include "../common/LocalHttpServer.h"
#include "core/mhQuickIni.h"
#include "core/uServiceConfig.h"
#include "core/uZyWideLib.h"
#include "platform/classes/Registry.h"
#include "platform/desktop/HandOver.h"
#include "tests/common/StandInProgram.h"
#include "updater/uBlank.h"
#include "updater/uMSNPopUp.h"
#include "updater/uManStart.h"
#include "updater/uManWait.h"
#include "updater/uUpdate.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <set>

namespace updater_test_man_commands {

namespace {

class ManCommands : public UpdaterTest {
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        WriteFile(Folder() + "OvixSetup.ini",
                  "[Update]\r\nHost=" + Server.Url("").toUtf8() + "\r\nPublicKey=" + Key.PublicKey() + "\r\n");
        // The installed main program.
        WriteFile(Folder() + "Ovix", QByteArray("program OvixFileVersion=3.5.0.0", 32) + '\0');
    }
    // Runs the start-up as main() does; the login comes on the input stream.
    // What it wrote on standard error lands in Errors.
    TManRun Start(const QStringList &Args, const QByteArray &Input = "ftpuser\nftppass\n")
    {
        QByteArray Text = Input;
        std::FILE *In = fmemopen(Text.data(), size_t(Text.size()), "r");
        char *Written = nullptr;
        size_t Size = 0;
        std::FILE *Err = open_memstream(&Written, &Size);
        TManRun Run = StartOvixMan(Args, Folder(), In, Err);
        std::fclose(Err);
        std::fclose(In);
        Errors = QString::fromUtf8(Written, qsizetype(Size));
        std::free(Written);
        return Run;
    }
    // Lets the job's window run until it has closed.
    bool Ends(const TManRun &Run)
    {
        return WaitFor([&Run] { return Run.Update.isNull() && Run.Blank.isNull() && Run.Wait.isNull(); });
    }
    QStringList FolderEntries() const
    {
        return QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    static QByteArray Sha(const QByteArray &Data)
    {
        return QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex();
    }

    TLocalHttpServer Server;
    TTestSigner Key;
    QString Errors;
};

struct TFormRow {
    const char *Name;
    QStringList Args;
    TManCommand::TKind Kind;
    // Prepares the folder and server, runs the form, checks what it did.
    std::function<void(const QStringList &)> Check;
};

} // namespace

TEST_F(ManCommands, EveryFormDoesItsJob)
{
    const QByteArray Notice = QByteArray::fromStdString(
        WideToAnsi(QStringLiteral("Type=0\nCap=通知\nMsg=新版本\nWH=220*90\nInterval=5\n")));
    auto NoticeRow = [this, Notice](const QStringList &Args) {
        WriteFile(Folder() + Args[0], Notice);
        TManRun Run = Start(Args);
        ASSERT_TRUE(Run.RunLoop);
        ASSERT_TRUE(Run.Blank && Run.Blank->Popup && Run.Blank->Popup->Form());
        EXPECT_EQ(Run.Blank->Popup->Title, QStringLiteral("通知"));
        Run.Blank->close();
        EXPECT_TRUE(Ends(Run));
        // The popup deletes its file when it closes.
        EXPECT_FALSE(QFile::exists(Folder() + Args[0]));
    };
    // A refused line does nothing, says why and ends with a failure status.
    auto Refused = [this](const QString &Why) {
        return [this, Why](const QStringList &Args) {
            const QStringList Before = FolderEntries();
            const int Requests = Server.RequestCount();
            const TManRun Run = Start(Args);
            EXPECT_FALSE(Run.RunLoop);
            EXPECT_TRUE(Run.Update.isNull() && Run.Blank.isNull() && Run.Wait.isNull());
            EXPECT_EQ(FolderEntries(), Before);
            EXPECT_EQ(Server.RequestCount(), Requests);
            EXPECT_EQ(Run.ExitCode, 2);
            EXPECT_TRUE(Errors.contains(Why)) << Errors.toStdString();
        };
    };
    const QString Usage = QStringLiteral("OvixMan 0|1|2");

    const TFormRow Rows[] = {
        {"no arguments", {}, TManCommand::Refused, Refused(Usage)},
        {"unknown single text", {"abc"}, TManCommand::Refused, Refused(Usage)},
        {"four arguments, not 3/4/5 first", {"x", "3.6.0.0", "-", "-"}, TManCommand::Refused, Refused(Usage)},
        {"silent form without a version", {"3", "x", "y", "z"}, TManCommand::Refused, Refused(Usage)},
        {"login on the command line", {"3", "3.9.0.0", "user", "pass"}, TManCommand::Refused,
         Refused(QStringLiteral("OvixMan：用户名和密码须从标准输入读取"))},
        {"notice file without entries", {"ovixmsn.txt"}, TManCommand::Hidden,
         [this](const QStringList &Args) {
             WriteFile(Folder() + Args[0], "no entries here\r\n\r\n");
             const TManRun Run = Start(Args);
             EXPECT_FALSE(Run.RunLoop);
             EXPECT_TRUE(Run.Blank.isNull());
             EXPECT_EQ(Run.ExitCode, 0);
             EXPECT_TRUE(Errors.isEmpty());
             EXPECT_FALSE(QFile::exists(Folder() + Args[0]));
         }},
        // A notice that is gone by the time OvixMan starts ends it, saying so
        // on standard error (no window: the notice road runs unattended).
        {"missing notice file", {"ovixmsnv.txt"}, TManCommand::Hidden,
         [this](const QStringList &Args) {
             QFile::remove(Folder() + Args[0]);
             const TManRun Run = Start(Args);
             EXPECT_FALSE(Run.RunLoop);
             EXPECT_TRUE(Run.Blank.isNull());
             EXPECT_EQ(Run.ExitCode, 1);
             EXPECT_EQ(Errors, QStringLiteral("OvixMan：找不到通知文件：") + Folder() + Args[0] + "\n");
             EXPECT_TRUE(Boxes.isEmpty());
         }},
        {"notice file", {"ovixmsn.txt"}, TManCommand::Hidden, NoticeRow},
        {"viewer's notice file", {"ovixmsnv.txt"}, TManCommand::Hidden, NoticeRow},
        {"interactive updater", {"0"}, TManCommand::Interactive,
         [this](const QStringList &Args) {
             Server.Reply("/Ovix/update/cnfg.htm", 200, "text/plain", "3.6.0.0\r\nlist.txt\r\n0\r\n");
             TManRun Run = Start(Args);
             ASSERT_TRUE(Run.RunLoop);
             ASSERT_TRUE(Run.Update);
             EXPECT_TRUE(Run.Update->isVisible());
             ASSERT_TRUE(WaitFor([&Run] { return !Run.Update || !Run.Update->LblNewVer->text().isEmpty(); }));
             ASSERT_TRUE(Run.Update);
             EXPECT_EQ(Run.Update->LblNewVer->text(), "3.6.0.0");
             EXPECT_TRUE(Run.Update->btnUpdate->isEnabled());
             EXPECT_FALSE(Run.Update->BtnStop->isEnabled());
             EXPECT_EQ(Run.Update->BtnStop->text(), QStringLiteral("停止(&T)"));
             EXPECT_EQ(Run.Update->lblCurVer->text(), "3.5.0.0");
             EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Ovix 智能升级"));
             Run.Update->close();
             EXPECT_TRUE(Ends(Run));
             QApplication::setApplicationDisplayName(QStringLiteral("Ovix"));
         }},
        {"interactive updater, nothing newer", {"1"}, TManCommand::Interactive,
         [this](const QStringList &Args) {
             Server.Reply("/Ovix/update/cnfg.htm", 200, "text/plain", "3.5.0.0\r\nlist.txt\r\n1\r\n");
             const QByteArray List = "[FileList]\r\n[/FileList]\r\n";
             Server.Reply("/Ovix/update/list.txt", 200, "text/plain", List);
             Server.Reply("/Ovix/update/list.txt.sig", 200, "text/plain", Key.Sign(List));
             const TManRun Run = Start(Args);
             EXPECT_TRUE(Run.RunLoop);
             EXPECT_TRUE(Ends(Run));
             ASSERT_FALSE(Boxes.isEmpty());
             EXPECT_EQ(Boxes.last(), QStringLiteral("程序已经是最新版本，无需更新！"));
             QApplication::setApplicationDisplayName(QStringLiteral("Ovix"));
         }},
        {"silent updater without a version", {"3"}, TManCommand::Hidden,
         [this](const QStringList &Args) {
             const int Requests = Server.RequestCount();
             TManRun Run = Start(Args);
             ASSERT_TRUE(Run.Blank);
             EXPECT_TRUE(Ends(Run));
             EXPECT_EQ(Server.RequestCount(), Requests);
         }},
        {"silent updater", {"3", "3.6.0.0", "-", "-"}, TManCommand::Silent,
         [this](const QStringList &Args) {
             const QByteArray Data = "new data";
             const QByteArray List = "a.dat,,8,\"2024-1-2 3:04\",0,1," + Sha(Data) + "\r\n";
             Server.Reply("/update/FileList.txt", 200, "application/octet-stream", List);
             Server.Reply("/update/FileList.txt.sig", 200, "application/octet-stream", Key.Sign(List));
             Server.Reply("/update/a.dat", 200, "application/octet-stream", Data);
             TManRun Run = Start(Args);
             ASSERT_TRUE(Run.RunLoop);
             ASSERT_TRUE(Run.Blank);
             EXPECT_TRUE(Errors.isEmpty());
             // The pass installs the file and pops up its success note.
             ASSERT_TRUE(WaitFor([&] { return !Run.Blank || Run.Blank->Popup; }));
             EXPECT_EQ(ReadFile(Folder() + "a.dat"), Data);
             if (Run.Blank) {
                 EXPECT_EQ(Run.Blank->Popup->Title, QStringLiteral("Ovix升级提示"));
                 Run.Blank->close();
             }
             EXPECT_TRUE(Ends(Run));
             EXPECT_EQ(Server.LastRequest().Headers["authorization"],
                       "Basic " + QByteArray("ftpuser:ftppass").toBase64());
         }},
        {"browser start page", {"IE", "http://start.example/"}, TManCommand::IEStartPage,
         [this](const QStringList &Args) {
             EXPECT_FALSE(Start(Args).RunLoop);
             TRegistry Reg;
             Reg.SetRootKey(HKEY_CURRENT_USER);
             ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Microsoft\\Internet Explorer\\Main"));
             EXPECT_EQ(Reg.ReadString("Start Page"), "http://start.example/");
         }},
        {"wait window", {"OvixP515", "正在处理"}, TManCommand::WaitWindow,
         [this](const QStringList &Args) {
             TManRun Run = Start(Args);
             ASSERT_TRUE(Run.RunLoop);
             ASSERT_TRUE(Run.Wait);
             EXPECT_EQ(Run.Wait->ClassName(), "OvixP515");
             EXPECT_EQ(Run.Wait->Label1->text(), QStringLiteral("正在处理"));
             EXPECT_TRUE(Run.Wait->isVisible());
             // Esc hides the note until the caller's next text.
             QShortcut *Escape = nullptr;
             for (QShortcut *S : Run.Wait->findChildren<QShortcut *>())
                 if (S->key() == QKeySequence(Qt::Key_Escape))
                     Escape = S;
             ASSERT_NE(Escape, nullptr);
             emit Escape->activated();
             EXPECT_FALSE(Run.Wait->isVisible());
             EXPECT_FALSE(Run.Wait->Animating());
             EXPECT_EQ(Run.Wait->WMCopyData(QByteArray::fromStdString(WideToAnsi(QStringLiteral("仍在处理")))), 1);
             EXPECT_TRUE(Run.Wait->isVisible());
             EXPECT_EQ(Run.Wait->Label1->text(), QStringLiteral("仍在处理"));
             EXPECT_EQ(Run.Wait->WMCopyData("$"), 1);
             EXPECT_TRUE(Ends(Run));
         }},
        {"install record", {"pack1", "a.exe", "1"}, TManCommand::InstallRecord,
         [this](const QStringList &Args) {
             EXPECT_FALSE(Start(Args).RunLoop);
             TmhQuickIni Ini(Folder() + "OvixSetup.ini");
             EXPECT_EQ(Ini.ReadInteger("oist", "n", 0), 1);
             EXPECT_EQ(Ini.ReadString("oist", "id1", ""), "pack1");
             EXPECT_EQ(Ini.ReadString("oist", "e1", ""), "a.exe");
             EXPECT_EQ(Ini.ReadInteger("oist", "bXP1", 0), 1);
         }},
    };

    std::set<TManCommand::TKind> Covered;
    for (const TFormRow &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        EXPECT_EQ(ParseManCommand(Row.Args).Kind, Row.Kind);
        Covered.insert(Row.Kind);
        Boxes.clear();
        Row.Check(Row.Args);
    }
    // A new form of the command line shows up here until it has a row.
    for (TManCommand::TKind Kind : {TManCommand::Refused, TManCommand::Interactive, TManCommand::Hidden,
                                    TManCommand::IEStartPage, TManCommand::WaitWindow, TManCommand::InstallRecord,
                                    TManCommand::Silent})
        EXPECT_TRUE(Covered.count(Kind)) << "no row for form " << int(Kind);
}

// The notice page's links hand their address to the browser, 197 keeping the
// popup and 198 closing it: an address no browser took is named, and the
// manager ends only once the browser has answered.
TEST_F(ManCommands, NoticePageLinksNameAnAddressNoBrowserTook)
{
    const QString Saved = DesktopOpener;
    DesktopOpener = WriteStandInProgram(FDir.path(), QStringLiteral("opener"), QStringLiteral("sleep 0.3; exit 3"));
    WriteFile(Folder() + "ovixmsn.txt", "Type=2\nCap=a\nMsg=about:blank\nInterval=60\n");
    TManRun Run = Start({"ovixmsn.txt"});
    ASSERT_TRUE(Run.RunLoop);
    ASSERT_TRUE(Run.Blank && Run.Blank->Popup && Run.Blank->Popup->Form());
    TfrmMSNPopUp *Form = Run.Blank->Popup->Form();
    const QString Named = QStringLiteral("无法打开网页浏览器，请手动访问：\r\n%1");

    // Clicked on the page, as the user does.
    emit Form->OvixBrowser->anchorClicked(QUrl("ovixact:197:|:http://www.example.com/a"));
    EXPECT_TRUE(WaitFor([this] { return !Boxes.isEmpty(); }));
    EXPECT_EQ(Boxes, QStringList{Named.arg("http://www.example.com/a")});
    ASSERT_FALSE(Run.Blank.isNull());
    EXPECT_EQ(Run.Blank->Popup->Form(), Form);

    emit Form->OvixBrowser->anchorClicked(QUrl("ovixact:198:|:http://www.example.com/b"));
    EXPECT_TRUE(Ends(Run));
    EXPECT_EQ(Boxes, (QStringList{Named.arg("http://www.example.com/a"), Named.arg("http://www.example.com/b")}));
    EXPECT_FALSE(QFile::exists(Folder() + "ovixmsn.txt"));
    DesktopOpener = Saved;
}

TEST_F(ManCommands, WithoutAnUpdateHostNothingIsAsked)
{
    for (const QByteArray &Setup : {QByteArray("[Common]\r\nType=0\r\n"),
                                    // A host without its signing key is not enough either.
                                    "[Update]\r\nHost=" + Server.Url("").toUtf8() + "\r\n"}) {
        WriteFile(Folder() + "OvixSetup.ini", Setup);
        Boxes.clear();
        EXPECT_FALSE(Start({"0"}).RunLoop);
        EXPECT_EQ(Boxes, QStringList{ServiceNotConfiguredText(TOnlineService::osUpdate)});
        const TManRun Silent = Start({"3", "3.6.0.0", "-", "-"});
        EXPECT_FALSE(Silent.RunLoop);
        EXPECT_TRUE(Silent.Blank.isNull());
        // Background updates stay silent.
        EXPECT_EQ(Silent.ExitCode, 0);
        EXPECT_TRUE(Errors.isEmpty());
        EXPECT_EQ(Server.RequestCount(), 0);
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Ovix"));
}

// An update host the download policy refuses (plain http elsewhere than
// 127.0.0.1) is named as refused, not as a read to try again later.
TEST_F(ManCommands, RefusedUpdateHostIsSaidToBeRefused)
{
    WriteFile(Folder() + "OvixSetup.ini",
              "[Update]\r\nHost=http://updates.example\r\nPublicKey=" + Key.PublicKey() + "\r\n");
    Boxes.clear();
    TManRun Run = Start({"0"});
    ASSERT_TRUE(WaitFor([this] { return !Boxes.isEmpty(); }));
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("http://updates.example"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("https"))) << Boxes[0].toStdString();
    EXPECT_FALSE(Boxes.join('\n').contains(QStringLiteral("重试"))) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Server.RequestCount(), 0);
    if (Run.Update) {
        Run.Update->close();
        EXPECT_TRUE(Ends(Run));
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Ovix"));
}

// A server that takes the connection and never answers: the window shows at
// once with the read under way and its 取消; after the wait it says the server
// did not answer and goes. 取消 ends the read at once.
TEST_F(ManCommands, ServerThatNeverAnswersIsSaidAndCancelled)
{
    std::atomic<int> Waiting{0};
    Server.Route("/Ovix/update/cnfg.htm", [&Waiting](const TLocalHttpRequest &, const TLocalHttpSend &,
                                                     const TLocalHttpWaitClose &WaitClose) {
        ++Waiting;
        WaitClose();
        --Waiting;
    });
    const int Saved = UpdateTextWaitMs;
    auto ShownAtOnce = [](const TManRun &Run) {
        ASSERT_TRUE(Run.RunLoop);
        ASSERT_TRUE(Run.Update);
        EXPECT_TRUE(Run.Update->isVisible());
        EXPECT_TRUE(Run.Update->lblStatus->text().startsWith(QStringLiteral("正在读取更新信息")))
            << Run.Update->lblStatus->text().toStdString();
        EXPECT_TRUE(Run.Update->PB_Cur->isVisible());
        EXPECT_FALSE(Run.Update->btnUpdate->isEnabled());
        EXPECT_TRUE(Run.Update->BtnStop->isEnabled());
        EXPECT_EQ(Run.Update->BtnStop->text(), QStringLiteral("取消"));
    };

    UpdateTextWaitMs = 1000;
    Boxes.clear();
    TManRun Run = Start({"0"});
    ShownAtOnce(Run);
    EXPECT_TRUE(Ends(Run));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("读取更新信息失败：更新服务器 %1 没有响应（等待了 1 秒），"
                                                "请检查网络连接后重试！")
                                     .arg(Server.Url(""))});

    // With a wait far beyond the test's, 取消 is what ends it.
    UpdateTextWaitMs = 600000;
    Boxes.clear();
    Run = Start({"0"});
    ShownAtOnce(Run);
    ASSERT_TRUE(WaitFor([&Waiting] { return Waiting.load() > 0; }));
    ASSERT_TRUE(Run.Update);
    Run.Update->BtnStop->click();
    EXPECT_TRUE(Ends(Run));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(WaitFor([&Waiting] { return Waiting.load() == 0; }));
    UpdateTextWaitMs = Saved;
    QApplication::setApplicationDisplayName(QStringLiteral("Ovix"));
}

} // namespace updater_test_man_commands
