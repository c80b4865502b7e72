// Both updaters against a local server: signed lists install, anything else is refused.
#include "updater_support.h"

#include "../common/HeldLibrary.h"
#include "../common/LocalHttpServer.h"
#include "core/mhQuickIni.h"
#include "platform/classes/Registry.h"
#include "platform/rtl/AnsiString.h"
#include "updater/uBlank.h"
#include "updater/uSilentUpdate.h"
#include "updater/uUpdate.h"
#include "updater/uUpdateTrust.h"

#include <QShortcut>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>

namespace updater_test_updates {

namespace {

QByteArray Sha(const QByteArray &Data)
{
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex();
}

TEST(UpdateTrust, PathsAddressesAndSignatures)
{
    for (const char *Good : {"a.dat", "sub/b.txt", "x/y/z"})
        EXPECT_TRUE(IsConfinedPath(Good)) << Good;
    for (const char *Bad : {"", "../a", "sub/../../a", "/etc/passwd", "a//b", "./a", "a\\b", "c:/a", "sub/"})
        EXPECT_FALSE(IsConfinedPath(Bad)) << Bad;
    EXPECT_TRUE(IsUpdateAddressAllowed("https://update.example/x"));
    EXPECT_TRUE(IsUpdateAddressAllowed("http://127.0.0.1:8080/x"));
    EXPECT_FALSE(IsUpdateAddressAllowed("http://update.example/x"));
    EXPECT_FALSE(IsUpdateAddressAllowed("ftp://update.example/x"));
    EXPECT_FALSE(IsUpdateAddressAllowed("file:///etc/passwd"));
    EXPECT_EQ(SignatureAddress("http://h/u/list.txt?ver=1&t=0"), "http://h/u/list.txt.sig?ver=1&t=0");

    TTestSigner Key, Other;
    const QByteArray Text = "[FileList]\r\na,1,2\r\n";
    const QByteArray Sig = Key.Sign(Text);
    EXPECT_TRUE(VerifyUpdateSignature(Text + "\r\n", Sig, Key.PublicKey()));
    EXPECT_FALSE(VerifyUpdateSignature("[FileList]\r\na,1,3", Sig, Key.PublicKey()));
    EXPECT_FALSE(VerifyUpdateSignature(Text, Other.Sign(Text), Key.PublicKey()));
    EXPECT_FALSE(VerifyUpdateSignature(Text, Sig, ""));
    EXPECT_FALSE(VerifyUpdateSignature(Text, "not base64!", Key.PublicKey()));
}

class SilentUpdate : public UpdaterTest {
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        WriteFile(Folder() + "OvixSetup.ini",
                  "[Update]\r\nHost=" + Server.Url("").toUtf8() + "\r\nPublicKey=" + Key.PublicKey() + "\r\n");
    }
    // Serves a file under the remote folder "update/".
    void Serve(const QByteArray &Path, const QByteArray &Data)
    {
        Server.Reply("/update/" + Path, 200, "application/octet-stream", Data);
    }
    void ServeList(const QByteArray &List, bool Signed = true)
    {
        Serve("FileList.txt", List);
        if (Signed)
            Serve("FileList.txt.sig", Key.Sign(List));
    }
    TSilentUpdate Make(const QString &Version = "3.5.10.0")
    {
        return TSilentUpdate(Folder(), 3, Version, {"user", "pw"}, ReadUpdateSettings(Folder()));
    }
    int Status() { return TmhQuickIni(Folder() + "tmp/DownStatus.ini").ReadInteger("Main", "Status", -1); }

    TLocalHttpServer Server;
    TTestSigner Key;
    const QByteArray A = "first file", B = "second";
};

TEST_F(SilentUpdate, SignedListInstallsIntoTheProgramFolder)
{
    ServeList("a.dat,,10,\"2024-1-2 3:04\",0,1," + Sha(A) + "\r\nsub/b.txt,1.0.0.1,6,\"2024-1-2 3:04\",1,1," + Sha(B) +
              "\r\nOvixMan,,3,\"2024-1-2 3:04\",0,1," + Sha("new") + "\r\n");
    Serve("a.dat", A);
    Serve("sub/b.txt", B);
    Serve("OvixMan", "new");
    // The offer equals the installed main program's version: fetched while not yet installed.
    WriteFile(Folder() + "Ovix", QByteArray("program OvixFileVersion=3.5.10.0", 33) + '\0');
    TSilentUpdate U = Make();
    QStringList Opened, Success;
    U.Open = [&Opened](const QString &Path) { Opened << Path; };
    U.ShowSuccess = [&Success](const QString &Version) { Success << Version; };
    U.MainWindowExists = [] { return false; };

    EXPECT_EQ(U.RunSilentUpdate(), TSilentUpdate::Done);
    EXPECT_EQ(ReadFile(Folder() + "a.dat"), A);
    EXPECT_EQ(ReadFile(Folder() + "sub/b.txt"), B);
    EXPECT_EQ(Opened, QStringList{Folder() + "sub/b.txt"});
    EXPECT_EQ(Success, QStringList{"3.5.10.0"});
    EXPECT_EQ(Status(), TSilentUpdate::StatusInstalled);
    EXPECT_EQ(Server.LastRequest().Headers["authorization"], "Basic " + QByteArray("user:pw").toBase64());

    // This program's new copy waits in the download folder and survives the clean-up.
    EXPECT_TRUE(U.OwnExePending);
    EXPECT_FALSE(QFile::exists(Folder() + "OvixMan"));
    EXPECT_FALSE(QFile::exists(Folder() + "tmp/a.dat"));
    ASSERT_EQ(ReadFile(Folder() + "tmp/OvixMan"), "new");
    WriteFile(Folder() + "OvixMan", "old program");
    // Changed while this program ran on: refused; the listed bytes go in place.
    WriteFile(Folder() + "tmp/OvixMan", "evil");
    EXPECT_FALSE(ReplaceOwnExe({Folder() + "tmp/OvixMan", U.OwnExeHash}, Folder() + "OvixMan"));
    EXPECT_EQ(ReadFile(Folder() + "OvixMan"), "old program");
    WriteFile(Folder() + "tmp/OvixMan", "new");
    EXPECT_TRUE(ReplaceOwnExe({Folder() + "tmp/OvixMan", U.OwnExeHash}, Folder() + "OvixMan"));
    EXPECT_EQ(ReadFile(Folder() + "OvixMan"), "new");
    EXPECT_FALSE(QFile::exists(Folder() + "tmp/OvixMan"));
    EXPECT_FALSE(QFile::exists(Folder() + "OvixMan.ovixnew"));

    // The same offer again: nothing is fetched.
    const int Requests = Server.RequestCount();
    TSilentUpdate Again = Make();
    EXPECT_EQ(Again.RunSilentUpdate(), TSilentUpdate::NothingToDo);
    EXPECT_EQ(Server.RequestCount(), Requests);
}

TEST_F(SilentUpdate, RefusedListsInstallNothing)
{
    TTestSigner Stranger;
    const QByteArray Good = "a.dat,,10,\"2024-1-2 3:04\",0,1," + Sha(A) + "\r\n";
    const struct {
        const char *What;
        QByteArray List, Signature;
        bool Sign;
    } Cases[] = {
        {"unsigned", Good, {}, false},
        {"signed by another key", Good, Stranger.Sign(Good), false},
        {"a path out of the folder", "../a.dat,,10,\"2024-1-2 3:04\",0,1," + Sha(A), {}, true},
        {"an absolute path", "/tmp/a.dat,,10,\"2024-1-2 3:04\",0,1," + Sha(A), {}, true},
        {"the Windows folder", "a.dat,,10,\"2024-1-2 3:04\",0,2," + Sha(A), {}, true},
        {"no hash", "a.dat,,10,\"2024-1-2 3:04\",0,1", {}, true},
        {"a file that is not the listed one", "a.dat,,10,\"2024-1-2 3:04\",0,1," + Sha("other file"), {}, true},
    };
    Serve("a.dat", A);
    Serve("../a.dat", A);
    for (const auto &Case : Cases) {
        ServeList(Case.List, Case.Sign);
        if (!Case.Sign)
            Serve("FileList.txt.sig", Case.Signature);
        TSilentUpdate U = Make();
        U.MainWindowExists = [] { return false; };
        EXPECT_EQ(U.RunSilentUpdate(), TSilentUpdate::TryLater) << Case.What;
        EXPECT_FALSE(QFile::exists(Folder() + "a.dat")) << Case.What;
        EXPECT_FALSE(QFile::exists(FDir.path() + "/a.dat")) << Case.What;
        EXPECT_NE(Status(), TSilentUpdate::StatusInstalled) << Case.What;
    }
}

// A resumed install checks the files kept in tmp/ again and runs only what
// it verified: a changed kept file is dropped, this program's old copy never runs.
TEST_F(SilentUpdate, ResumedInstallRunsOnlyVerifiedFiles)
{
    const QByteArray List = "good.run,,4,\"2024-1-2 3:04\",1,4," + Sha("good") + "\r\nbad.run,,4,\"2024-1-2 3:04\",1,4," +
                            Sha("bad") + "\r\nOvixMan,,3,\"2024-1-2 3:04\",1,1," + Sha("new") + "\r\n";
    WriteFile(Folder() + "Ovix", QByteArray("program OvixFileVersion=3.5.10.0", 33) + '\0');
    WriteFile(Folder() + "OvixMan", "old");
    QDir().mkpath(Folder() + "tmp");
    WriteFile(Folder() + "tmp/FileList.txt", List);
    WriteFile(Folder() + "tmp/FileList.txt.sig", Key.Sign(List));
    WriteFile(Folder() + "tmp/good.run", "good");
    WriteFile(Folder() + "tmp/bad.run", "changed");
    WriteFile(Folder() + "tmp/OvixMan", "new");
    WriteFile(Folder() + "tmp/DownStatus.ini",
              "[Main]\r\nVer=3.5.10.0\r\nStatus=" + QByteArray::number(TSilentUpdate::StatusFetched) + "\r\n");
    TSilentUpdate U = Make();
    QStringList Opened;
    U.Open = [&Opened](const QString &Path) { Opened << Path; };
    U.MainWindowExists = [] { return false; };
    EXPECT_EQ(U.RunSilentUpdate(), TSilentUpdate::Done);
    EXPECT_EQ(Opened, QStringList{Folder() + "tmp/good.run"});
    EXPECT_FALSE(QFile::exists(Folder() + "tmp/bad.run"));
    EXPECT_TRUE(U.OwnExePending);
    EXPECT_EQ(ReadFile(Folder() + "OvixMan"), "old");
}

// The files to run are checked again when they run, not when their line was
// read: a later line ends a program and waits, and meanwhile the kept file in
// tmp/ and the installed one in the program folder are swapped.
TEST_F(SilentUpdate, FilesChangedBeforeTheyRunAreNotRun)
{
    const QByteArray List = "kept.run,,4,\"2024-1-2 3:04\",1,4," + Sha("kept") + "\r\nput.run,,3,\"2024-1-2 3:04\",1,1," +
                            Sha("put") + "\r\nhelper,,6,\"2024-1-2 3:04\",1,1," + Sha("helper") + "\r\n";
    ServeList(List);
    Serve("kept.run", "kept");
    Serve("put.run", "put");
    Serve("helper", "helper");
    TSilentUpdate U = Make();
    QStringList Opened;
    U.Open = [&Opened](const QString &Path) { Opened << Path; };
    U.MainWindowExists = [] { return false; };
    U.Sleep = [](int) {};
    U.KillByName = [this](const QString &Name) {
        if (Name != "helper")
            return;
        WriteFile(Folder() + "tmp/kept.run", "swapped");
        WriteFile(Folder() + "put.run", "swapped");
    };
    EXPECT_EQ(U.RunSilentUpdate(), TSilentUpdate::Done);
    EXPECT_EQ(Opened, QStringList{Folder() + "helper"});
}

TEST_F(SilentUpdate, MainProgramIsClosedFirst)
{
    ServeList("a.dat,,10,\"2024-1-2 3:04\",2,1," + Sha(A));
    Serve("a.dat", A);
    TSilentUpdate U = Make();
    bool Running = true;
    int Waits = 0;
    QList<int> Posted;
    QStringList Killed, Opened;
    U.MainWindowExists = [&Running] { return Running; };
    U.PostToMainWindow = [&Posted](int Msg) { Posted << Msg; };
    U.KillByName = [&Killed, &Running](const QString &Name) {
        Killed << Name;
        if (Name == "Ovix")
            Running = false;
    };
    U.Sleep = [&Waits](int) { ++Waits; };
    U.StopBox = [this](const QString &Text) { Boxes << Text; };
    U.Open = [&Opened](const QString &Path) { Opened << Path; };
    EXPECT_EQ(U.RunSilentUpdate(), TSilentUpdate::Done);
    EXPECT_EQ(Posted, (QList<int>{0x1400, 0x1401}));
    EXPECT_EQ(Waits, 20);  // twenty waits for the window
    EXPECT_EQ(Boxes, (QStringList{"Ovix需要更新，即将关闭当前运行的Ovix，请保存需要保存的内容！",
                                  "无法正常关闭正在运行的Ovix，即将强制关闭！"}));
    EXPECT_EQ(Killed, QStringList{"Ovix"});
    // Run flag 2: run because the main program had been running.
    EXPECT_EQ(Opened, QStringList{Folder() + "a.dat"});
}

class InteractiveUpdate : public SilentUpdate {
protected:
    void ServeConfig(const QByteArray &Page) { Server.Reply("/Ovix/update/cnfg.htm", 200, "text/plain", Page); }
    void ServeUpdateList(const QByteArray &List, bool Signed = true)
    {
        Server.Reply("/Ovix/update/list.txt", 200, "text/plain", List);
        if (Signed)
            Server.Reply("/Ovix/update/list.txt.sig", 200, "text/plain", Key.Sign(List));
    }
    std::unique_ptr<TfmUpdate> Make()
    {
        TfmUpdate::THooks Hooks;
        Hooks.Open = [this](const QString &File) {
            Opened << File;
            return true;
        };
        Hooks.MainWindowExists = [] { return false; };
        auto Window = std::make_unique<TfmUpdate>(Folder(), Hooks);
        Window->OnWorkDone = [this] { ++WorkDone; };
        return Window;
    }
    QStringList Opened;
    int WorkDone = 0;
};

TEST_F(InteractiveUpdate, ModulesDownloadCopyAndRun)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n0\r\n");
    const QByteArray Tool = "tool";
    ServeUpdateList("[DownUrl]\r\n" + Server.Url("/files/").toUtf8() + "\r\n[FileList]\r\n" +
                    "a.dat,,10,0,1," + Sha(A) + "\r\nbin/tool,,4,1,1," + Sha(Tool) + "\r\nsetup.run,,6,1,4," +
                    Sha(B) + "\r\nOvixMan,,3,1,1," + Sha("new") + "\r\n[/FileList]\r\n");
    Server.Reply("/files/OvixMan", 200, "application/octet-stream", "new");
    WriteFile(Folder() + "OvixMan", "old");
    Server.Reply("/files/a.dat", 200, "application/octet-stream", A);
    Server.Reply("/files/bin/tool", 200, "application/octet-stream", Tool);
    Server.Reply("/files/setup.run", 200, "application/octet-stream", B);

    auto Window = Make();
    Window->FormCreate();
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Window->LblNewVer->text(), "3.6.0.0");
    ASSERT_TRUE(Window->ShowUpdateState());
    EXPECT_EQ(Window->Notebook1->currentIndex(), 0);
    Window->show();
    Window->btnUpdateClick();
    // The list's read, then the downloads.
    ASSERT_TRUE(WaitFor([this] { return WorkDone > 1; }));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Window->lvFrameList->topLevelItemCount(), 4);
    EXPECT_EQ(ReadFile(Folder() + "a.dat"), A);
    EXPECT_EQ(ReadFile(Folder() + "bin/tool"), Tool);
    // Destination 4 stays in the work folder and runs from there; this
    // program's old copy never runs.
    EXPECT_FALSE(QFile::exists(Folder() + "setup.run"));
    EXPECT_EQ(ReadFile(Folder() + "OvixMan"), "old");
    EXPECT_EQ(Opened, (QStringList{Folder() + "bin/tool", Window->WorkFolder + "setup.run"}));
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Varnel\\Ovix"));
    EXPECT_EQ(Reg.ReadString("Version"), "3.6.0.0");
    EXPECT_FALSE(Window->isVisible());
}

// A module changed in the work folder after its download was checked is not
// installed, and the install says it failed.
TEST_F(InteractiveUpdate, ModuleChangedAfterItsCheckIsNotInstalled)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n0\r\n");
    ServeUpdateList("[DownUrl]\r\n" + Server.Url("/files/").toUtf8() + "\r\n[FileList]\r\n" + "a.dat,,10,0,1," +
                    Sha(A) + "\r\nb.dat,,6,0,1," + Sha(B) + "\r\n[/FileList]\r\n");
    TfmUpdate::THooks Hooks;
    Hooks.Download = [this](const QString &Url, const QString &File, const QString &) {
        if (Url.endsWith("/a.dat")) {
            WriteFile(File, A);
        } else {
            WriteFile(File, B);
            WriteFile(QFileInfo(File).path() + "/a.dat", "swapped!!!");
        }
        return true;
    };
    Hooks.Open = [](const QString &) { return true; };
    Hooks.MainWindowExists = [] { return false; };
    TfmUpdate Window(Folder(), Hooks);
    Window.OnWorkDone = [this] { ++WorkDone; };
    Window.FormCreate();
    Window.btnUpdateClick();
    ASSERT_TRUE(WaitFor([this] { return WorkDone > 1; }));
    EXPECT_EQ(Boxes, QStringList{"安装错误无法拷贝更新程序，请确保退出 Ovix 后重新更新！"});
    EXPECT_FALSE(QFile::exists(Folder() + "a.dat"));
    EXPECT_FALSE(QFile::exists(Folder() + "a.dat.ovixnew"));
}

TEST_F(InteractiveUpdate, MainProgramIsAskedToCloseFirst)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n0\r\n");
    ServeUpdateList("[DownUrl]\r\n" + Server.Url("/files/").toUtf8() + "\r\n[FileList]\r\na.dat,,10,0,1," + Sha(A) +
                    "\r\n[/FileList]\r\n");
    Server.Reply("/files/a.dat", 200, "application/octet-stream", A);
    std::atomic<bool> Running{true};
    std::atomic<int> Waits{0};
    QList<int> Posted;
    TfmUpdate::THooks Hooks;
    Hooks.MainWindowExists = [&Running] { return Running.load(); };
    Hooks.PostToMainWindow = [&Posted](int Msg) { Posted << Msg; };
    // The program ends during the third wait.
    Hooks.Sleep = [&](int Ms) {
        EXPECT_EQ(Ms, 400);
        if (++Waits == 3)
            Running = false;
    };
    Hooks.Open = [](const QString &) { return true; };
    TfmUpdate Window(Folder(), Hooks);
    Window.FormCreate();

    // Cancel leaves everything as it was, and nothing says it waits.
    Answer = 2;
    Window.btnUpdateClick();
    ASSERT_TRUE(WaitFor([&] { return !Boxes.isEmpty() && !Window.Busy(); }));
    EXPECT_EQ(Boxes, QStringList{"Ovix运行时无法更新，是否关闭Ovix并继续更新？"});
    EXPECT_TRUE(Posted.isEmpty());
    EXPECT_TRUE(Window.btnUpdate->isEnabled());
    EXPECT_FALSE(Window.BtnStop->isEnabled());
    EXPECT_NE(Window.lblStatus->text(), "正在等待关闭 Ovix 进程...");

    Answer = 1;
    Window.btnUpdateClick();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Folder() + "a.dat"); }));
    EXPECT_EQ(Posted, (QList<int>{0x1400, 0x1401}));
    EXPECT_EQ(Waits.load(), 3);
    EXPECT_EQ(Boxes.size(), 2);
}

TEST_F(InteractiveUpdate, UnsafeListsAreRefused)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n0\r\n");
    Server.Reply("/files/a.dat", 200, "application/octet-stream", A);
    const QByteArray Head = "[DownUrl]\r\n" + Server.Url("/files/").toUtf8() + "\r\n[FileList]\r\n";
    const struct {
        const char *What;
        QByteArray List;
        bool Signed;
    } Cases[] = {
        {"unsigned", Head + "a.dat,,10,0,1," + Sha(A) + "\r\n[/FileList]", false},
        {"a path out of the folder", Head + "../a.dat,,10,0,1," + Sha(A) + "\r\n[/FileList]", true},
    };
    for (const auto &Case : Cases) {
        ServeUpdateList(Case.List, Case.Signed);
        if (!Case.Signed)
            Server.Reply("/Ovix/update/list.txt.sig", 404, "text/plain", "");
        Boxes.clear();
        auto Window = Make();
        Window->FormCreate();
        Window->btnUpdateClick();
        ASSERT_TRUE(WaitFor([&] { return !Window->Busy(); })) << Case.What;
        EXPECT_EQ(Boxes, QStringList{"读取更新信息失败，请以后重试或直接“下载安装程序”安装！"}) << Case.What;
        EXPECT_FALSE(Window->Busy()) << Case.What;
        EXPECT_FALSE(QFile::exists(Folder() + "a.dat")) << Case.What;
        EXPECT_FALSE(QFile::exists(FDir.path() + "/a.dat")) << Case.What;
    }
}

// A list the server never sends: 升级 reads it on the worker, the window live;
// after the wait the server is said to be silent, and 停止 ends the read at once.
TEST_F(InteractiveUpdate, ListServerThatNeverAnswersIsSaidAndStopped)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n0\r\n");
    std::atomic<int> Waiting{0};
    Server.Route("/Ovix/update/list.txt", [&Waiting](const TLocalHttpRequest &, const TLocalHttpSend &,
                                                     const TLocalHttpWaitClose &WaitClose) {
        ++Waiting;
        WaitClose();
        --Waiting;
    });
    struct TRestore {
        int Saved = UpdateTextWaitMs;
        ~TRestore() { UpdateTextWaitMs = Saved; }
    } Restore;

    UpdateTextWaitMs = 1000;
    auto Window = Make();
    Window->FormCreate();
    Window->show();
    Window->btnUpdateClick();
    // The click is over with the read under way: the window's events still run.
    ASSERT_TRUE(WaitFor([&] { return Waiting.load() > 0; }));
    EXPECT_TRUE(Window->Busy());
    EXPECT_TRUE(Window->BtnStop->isEnabled());
    EXPECT_FALSE(Window->btnUpdate->isEnabled());
    EXPECT_TRUE(Boxes.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !Window->Busy(); }));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("读取更新信息失败：更新服务器 %1 没有响应（等待了 1 秒），"
                                                "请检查网络连接后重试！")
                                     .arg(Server.Url(""))});
    EXPECT_TRUE(Window->btnUpdate->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Waiting.load() == 0; }));

    // With a wait far beyond the test's, 停止 is what ends it.
    UpdateTextWaitMs = 600000;
    Boxes.clear();
    auto Stopped = Make();
    Stopped->FormCreate();
    Stopped->btnUpdateClick();
    ASSERT_TRUE(WaitFor([&] { return Waiting.load() > 0; }));
    Stopped->BtnStop->click();
    ASSERT_TRUE(WaitFor([&] { return !Stopped->Busy(); }));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Stopped->btnUpdate->isEnabled());
    EXPECT_FALSE(Stopped->BtnStop->isEnabled());
}

TEST_F(InteractiveUpdate, WindowsAndSystemFolderModulesAreNamed)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n0\r\n");
    Server.Reply("/files/a.dat", 200, "application/octet-stream", A);
    ServeUpdateList("[DownUrl]\r\n" + Server.Url("/files/").toUtf8() + "\r\n[FileList]\r\na.dat,,10,0,1," + Sha(A) +
                    "\r\nsys/x.dll,,10,0,3," + Sha(A) + "\r\nwin.ini,,10,0,2," + Sha(A) + "\r\n[/FileList]\r\n");
    auto Window = Make();
    Window->FormCreate();
    Window->btnUpdateClick();
    ASSERT_TRUE(WaitFor([&] { return !Window->Busy(); }));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("sys/x.dll（系统文件夹）\r\nwin.ini（Windows 文件夹）")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith("请以后重试或直接“下载安装程序”安装！"));
    EXPECT_FALSE(Boxes[0].contains("a.dat"));
    EXPECT_FALSE(Window->Busy());
    EXPECT_TRUE(Window->btnUpdate->isEnabled());
    EXPECT_FALSE(QFile::exists(Folder() + "a.dat"));

    // The address page says the same before it shows.
    ServeConfig("3.6.0.0\r\nlist.txt\r\n1\r\n");
    Boxes.clear();
    auto Address = Make();
    Address->FormCreate();
    EXPECT_FALSE(Address->ShowUpdateState());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("sys/x.dll（系统文件夹）")) << Boxes[0].toStdString();
}

TEST_F(InteractiveUpdate, ConfigurationPageChoosesThePage)
{
    // One line: a failure to read, and the module page.
    ServeConfig("3.6.0.0");
    {
        auto Window = Make();
        Window->FormCreate();
        EXPECT_EQ(Boxes, QStringList{"读取更新信息失败！"});
        EXPECT_TRUE(Window->ShowUpdateState());
        EXPECT_EQ(Window->Notebook1->currentIndex(), 0);
    }
    // Nothing from the server (no network): the reason, and no empty window.
    Boxes.clear();
    Server.Reply("/Ovix/update/cnfg.htm", 404, "text/plain", "");
    {
        auto Window = Make();
        Window->FormCreate();
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("读取更新信息失败：无法从更新服务器 "))) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("请检查网络连接后重试！")));
        EXPECT_FALSE(Window->ShowUpdateState());
    }
    // Mode 5 is the site page; the signed list fills the site lists.
    ServeConfig("3.6.0.0\r\nlist.txt\r\n5\r\n");
    ServeUpdateList("[Site1]\r\nName=站点一\r\nUrl=https://a.example/\r\n[/Site1]\r\n"
                    "[Site2]\r\nName=站点二\r\nUrl=https://b.example/\r\n[/Site2]\r\n");
    {
        auto Window = Make();
        Window->FormCreate();
        ASSERT_TRUE(Window->ShowUpdateState());
        EXPECT_EQ(Window->Notebook1->currentIndex(), 2);
        EXPECT_EQ(Window->lbDownSite3->count(), 2);
    }
    // Mode 1 with an empty list name: reading stops instead of going round.
    Boxes.clear();
    ServeConfig("3.6.0.0\r\n\r\n1\r\n");
    {
        auto Window = Make();
        Window->FormCreate();
        EXPECT_FALSE(Window->ShowUpdateState());
        EXPECT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Window->BtnDownAndSetup->isHidden());
    }
}

TEST_F(InteractiveUpdate, EscClosesAndAMissingBrowserIsSaid)
{
    ServeConfig("3.6.0.0");
    TfmUpdate::THooks Hooks;
    Hooks.OpenUrl = [](const QString &, std::function<void(const QString &)>) { return false; };
    Hooks.MainWindowExists = [] { return false; };
    TfmUpdate Window(Folder(), Hooks);
    Window.FormCreate();
    Boxes.clear();
    Window.BtnDownSetupClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("无法打开网页浏览器，请手动访问下载页面：")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith("/Ovix/download.htm"));
    Window.show();
    QShortcut *Escape = nullptr;
    for (QShortcut *S : Window.findChildren<QShortcut *>())
        if (S->key() == QKeySequence(Qt::Key_Escape))
            Escape = S;
    ASSERT_NE(Escape, nullptr);
    emit Escape->activated();
    EXPECT_FALSE(Window.isVisible());
}

// A zip of the given entries, made with bsdtar.
QString MakeZip(const QString &Folder, const QString &Name, const QList<std::pair<QString, QByteArray>> &Entries)
{
    const QString Source = Folder + "/zsrc-" + Name;
    QStringList Names;
    for (const auto &[Entry, Data] : Entries) {
        QDir().mkpath(QFileInfo(Source + "/" + Entry).absolutePath());
        QFile F(Source + "/" + Entry);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        Names << Entry;
    }
    QProcess Tool;
    Tool.setWorkingDirectory(Source);
    Tool.start("bsdtar", QStringList{"--format", "zip", "-cf", Folder + "/" + Name} + Names);
    EXPECT_TRUE(Tool.waitForStarted(10000)) << "bsdtar (libarchive-tools) is needed";
    EXPECT_TRUE(Tool.waitForFinished(60000));
    return Folder + "/" + Name;
}

QByteArray Bytes(const QString &File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

TEST_F(InteractiveUpdate, WindowsInstallerIsKeptAndSaid)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n1\r\n");
    const QByteArray Installer = "installer bytes";
    Server.Reply("/dl/setup.exe", 200, "application/octet-stream", Installer);
    Server.Reply("/dl/bad.exe", 200, "application/octet-stream", "tampered");
    ServeUpdateList("[Site1]\r\nName=站点一\r\nUrl=" + Server.Url("/").toUtf8() + "\r\nUrl1=电信,电信," +
                    Server.Url("/dl/bad.exe").toUtf8() + "\r\nHash1=" + Sha(Installer) + "\r\nUrl2=网通,网通," +
                    Server.Url("/dl/setup.exe").toUtf8() + "\r\nHash2=" + Sha(Installer) + "\r\n[/Site1]\r\n");
    auto Window = Make();
    Window->KeepFolder = FDir.path() + "/Downloads";
    WriteFile(Window->KeepFolder + "/setup.exe", "the user's own file");
    Window->FormCreate();
    ASSERT_TRUE(Window->ShowUpdateState());
    ASSERT_EQ(Window->lvDownUrl->topLevelItemCount(), 2);
    Window->show();

    // Under each message nothing is left to stop and the bar is back at 0.
    QStringList Under;
    OnBox = [&](const QString &) {
        Under << QStringLiteral("%1 %2 %3 %4")
                     .arg(Window->BtnStop->isEnabled())
                     .arg(Window->BtnStop2->isEnabled())
                     .arg(Window->ProgressNew1->value())
                     .arg(Window->Label5->text());
    };
    Window->BtnDownAndSetupClick();
    ASSERT_TRUE(WaitFor([this] { return WorkDone == 1; }));
    EXPECT_EQ(Boxes, QStringList{"下载的文件有错，请尝试其它下载地址！"});
    EXPECT_EQ(Under, QStringList{"0 0 0 下载进度："});

    // Nothing runs; the installer is kept beside the user's file of that name,
    // the message says why and where, and the window stays for another try.
    Under.clear();
    Boxes.clear();
    Window->lvDownUrl->setCurrentItem(Window->lvDownUrl->topLevelItem(1));
    Window->BtnDownAndSetupClick();
    ASSERT_TRUE(WaitFor([this] { return WorkDone == 2; }));
    const QString Kept = Window->KeepFolder + "/setup (1).exe";
    EXPECT_EQ(Bytes(Kept), Installer);
    EXPECT_EQ(Bytes(Window->KeepFolder + "/setup.exe"), "the user's own file");
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("下载的“setup.exe”是 Windows 安装程序，无法在本系统上运行")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith("文件已保存到：\r\n" + Kept)) << Boxes[0].toStdString();
    EXPECT_EQ(Under, QStringList{"0 0 0 下载进度："});
    OnBox = nullptr;
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->BtnDownAndSetup->isEnabled());

    // The same installer again is not copied a second time.
    Boxes.clear();
    Window->BtnDownAndSetupClick();
    ASSERT_TRUE(WaitFor([this] { return WorkDone == 3; }));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].endsWith(Kept));
    EXPECT_FALSE(QFile::exists(Window->KeepFolder + "/setup (2).exe"));

    // A download folder that cannot be made: the message names where the file is for now.
    Boxes.clear();
    WriteFile(FDir.path() + "/blocked", "a file, not a folder");
    Window->KeepFolder = FDir.path() + "/blocked/sub";
    Window->BtnDownAndSetupClick();
    ASSERT_TRUE(WaitFor([this] { return WorkDone == 4; }));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(Window->WorkFolder + "setup.exe")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("下次打开升级窗口时会被删除"));
}

// The site page says what stops it and stays; a download that is no
// installer is kept like one and named.
TEST_F(InteractiveUpdate, SitePageAndOtherDownloadsAnswer)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n2\r\n");
    ServeUpdateList("[Site1]\r\nName=站点一\r\n[/Site1]\r\n"
                    "[Site2]\r\nName=站点二\r\nUrl=https://b.example/dl.htm\r\n[/Site2]\r\n");
    {
        QStringList Urls;
        std::function<void(const QString &)> Later;
        TfmUpdate::THooks Hooks;
        // The desktop's opener starts, and tells later whether a browser took the page.
        Hooks.OpenUrl = [&](const QString &Url, std::function<void(const QString &)> Outcome) {
            Urls << Url;
            Later = std::move(Outcome);
            return true;
        };
        Hooks.MainWindowExists = [] { return false; };
        TfmUpdate Window(Folder(), Hooks);
        Window.FormCreate();
        ASSERT_TRUE(Window.ShowUpdateState());
        ASSERT_EQ(Window.lbDownSite3->count(), 2);
        Window.show();
        Boxes.clear();
        Window.lbDownSite3->setCurrentRow(0);
        Window.BtnDown3Click();
        EXPECT_EQ(Boxes, QStringList{"该下载站没有下载页面，请选择其它下载站点！"});
        EXPECT_TRUE(Urls.isEmpty());
        // No browser took the page: the window comes back with the address.
        Window.lbDownSite3->setCurrentRow(1);
        Window.BtnDown3Click();
        EXPECT_FALSE(Window.isVisible());
        ASSERT_TRUE(Later);
        Later(QStringLiteral("无法打开"));
        ASSERT_EQ(Boxes.size(), 2);
        EXPECT_EQ(Boxes[1], "无法打开网页浏览器，请手动访问下载页面：\r\nhttps://b.example/dl.htm");
        EXPECT_TRUE(Window.isVisible());
        // A browser took it: the window closes.
        bool Closed = false;
        Window.OnClosed = [&Closed] { Closed = true; };
        Window.BtnDown3Click();
        Later(QString());
        EXPECT_TRUE(Closed);
        EXPECT_EQ(Urls, QStringList({"https://b.example/dl.htm", "https://b.example/dl.htm"}));
        EXPECT_EQ(Boxes.size(), 2);
    }

    ServeConfig("3.6.0.0\r\nlist.txt\r\n1\r\n");
    const QByteArray Pack = "packed program";
    Server.Reply("/dl/Ovix-3.6.tar.gz", 200, "application/octet-stream", Pack);
    ServeUpdateList("[Site1]\r\nName=站点一\r\nUrl=" + Server.Url("/").toUtf8() + "\r\nUrl1=电信,电信," +
                    Server.Url("/dl/Ovix-3.6.tar.gz").toUtf8() + "\r\nHash1=" + Sha(Pack) + "\r\n[/Site1]\r\n");
    auto Window = Make();
    Window->KeepFolder = FDir.path() + "/Downloads";
    Window->FormCreate();
    ASSERT_TRUE(Window->ShowUpdateState());
    Boxes.clear();
    Window->BtnDownAndSetupClick();
    ASSERT_TRUE(WaitFor([this] { return WorkDone == 1; }));
    const QString Kept = Window->KeepFolder + "/Ovix-3.6.tar.gz";
    EXPECT_EQ(Bytes(Kept), Pack);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("下载的“Ovix-3.6.tar.gz”不是安装程序")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith("文件已保存到：\r\n" + Kept)) << Boxes[0].toStdString();
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(InteractiveUpdate, ArchiveInstallerIsTheNamedEntry)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n1\r\n");
    const QString Dir = FDir.path();
    const QByteArray Msi = "msi bytes";
    const struct {
        const char *What;
        QString Zip;
        QByteArray Run;  // the list's Run1
        QString Kept;    // empty: the download is refused
    } Cases[] = {
        {"the named .msi in a folder", MakeZip(Dir, "a.zip", {{"readme.txt", "x"}, {"bin/setup.msi", Msi}}),
         "bin/setup.msi", "setup.msi"},
        {"no entry named", MakeZip(Dir, "b.zip", {{"setup.exe", Msi}}), "", ""},
        {"named entry missing", MakeZip(Dir, "c.zip", {{"setup.exe", Msi}}), "other.exe", ""},
        {"named entry not an installer", MakeZip(Dir, "d.zip", {{"readme.txt", Msi}}), "readme.txt", ""},
        {"not an archive", [&] { WriteFile(Dir + "/e.zip", "not a zip"); return Dir + "/e.zip"; }(), "setup.exe", ""},
    };
    for (const auto &Case : Cases) {
        const QByteArray Data = Bytes(Case.Zip);
        ASSERT_FALSE(Data.isEmpty()) << Case.What;
        Server.Reply("/dl/pack.zip", 200, "application/octet-stream", Data);
        ServeUpdateList("[Site1]\r\nName=站点一\r\nUrl=" + Server.Url("/").toUtf8() + "\r\nUrl1=电信,电信," +
                        Server.Url("/dl/pack.zip").toUtf8() + "\r\nHash1=" + Sha(Data) + "\r\nRun1=" + Case.Run +
                        "\r\n[/Site1]\r\n");
        Boxes.clear();
        WorkDone = 0;
        auto Window = Make();
        Window->KeepFolder = Dir + "/Downloads-" + QFileInfo(Case.Zip).baseName();
        Window->FormCreate();
        ASSERT_TRUE(Window->ShowUpdateState()) << Case.What;
        Window->BtnDownAndSetupClick();
        ASSERT_TRUE(WaitFor([this] { return WorkDone == 1; })) << Case.What;
        ASSERT_EQ(Boxes.size(), 1) << Case.What;
        if (Case.Kept.isEmpty()) {
            EXPECT_EQ(Boxes[0], "下载的文件有错，请尝试其它下载地址！") << Case.What;
            EXPECT_FALSE(QDir(Window->KeepFolder).exists()) << Case.What;
        } else {
            EXPECT_EQ(Bytes(Window->KeepFolder + "/" + Case.Kept), Msi) << Case.What;
            EXPECT_TRUE(Boxes[0].contains("是 Windows 安装程序，无法在本系统上运行")) << Case.What;
        }
        EXPECT_TRUE(Opened.isEmpty()) << Case.What;
    }
}

// Each library the update needs, made unfindable: the window names the
// missing component instead of a failure to read the update or a bad file.
TEST_F(InteractiveUpdate, MissingLibrariesAreNamed)
{
    ServeConfig("3.6.0.0\r\nlist.txt\r\n1\r\n");
    const QString Dir = FDir.path();
    const QByteArray Zip = Bytes(MakeZip(Dir, "a.zip", {{"bin/setup.msi", "msi bytes"}}));
    ASSERT_FALSE(Zip.isEmpty());
    Server.Reply("/dl/pack.zip", 200, "application/octet-stream", Zip);
    ServeUpdateList("[Site1]\r\nName=站点一\r\nUrl=" + Server.Url("/").toUtf8() + "\r\nUrl1=电信,电信," +
                    Server.Url("/dl/pack.zip").toUtf8() + "\r\nHash1=" + Sha(Zip) + "\r\nRun1=bin/setup.msi\r\n[/Site1]\r\n");
    const struct {
        const char *Library;
        const char *Said;
    } Cases[] = {
        {"libcurl.so.4", "无法连接网络：缺少组件 libcurl（libcurl.so.4），请安装后再试。"},
        {"libcrypto.so.3", "无法校验数字签名：缺少组件 libcrypto（libcrypto.so.3），请安装后再试。"},
        {"libarchive.so.13", "无法读取压缩包：缺少组件 libarchive（libarchive.so.13），请安装后再试。"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Library);
        const THeldLibrary Held({Case.Library});
        Boxes.clear();
        WorkDone = 0;
        auto Window = Make();
        Window->KeepFolder = Dir + "/Downloads";
        Window->FormCreate();
        if (Boxes.isEmpty() && Window->ShowUpdateState()) {
            Window->BtnDownAndSetupClick();
            ASSERT_TRUE(WaitFor([this] { return WorkDone == 1; }));
        }
        EXPECT_EQ(Boxes, QStringList{QString::fromUtf8(Case.Said)});
        EXPECT_TRUE(Opened.isEmpty());
    }
}

} // namespace

namespace {

TEST_F(SilentUpdate, HiddenWindowRunsThePassAndCloses)
{
    // An older offer than the installed program: nothing to do, the window closes.
    WriteFile(Folder() + "Ovix", QByteArray("OvixFileVersion=3.5.0.0", 23) + '\0');
    TfmBlank Blank({"3", "3.4.9.9", "-", "-"}, {"u", "p"}, Folder());
    bool Closed = false;
    Blank.OnClosed = [&Closed] { Closed = true; };
    Blank.FormActivate();
    ASSERT_TRUE(Blank.Update());
    EXPECT_TRUE(Blank.TimerOperate->isActive());
    EXPECT_EQ(Blank.TimerOperate->interval(), 30);
    Blank.TimerOperateTimer();
    EXPECT_TRUE(WaitFor([&Closed] { return Closed; }));
    EXPECT_EQ(Server.RequestCount(), 0);
}

} // namespace

} // namespace updater_test_updates
