// OvixMan's command line, install records and the wait window.
#include "updater_support.h"

#include "core/mhQuickIni.h"
#include "platform/classes/Registry.h"
#include "platform/ipc/LocalMessages.h"
#include "updater/uBlank.h"
#include "updater/uManStart.h"
#include "updater/uManWait.h"
#include "updater/uUpdate.h"

#include <QLabel>
#include <thread>

namespace {

struct TCommandCase {
    QStringList Args;
    TManCommand::TKind Kind;
    bool ToolWindow;
    TManCommand::TRefusal Refusal = TManCommand::NotAForm;
};

TEST(ManCommand, FormsByArgumentCount)
{
    const TCommandCase Cases[] = {
        {{}, TManCommand::Refused, true},
        {{"0"}, TManCommand::Interactive, false},
        {{"2"}, TManCommand::Interactive, false},
        {{"3"}, TManCommand::Hidden, true},
        {{"abc"}, TManCommand::Refused, true},
        {{"ovixmsn.txt"}, TManCommand::Hidden, true},
        {{"OVIXMSN.TXT"}, TManCommand::Refused, true},
        {{"IE", "http://a.cn/"}, TManCommand::IEStartPage, true},
        {{"ie", "text"}, TManCommand::WaitWindow, true},
        {{"OvixP42", "请稍候"}, TManCommand::WaitWindow, true},
        // An unquoted text with a blank falls into the install-record form.
        {{"OvixP42", "正在", "处理"}, TManCommand::InstallRecord, true},
        {{"3", "3.5.10", "-", "-"}, TManCommand::Silent, true},
        {{"5", "3.5.10", "-", "-", "extra"}, TManCommand::Silent, true},
        // A login on the command line is refused, with its own reason.
        {{"3", "3.5.10", "user", "secret"}, TManCommand::Refused, true, TManCommand::LoginOnCommandLine},
        {{"4", "3.9.0.0", "-", "secret"}, TManCommand::Refused, true, TManCommand::LoginOnCommandLine},
        {{"3", "x", "y", "z"}, TManCommand::Refused, true},
        {{"6", "3.5.10", "-", "-"}, TManCommand::Refused, true},
        {{"x", "3.5.10", "-", "-"}, TManCommand::Refused, true},
    };
    for (const TCommandCase &Case : Cases) {
        const TManCommand Command = ParseManCommand(Case.Args);
        EXPECT_EQ(Command.Kind, Case.Kind) << Case.Args.join(' ').toStdString();
        EXPECT_EQ(Command.ToolWindow, Case.ToolWindow) << Case.Args.join(' ').toStdString();
        if (Case.Kind == TManCommand::Refused) {
            EXPECT_EQ(Command.Refusal, Case.Refusal) << Case.Args.join(' ').toStdString();
        }
    }
}

TEST(ManCommand, LoginComesFromInput)
{
    char Text[] = "ftpuser\n  pass word \n";
    std::FILE *In = fmemopen(Text, sizeof Text - 1, "r");
    const TUpdateLogin Login = ReadUpdateLogin(In);
    std::fclose(In);
    EXPECT_EQ(Login.User, "ftpuser");
    EXPECT_EQ(Login.Password, "pass word");
}

using ManStart = UpdaterTest;

TEST_F(ManStart, OneShotFormsWriteAndEnd)
{
    // Nothing, an unknown single text, a missing notice and the help request end at once.
    for (const QStringList &Args : {QStringList{}, QStringList{"abc"}, QStringList{"ovixmsn.txt"},
                                    QStringList{"--help"}, QStringList{"-h"}}) {
        const TManRun Run = StartOvixMan(Args, Folder(), nullptr, nullptr);
        EXPECT_FALSE(Run.RunLoop) << Args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(Folder() + "OvixSetup.ini"));
    EXPECT_TRUE(OvixManHelpText().contains("OvixMan 0|1|2"));

    // The same install record twice is written once.
    for (int Pass = 0; Pass < 2; ++Pass)
        EXPECT_FALSE(StartOvixMan({"setup1", "a b.exe", "1"}, Folder(), nullptr).RunLoop);
    StartOvixMan({"setup2", "c.exe", "x"}, Folder(), nullptr);
    {
        TmhQuickIni Ini(Folder() + "OvixSetup.ini");
        EXPECT_EQ(Ini.ReadInteger("oist", "n", 0), 2);
        EXPECT_EQ(Ini.ReadString("oist", "id1", ""), "setup1");
        EXPECT_EQ(Ini.ReadString("oist", "e1", ""), "a b.exe");
        EXPECT_EQ(Ini.ReadInteger("oist", "bXP1", -1), 1);
        EXPECT_EQ(Ini.ReadInteger("oist", "bXP2", -1), 0);
    }

    StartOvixMan({"IE", "http://start.example/"}, Folder(), nullptr);
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Microsoft\\Internet Explorer\\Main"));
    EXPECT_EQ(Reg.ReadString("Start Page"), "http://start.example/");
}

TEST_F(ManStart, SecondCopiesStepAside)
{
    // A running interactive updater is brought to the front instead.
    TLocalMessageServer Updater;
    QList<QByteArray> Received;
    Updater.OnMessage = [&Received](const QByteArray &Text) {
        Received << Text;
        return 1;
    };
    ASSERT_TRUE(Updater.Listen(AutoUpdateWindowClass));
    const TManRun Run = StartOvixMan({"0"}, Folder(), nullptr);
    EXPECT_FALSE(Run.RunLoop);
    EXPECT_TRUE(Run.Update.isNull());
    ASSERT_TRUE(WaitFor([&] { return !Received.isEmpty(); }));
    const auto Posted = ParsePostedMessage(Received[0]);
    ASSERT_TRUE(Posted.has_value());
    EXPECT_EQ(Posted->Msg, 0x1400);

    // A running silent updater: the new one ends and fetches nothing.
    TLocalMessageServer Silent;
    ASSERT_TRUE(Silent.Listen(UpdateWindowClass));
    char Text[] = "u\np\n";
    std::FILE *In = fmemopen(Text, sizeof Text - 1, "r");
    const TManRun Second = StartOvixMan({"3", "9.0.0.0", "-", "-"}, Folder(), In);
    std::fclose(In);
    EXPECT_FALSE(Second.RunLoop);
    EXPECT_TRUE(Second.Blank.isNull());
    EXPECT_FALSE(QDir(Folder() + "tmp").exists());
}

using WaitWindow = UpdaterTest;

TEST_F(WaitWindow, TextsHideShowAndClose)
{
    TManRun Run = StartOvixMan({" OvixP4242 ", "正在进行图像处理，请稍候..."}, Folder(), nullptr);
    ASSERT_TRUE(Run.RunLoop);
    TfmMan *Wait = Run.Wait;
    ASSERT_TRUE(Wait);
    EXPECT_TRUE(Wait->Listening());
    EXPECT_EQ(Wait->ClassName(), "OvixP4242");
    EXPECT_TRUE(Wait->isVisible());
    EXPECT_TRUE(Wait->Animating());

    EXPECT_EQ(Wait->WMCopyData(QByteArray("\0", 1)), 0);
    EXPECT_TRUE(Wait->isVisible());
    // Only the first character counts.
    EXPECT_EQ(Wait->WMCopyData("#show me"), 1);
    EXPECT_FALSE(Wait->isVisible());
    EXPECT_FALSE(Wait->Animating());
    EXPECT_EQ(Wait->WMCopyData(WideToAnsi(QStringLiteral("第二步")).c_str()), 1);
    EXPECT_TRUE(Wait->isVisible());
    EXPECT_EQ(Wait->Label1->text(), QStringLiteral("第二步"));

    // Without news: hidden after 91 ticks, gone after 181; a text restarts the count.
    for (int I = 0; I < 90; ++I)
        Wait->Timer1Timer();
    EXPECT_TRUE(Wait->isVisible());
    Wait->Timer1Timer();
    EXPECT_FALSE(Wait->isVisible());
    Wait->WMCopyData("again");
    EXPECT_EQ(Wait->Ticks(), 0);
    for (int I = 0; I < 180; ++I)
        Wait->Timer1Timer();
    ASSERT_FALSE(Run.Wait.isNull());
    Wait->Timer1Timer();
    EXPECT_TRUE(WaitFor([&] { return Run.Wait.isNull(); }));
}

TEST_F(WaitWindow, DollarFromAnotherProgramCloses)
{
    TManRun Run = StartOvixMan({"OvixP77", "hello"}, Folder(), nullptr);
    ASSERT_TRUE(Run.Wait);
    // A second caller's window is independent.
    TManRun Other = StartOvixMan({"OvixP78", "other"}, Folder(), nullptr);
    ASSERT_TRUE(Other.Wait);

    std::optional<int> Answer;
    std::thread Sender([&Answer] { Answer = SendLocalMessage("OvixP77", "$", 10000); });
    EXPECT_TRUE(WaitFor([&] { return Run.Wait.isNull(); }));
    Sender.join();
    EXPECT_EQ(Answer, 1);
    EXPECT_FALSE(Other.Wait.isNull());
    Other.Wait->close();
    EXPECT_TRUE(WaitFor([&] { return Other.Wait.isNull(); }));
}

} // namespace
