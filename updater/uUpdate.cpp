#include "updater/uUpdate.h"

#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/classes/Registry.h"
#include "platform/crypto/Signature.h"
#include "platform/net/NetTransfer.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/SysUtils.h"
#include "updater/uManCommand.h"
#include "updater/uSilentUpdate.h"

#include <QDir>
#include <QShortcut>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>
#include <QCloseEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <optional>
#include <cmath>

const QString AutoUpdateWindowClass = QStringLiteral("Ovix AutoUpdate");
int UpdateTextWaitMs = 10000;

namespace {

const QString ReadFailedRetry = QStringLiteral("读取更新信息失败，请以后重试或直接“下载安装程序”安装！");
const QString NoModules = QStringLiteral("没有需要更新的模块...");

enum { ColPath, ColVersion, ColSize, ColProgress };
enum { RoleRun = Qt::UserRole, RoleDestination, RoleHash, RoleAddress, RoleRunEntry };

QPushButton *Button(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *B = new QPushButton(Caption, Parent);
    B->setObjectName(Name);
    return B;
}

QLabel *Label(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *L = new QLabel(Caption, Parent);
    if (!Name.isEmpty())
        L->setObjectName(Name);
    return L;
}

// Index of the line equal to Head (letter case ignored), from From; -1 when none.
int FindLine(const QStringList &List, const QString &Head, int From = 0)
{
    for (int I = From; I < List.size(); ++I)
        if (List[I].trimmed().compare(Head, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

// The module lines between "[FileList]" and "[/FileList]".
QStringList ModuleLines(const QStringList &List)
{
    QStringList Lines;
    const int Start = FindLine(List, QStringLiteral("[FileList]"));
    if (Start < 0)
        return Lines;
    const int End = FindLine(List, QStringLiteral("[/FileList]"), Start + 1);
    for (int I = Start + 1; I < (End < 0 ? List.size() : End); ++I)
        Lines << List[I];
    return Lines;
}

bool IsWindowsInstaller(const QString &File)
{
    const QString Ext = QFileInfo(File).suffix().toLower();
    return Ext == QLatin1String("exe") || Ext == QLatin1String("msi");
}

// Copies File into Folder under its own name, or "name (n).ext" when another
// file has that name; the copy's path, empty when it cannot be made.
QString KeepFile(const QString &File, const QString &Folder)
{
    if (Folder.isEmpty() || !QDir().mkpath(Folder))
        return {};
    const QFileInfo Info(File);
    const QString Base = Info.completeBaseName(), Suffix = Info.suffix();
    for (int N = 0; N < 1000; ++N) {
        const QString Name = N == 0 ? Info.fileName()
                                    : QStringLiteral("%1 (%2)%3").arg(Base).arg(N).arg(
                                          Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix);
        const QString Target = QDir(Folder).filePath(Name);
        if (QFileInfo::exists(Target) || QFileInfo(Target).isSymLink()) {
            if (FileSha256(Target) == FileSha256(File) && !FileSha256(File).isEmpty())
                return Target;
            continue;
        }
        return QFile::copy(File, Target) ? Target : QString();
    }
    return {};
}

// The configuration page: newest version, list name and page mode (above 2 as 2).
struct TConfigPage {
    QString Newest, ListName;
    int Mode = 1;
};

std::optional<TConfigPage> ParseConfigPage(const QString &Page)
{
    const QStringList Lines = Page.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (Page.isEmpty() || Lines.size() < 2)
        return std::nullopt;
    TConfigPage Config;
    Config.Newest = Lines[0].trimmed();
    Config.ListName = Lines[1].trimmed();
    const int Mode = Lines.size() > 2 ? StrToIntDef(Lines[2].trimmed(), 1) : 1;
    Config.Mode = Mode > 2 ? 2 : Mode;
    return Config;
}

} // namespace

TfmUpdate::TfmUpdate(const QString &ProgramFolder, THooks Hooks)
    : TForm(nullptr), FProgramFolder(ProgramFolder), FHooks(std::move(Hooks))
{
    if (!FProgramFolder.endsWith(QLatin1Char('/')))
        FProgramFolder += QLatin1Char('/');
    FSettings = ReadUpdateSettings(FProgramFolder);
    KeepFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    setObjectName(QStringLiteral("fmUpdate"));
    SetCaption(QStringLiteral("Ovix 智能升级"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("#fmUpdate, #fmUpdate QStackedWidget > QWidget { background-color: #F3F3F3; }"));

    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Main = new QVBoxLayout(Client);
    auto *Versions = new QHBoxLayout;
    Versions->addWidget(Label({}, QStringLiteral("当前版本："), Client));
    lblCurVer = Label(QStringLiteral("lblCurVer"), {}, Client);
    Versions->addWidget(lblCurVer, 1);
    Versions->addWidget(Label({}, QStringLiteral("最新版本："), Client));
    LblNewVer = Label(QStringLiteral("LblNewVer"), {}, Client);
    Versions->addWidget(LblNewVer, 1);
    Main->addLayout(Versions);

    Notebook1 = new QStackedWidget(Client);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Main->addWidget(Notebook1, 1);

    // Module page.
    auto *Old = new QWidget;
    Old->setObjectName(QStringLiteral("Old"));
    auto *OldLayout = new QVBoxLayout(Old);
    OldLayout->setContentsMargins(0, 0, 0, 0);
    lvFrameList = new QTreeWidget(Old);
    lvFrameList->setObjectName(QStringLiteral("lvFrameList"));
    lvFrameList->setRootIsDecorated(false);
    lvFrameList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFrameList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFrameList->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("版本号"), QStringLiteral("文件大小"),
                                  QStringLiteral("进度")});
    lvFrameList->setColumnWidth(ColPath, 130);
    lvFrameList->setColumnWidth(ColVersion, 60);
    lvFrameList->setColumnWidth(ColSize, 68);
    lvFrameList->setColumnWidth(ColProgress, 60);
    lvFrameList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvFrameList->headerItem()->setTextAlignment(ColVersion, Qt::AlignCenter);
    lvFrameList->headerItem()->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
    lvFrameList->headerItem()->setTextAlignment(ColProgress, Qt::AlignCenter);
    OldLayout->addWidget(lvFrameList, 1);
    auto *StatusRow = new QHBoxLayout;
    lblStatus = Label(QStringLiteral("lblStatus"), QStringLiteral("下载进度："), Old);
    StatusRow->addWidget(lblStatus, 1);
    PB_Cur = new QProgressBar(Old);
    PB_Cur->setObjectName(QStringLiteral("PB_Cur"));
    PB_Cur->setRange(0, 100);
    PB_Cur->setMaximumWidth(130);
    PB_Cur->hide();
    StatusRow->addWidget(PB_Cur);
    OldLayout->addLayout(StatusRow);
    auto *OldButtons = new QHBoxLayout;
    BtnDownSetup = Button(QStringLiteral("BtnDownSetup"), QStringLiteral("下载安装程序"), Old);
    BtnDownSetup->setToolTip(QStringLiteral("无法自动升级时使用"));
    btnUpdate = Button(QStringLiteral("btnUpdate"), QStringLiteral("升级(&U)"), Old);
    btnUpdate->setDefault(true);
    BtnStop = Button(QStringLiteral("BtnStop"), QStringLiteral("停止(&T)"), Old);
    BtnStop->setEnabled(false);
    SetCancelButton(BtnStop);
    BtnExit = Button(QStringLiteral("BtnExit"), QStringLiteral("退出(&X)"), Old);
    OldButtons->addWidget(BtnDownSetup);
    OldButtons->addStretch(1);
    OldButtons->addWidget(btnUpdate);
    OldButtons->addWidget(BtnStop);
    OldButtons->addWidget(BtnExit);
    OldLayout->addLayout(OldButtons);
    Notebook1->addWidget(Old);

    // Address page.
    auto *New1 = new QWidget;
    New1->setObjectName(QStringLiteral("New1"));
    auto *New1Layout = new QGridLayout(New1);
    New1Layout->setContentsMargins(0, 0, 0, 0);
    New1Layout->addWidget(Label({}, QStringLiteral("选择下载站："), New1), 0, 0);
    New1Layout->addWidget(Label({}, QStringLiteral("选择下载地址："), New1), 0, 1);
    lbDownSite2 = new QListWidget(New1);
    lbDownSite2->setObjectName(QStringLiteral("lbDownSite2"));
    New1Layout->addWidget(lbDownSite2, 1, 0);
    lvDownUrl = new QTreeWidget(New1);
    lvDownUrl->setObjectName(QStringLiteral("lvDownUrl"));
    lvDownUrl->setRootIsDecorated(false);
    lvDownUrl->setHeaderLabels({QStringLiteral("地址"), QStringLiteral("所属网络")});
    lvDownUrl->setColumnWidth(0, 105);
    lvDownUrl->setColumnWidth(1, 60);
    New1Layout->addWidget(lvDownUrl, 1, 1);
    auto *New1Progress = new QHBoxLayout;
    Label5 = Label(QStringLiteral("Label5"), QStringLiteral("下载进度："), New1);
    ProgressNew1 = new QProgressBar(New1);
    ProgressNew1->setObjectName(QStringLiteral("ProgressNew1"));
    ProgressNew1->setRange(0, 100);
    ProgressNew1->setValue(0);
    New1Progress->addWidget(Label5);
    New1Progress->addWidget(ProgressNew1, 1);
    New1Layout->addLayout(New1Progress, 2, 0, 1, 2);
    auto *New1Buttons = new QHBoxLayout;
    BtnDownAndSetup = Button(QStringLiteral("BtnDownAndSetup"), QStringLiteral("下载安装"), New1);
    BtnStop2 = Button(QStringLiteral("BtnStop2"), QStringLiteral("停止(&T)"), New1);
    BtnStop2->setEnabled(false);
    Button3 = Button(QStringLiteral("Button3"), QStringLiteral("退出(&X)"), New1);
    New1Buttons->addStretch(1);
    New1Buttons->addWidget(BtnDownAndSetup);
    New1Buttons->addWidget(BtnStop2);
    New1Buttons->addWidget(Button3);
    New1Layout->addLayout(New1Buttons, 3, 0, 1, 2);
    Notebook1->addWidget(New1);

    // Site page.
    auto *New2 = new QWidget;
    New2->setObjectName(QStringLiteral("New2"));
    auto *New2Layout = new QGridLayout(New2);
    New2Layout->setContentsMargins(0, 0, 0, 0);
    New2Layout->addWidget(Label({}, QStringLiteral("选择下载站："), New2), 0, 0);
    lbDownSite3 = new QListWidget(New2);
    lbDownSite3->setObjectName(QStringLiteral("lbDownSite3"));
    New2Layout->addWidget(lbDownSite3, 1, 0);
    Label7 = Label(QStringLiteral("Label7"),
                   QStringLiteral("1、在列表选择下载站\n2、点击“下载安装”\n3、下载Ovix并运行安装\n4、按缺省安装完成升级\n\n"
                                  "注意：安装前不要卸载"),
                   New2);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    New2Layout->addWidget(Label7, 1, 1);
    auto *New2Buttons = new QHBoxLayout;
    BtnDown3 = Button(QStringLiteral("BtnDown3"), QStringLiteral("下载安装"), New2);
    Button6 = Button(QStringLiteral("Button6"), QStringLiteral("退出(&X)"), New2);
    SetCancelButton(Button6);
    New2Buttons->addStretch(1);
    New2Buttons->addWidget(BtnDown3);
    New2Buttons->addWidget(Button6);
    New2Layout->addLayout(New2Buttons, 2, 0, 1, 2);
    Notebook1->addWidget(New2);

    connect(btnUpdate, &QPushButton::clicked, this, &TfmUpdate::btnUpdateClick);
    connect(BtnDownAndSetup, &QPushButton::clicked, this, &TfmUpdate::BtnDownAndSetupClick);
    connect(BtnDown3, &QPushButton::clicked, this, &TfmUpdate::BtnDown3Click);
    connect(lbDownSite2, &QListWidget::itemClicked, this, &TfmUpdate::lbDownSite2Click);
    connect(BtnStop, &QPushButton::clicked, this, &TfmUpdate::BtnStopClick);
    connect(BtnStop2, &QPushButton::clicked, this, &TfmUpdate::BtnStopClick);
    for (QPushButton *Exit : {BtnExit, Button3, Button6})
        connect(Exit, &QPushButton::clicked, this, &TfmUpdate::BtnExitClick);
    // Esc leaves the window as 退出 does (a running download is stopped first).
    auto *Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(Escape, &QShortcut::activated, this, &TfmUpdate::BtnExitClick);
    connect(BtnDownSetup, &QPushButton::clicked, this, &TfmUpdate::BtnDownSetupClick);

    resize(363, 297);
    if (const QScreen *Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    FNet = std::make_unique<TZyNet>(TZyNet::TStatusEvent{}, [this](int64_t Done, int64_t Total) {
        if (!FProgressOn.load())
            return;
        QPointer<TfmUpdate> Self(this);
        QMetaObject::invokeMethod(
            this,
            [Self, Done, Total] {
                if (Self)
                    Self->DownloadProgress(Done, Total);
            },
            Qt::QueuedConnection);
    });
    FNet->SetTimeouts(30000);
    if (!FHooks.GetText)
        FHooks.GetText = [this](const QString &Url) {
            if (!IsUpdateAddressAllowed(Url))
                return QByteArray();
            // A text is small: a server that does not answer is said soon.
            FNet->SetTimeouts(TextWaitMs);
            const QByteArray Text = QByteArray::fromStdString(FNet->GetText(WideToAnsi(Url)));
            FTextTimedOut = FNet->LastTimedOut();
            FNet->SetTimeouts(30000);
            return Text;
        };
    if (!FHooks.Download)
        FHooks.Download = [this](const QString &Url, const QString &File, const QString &Referer) {
            if (!IsUpdateAddressAllowed(Url))
                return false;
            return Referer.isEmpty() ? FNet->DownloadFresh(WideToAnsi(Url), WideToAnsiPath(File), true)
                                     : FNet->DownloadFile(WideToAnsi(Url), WideToAnsiPath(File), true, WideToAnsi(Referer));
        };
    if (!FHooks.Open)
        FHooks.Open = [](const QString &File) { return ShellExecuteAnsi(File, QStringLiteral("open"), {}, {}, 10); };
    if (!FHooks.OpenUrl)
        FHooks.OpenUrl = [](const QString &Url, std::function<void(const QString &)> Outcome) {
            return OpenUrlInBrowser(WideToAnsi(Url), std::move(Outcome));
        };
    if (!FHooks.MainWindowExists)
        FHooks.MainWindowExists = [] { return LocalWindowExists(MainWindowClass); };
    if (!FHooks.PostToMainWindow)
        FHooks.PostToMainWindow = [](int Msg) { PostLocalMessage(MainWindowClass, TPostedMessage{Msg, 0, 0}); };
    if (!FHooks.Sleep)
        FHooks.Sleep = [](int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };

    FServer = new TLocalMessageServer(this);
    FServer->OnMessage = [this](const QByteArray &Text) {
        const auto Posted = ParsePostedMessage(Text);
        if (!Posted || Posted->Msg != WM_BRINGTOFRONT)
            return 0;
        QTimer::singleShot(0, this, &TfmUpdate::BringAppToFront);
        return 1;
    };
    FServer->Listen(AutoUpdateWindowClass);
}

TfmUpdate::~TfmUpdate()
{
    FStopped = true;
    FNet->CloseConnection(true);
    if (FWorker.joinable())
        FWorker.join();
}

void TfmUpdate::BringAppToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

QString TfmUpdate::UpdateFolderUrl() const
{
    return FSettings.Host + QStringLiteral("/Ovix/update/");
}

QString TfmUpdate::ConfigPageUrl() const
{
    return UpdateFolderUrl() + QStringLiteral("cnfg.htm");
}

QString TfmUpdate::ListUrl(const QString &Name, int Mode) const
{
    return QStringLiteral("%1%2?ver=%3&t=%4").arg(UpdateFolderUrl(), Name, CurrentVersion).arg(Mode);
}

QByteArray TfmUpdate::FetchText(const QString &Url)
{
    const auto Fetched = FFetched.constFind(Url);
    return Fetched != FFetched.cend() ? *Fetched : FHooks.GetText(Url);
}

void TfmUpdate::SetReading(bool Reading)
{
    PB_Cur->setRange(0, Reading ? 0 : 100);
    if (Reading)
        SetStatus(QStringLiteral("正在读取更新信息（%1）...").arg(FSettings.Host), true);
}

void TfmUpdate::ReadInBackground(std::function<void(bool Done)> Then, bool WholeList)
{
    FFetched.clear();
    FStopped = false;
    SetReading(true);
    const QString ConfigUrl = ConfigPageUrl();
    auto Fetched = std::make_shared<QHash<QString, QByteArray>>();
    RunOnWorker(
        [this, ConfigUrl, Fetched, WholeList] {
            auto Read = [this, Fetched](const QString &Url) {
                const QByteArray Text = FHooks.GetText(Url);
                Fetched->insert(Url, Text);
                return Text;
            };
            if (HostRefused())
                return true;
            const std::optional<TConfigPage> Page = ParseConfigPage(AnsiToWide(Read(ConfigUrl).toStdString()));
            if (FStopped.load())
                return false;
            // The list is read at the start for the address and site pages.
            if (!Page || (!WholeList && Page->Mode != 1 && Page->Mode != 2) || Page->ListName.isEmpty() ||
                Page->Newest.isEmpty())
                return true;
            const QString Url = ListUrl(Page->ListName, Page->Mode);
            if (!Read(Url).isEmpty() && !FStopped.load())
                Read(SignatureAddress(Url));
            return !FStopped.load();
        },
        [this, Fetched, Then](bool Done) {
            SetReading(false);
            FFetched = *Fetched;
            Then(Done && !FStopped.load());
            FFetched.clear();
        });
}

void TfmUpdate::StartCheck()
{
    FChecking = true;
    CurrentVersion = AnsiToWide(GetFileVersionText(WideToAnsiPath(FProgramFolder + QStringLiteral("Ovix"))));
    lblCurVer->setText(CurrentVersion);
    btnUpdate->setEnabled(false);
    BtnStop->setText(QStringLiteral("取消"));
    BtnStop->setEnabled(true);
    ReadInBackground([this](bool Done) {
        FChecking = false;
        BtnStop->setText(QStringLiteral("停止(&T)"));
        BtnStop->setEnabled(false);
        btnUpdate->setEnabled(true);
        if (!Done) {
            close();
            return;
        }
        FormCreate();
        if (!ShowUpdateState())
            close();
    });
}

void TfmUpdate::SetStatus(const QString &Text, bool ShowProgress)
{
    lblStatus->setText(Text);
    PB_Cur->setVisible(ShowProgress);
}

void TfmUpdate::SetUpWorkFolder()
{
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    QString AppData;
    if (Reg.OpenKeyReadOnly(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")))
        AppData = Reg.ReadString(QStringLiteral("AppData"));
    if (AppData.isEmpty())
        AppData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!AppData.isEmpty() && QFileInfo(AppData).isDir()) {
        if (!AppData.endsWith(QLatin1Char('/')))
            AppData += QLatin1Char('/');
        QDir().mkpath(AppData + QStringLiteral("Varnel"));
        WorkFolder = AppData + QStringLiteral("Varnel/OvixUpdate/");
    } else {
        WorkFolder = FProgramFolder + QStringLiteral("update/");
    }
    DeleteFolderTree(WorkFolder);
}

void TfmUpdate::FormCreate()
{
    if (ReadUpdateConfig() != 0) {
        // Nothing came from the server: said so, and no empty window follows.
        const QString Missing = NetLibraryMissing();
        FServerUnreached = !HostRefused() && FConfigPageEmpty;
        ShowStopBox(HostRefused()        ? RefusedHostText()
                    : !Missing.isEmpty() ? Missing
                    : FServerUnreached && FTextTimedOut.load() ? SilentServerText()
                    : FServerUnreached ? QStringLiteral("读取更新信息失败：无法从更新服务器 %1 读取更新信息，"
                                                          "请检查网络连接后重试！")
                                             .arg(FSettings.Host)
                                         : QStringLiteral("读取更新信息失败！"));
    }
    Info.List.clear();
    Info.SelfUpdated = false;
    SetStatus(QStringLiteral("欢迎使用 Ovix 智能升级！"), false);
    SetUpWorkFolder();
    CurrentVersion = AnsiToWide(GetFileVersionText(WideToAnsiPath(FProgramFolder + QStringLiteral("Ovix"))));
    lblCurVer->setText(CurrentVersion);
}

QString TfmUpdate::SilentServerText() const
{
    return QStringLiteral("读取更新信息失败：更新服务器 %1 没有响应（等待了 %2 秒），请检查网络连接后重试！")
        .arg(FSettings.Host)
        .arg((TextWaitMs + 999) / 1000);
}

bool TfmUpdate::HostRefused() const
{
    return !FSettings.Host.isEmpty() && !IsUpdateAddressAllowed(FSettings.Host + QStringLiteral("/Ovix/update/"));
}

QString TfmUpdate::RefusedHostText() const
{
    return QStringLiteral("不使用更新地址“%1”：更新只从 https 地址下载（http 地址只限本机 127.0.0.1），"
                          "请在 OvixSetup.ini 的 [Update] Host 中设置 https 地址！")
        .arg(FSettings.Host);
}

int TfmUpdate::ReadUpdateConfig()
{
    if (FSettings.Host.isEmpty() || HostRefused())
        return 1;
    const QString Page = AnsiToWide(FetchText(ConfigPageUrl()).toStdString());
    FConfigPageEmpty = Page.isEmpty();
    const std::optional<TConfigPage> Config = ParseConfigPage(Page);
    if (!Config)
        return 1;
    NewestVersion = Config->Newest;
    LblNewVer->setText(NewestVersion);
    Info.ListName = Config->ListName;
    Info.Mode = Config->Mode;
    return 0;
}

bool TfmUpdate::VerifyList(const QString &Url, const QByteArray &Text)
{
    if (Text.isEmpty())
        return false;
    if (!VerifyUpdateSignature(Text, FetchText(SignatureAddress(Url)), FSettings.PublicKey))
        return false;
    // Every module must stay in the program or work folder and carry its hash.
    // The Windows and System folders do not exist here; those modules are named.
    const QStringList List = AnsiToWide(Text.toStdString()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QStringList Refused;
    int RefusedCount = 0;
    for (const QString &Line : ModuleLines(List)) {
        const QStringList Fields = SplitListLine(Line);
        if (Fields.size() < 3 || Fields[0].isEmpty())
            continue;
        const int Destination = StrToIntDef(Fields.value(4), 1);
        if (Destination == 2 || Destination == 3) {
            if (++RefusedCount <= 10)
                Refused << QStringLiteral("%1（%2）").arg(Fields[0].left(120),
                                                         Destination == 2 ? QStringLiteral("Windows 文件夹")
                                                                          : QStringLiteral("系统文件夹"));
            continue;
        }
        if (!IsConfinedPath(Fields[0]) || !IsSha256Text(Fields.value(5)))
            return false;
    }
    if (RefusedCount > 10)
        Refused << QStringLiteral("……共 %1 个").arg(RefusedCount);
    FRefusedModules = Refused.join(QStringLiteral("\r\n"));
    return Refused.isEmpty();
}

void TfmUpdate::ShowListRefused(const QString &Fallback, const QString &Advice)
{
    if (FRefusedModules.isEmpty()) {
        // The list is read over the network and its signature checked: a
        // missing library is named in place of a failure to read.
        QString Missing = NetLibraryMissing();
        if (Missing.isEmpty())
            Missing = SignatureLibraryMissing();
        return ShowStopBox(HostRefused() ? RefusedHostText() : !Missing.isEmpty() ? Missing : Fallback);
    }
    ShowStopBox(QStringLiteral("升级列表要把以下文件安装到 Windows 文件夹或系统文件夹，本系统没有这些文件夹，"
                               "因此不能使用这份升级列表：\r\n%1\r\n%2")
                    .arg(FRefusedModules, Advice));
}

int TfmUpdate::ReadUpdateList()
{
    QDir().mkpath(WorkFolder);
    if (Info.ListName.isEmpty()) {
        // A second empty name after a fresh read is a failure, not another round.
        if (FReadDepth > 0)
            return 1;
        const int Read = ReadUpdateConfig();
        if (Read != 0)
            return Read;
        ++FReadDepth;
        ShowUpdateState();
        --FReadDepth;
        if (Info.ListName.isEmpty())
            return 1;
    }
    if (NewestVersion.isEmpty())
        return 1;
    const QString Url = ListUrl(Info.ListName, Info.Mode);
    const QByteArray Text = FetchText(Url);
    Info.List.clear();
    FRefusedModules.clear();
    if (!VerifyList(Url, Text))
        return 1;
    Info.List = AnsiToWide(Text.toStdString()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    switch (CompareVersionText(WideToAnsi(NewestVersion), WideToAnsi(CurrentVersion))) {
    case -1:
        return 3;
    case 0:
        return 2;
    default:
        return 0;
    }
}

bool TfmUpdate::ShowUpdateState()
{
    if (FServerUnreached)
        return false;
    if (Info.Mode != 1 && Info.Mode != 2) {
        Notebook1->setCurrentIndex(0);
        return true;
    }
    Notebook1->setCurrentIndex(Info.Mode);
    const int Result = ReadUpdateList();
    if (Result == 0) {
        FillSiteLists();
        return true;
    }
    if (Result == 1)
        ShowListRefused(QStringLiteral("读取更新信息失败，请以后重试！"), QStringLiteral("请以后重试！"));
    else
        ShowStopBox(QStringLiteral("程序已经是最新版本，无需更新！"));
    BtnDownAndSetup->hide();
    BtnStop2->hide();
    BtnDown3->hide();
    FillSiteLists();
    return false;
}

QString TfmUpdate::SiteValue(int Site, const QString &Name) const
{
    const int Start = FindLine(Info.List, QStringLiteral("[Site%1]").arg(Site));
    const int End = FindLine(Info.List, QStringLiteral("[/Site%1]").arg(Site));
    if (Start < 0 || End <= Start)
        return {};
    for (int I = Start + 1; I < End; ++I) {
        const QString Line = Info.List[I];
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (Eq > 0 && Line.left(Eq).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return Line.mid(Eq + 1).trimmed();
    }
    return {};
}

void TfmUpdate::FillSiteLists()
{
    lbDownSite2->clear();
    lbDownSite3->clear();
    for (int K = 1;; ++K) {
        const int Start = FindLine(Info.List, QStringLiteral("[Site%1]").arg(K));
        const int End = FindLine(Info.List, QStringLiteral("[/Site%1]").arg(K));
        if (Start < 0 || End <= Start)
            break;
        const QString Name = SiteValue(K, QStringLiteral("Name"));
        lbDownSite2->addItem(Name);
        lbDownSite3->addItem(Name);
    }
    if (lbDownSite2->count() > 0) {
        lbDownSite2->setCurrentRow(0);
        lbDownSite3->setCurrentRow(0);
        lbDownSite2Click();
    }
}

void TfmUpdate::lbDownSite2Click()
{
    const int Site = lbDownSite2->currentRow() + 1;
    if (Info.Mode != 1 || Site < 1)
        return;
    FReferer = SiteValue(Site, QStringLiteral("Url"));
    lvDownUrl->clear();
    for (int N = 1;; ++N) {
        const QString Value = SiteValue(Site, QStringLiteral("Url%1").arg(N));
        if (Value.isEmpty())
            break;
        const qsizetype First = Value.indexOf(QLatin1Char(','));
        const qsizetype Second = First < 0 ? -1 : Value.indexOf(QLatin1Char(','), First + 1);
        auto *Row = new QTreeWidgetItem(lvDownUrl);
        Row->setText(0, First < 0 ? Value : Value.left(First));
        Row->setText(1, Second < 0 ? QString() : Value.mid(First + 1, Second - First - 1));
        Row->setData(0, RoleAddress, Second < 0 ? QString() : Value.mid(Second + 1).trimmed());
        Row->setData(0, RoleHash, SiteValue(Site, QStringLiteral("Hash%1").arg(N)));
        Row->setData(0, RoleRunEntry, SiteValue(Site, QStringLiteral("Run%1").arg(N)));
    }
    if (lvDownUrl->topLevelItemCount() > 0)
        lvDownUrl->setCurrentItem(lvDownUrl->topLevelItem(0));
}

void TfmUpdate::RunOnWorker(std::function<bool()> Work, std::function<void(bool)> Done)
{
    if (FWorker.joinable())
        FWorker.join();
    FBusy = true;
    QPointer<TfmUpdate> Self(this);
    FWorker = std::thread([Self, Work, Done, this] {
        const bool Ok = Work();
        QMetaObject::invokeMethod(
            this,
            [Self, Done, Ok] {
                if (!Self)
                    return;
                Self->FBusy = false;
                Done(Ok);
                if (Self && Self->OnWorkDone)
                    Self->OnWorkDone();
            },
            Qt::QueuedConnection);
    });
}

void TfmUpdate::CloseMainProgram(std::function<void(int Answer)> Done)
{
    if (!FHooks.MainWindowExists())
        return Done(1);
    if (AskOkCancelBox(QStringLiteral("Ovix运行时无法更新，是否关闭Ovix并继续更新？")) != 1)
        return Done(2);
    SetStatus(QStringLiteral("正在等待关闭 Ovix 进程..."), false);
    // One receiver per class: the main program's window. The waiting runs on
    // the worker so that the window stays live.
    FHooks.PostToMainWindow(WM_BRINGTOFRONT);
    FHooks.PostToMainWindow(WM_REMOTEEXIT);
    RunOnWorker(
        [this] {
            for (int Wait = 0; Wait < 20 && FHooks.MainWindowExists(); ++Wait)
                FHooks.Sleep(400);
            return !FHooks.MainWindowExists();
        },
        [Done](bool Gone) {
            if (Gone)
                return Done(1);
            if (AskOkCancelBox(QStringLiteral("无法正常关闭正在运行的Ovix，是否强制关闭并继续更新？")) != 1)
                return Done(2);
            KillProcessesByName("Ovix");
            Done(1);
        });
}

void TfmUpdate::btnUpdateClick()
{
    // A stopped transfer may still be winding down on the worker.
    if (FBusy)
        return;
    FProgressOn = false;
    FStopped = false;
    Info.Downloaded = 0;
    Info.TotalSize = 0;
    PB_Cur->setValue(0);
    btnUpdate->setEnabled(false);
    BtnStop->setEnabled(true);
    FTextTimedOut = false;
    ReadInBackground(
        [this](bool Done) {
            if (!Done)
                return FinishModuleUpdate(false, false);
            UpdateFromList();
        },
        true);
}

void TfmUpdate::UpdateFromList()
{
    auto End = [this] { FinishModuleUpdate(false, false); };
    switch (ReadUpdateList()) {
    case 1:
        // Nothing came in the wait: the server is said to be silent.
        if (FTextTimedOut.load() && !HostRefused())
            ShowStopBox(SilentServerText());
        else
            ShowListRefused(ReadFailedRetry, QStringLiteral("请以后重试或直接“下载安装程序”安装！"));
        return End();
    case 2:
        if (AskOkCancelBox(QStringLiteral("程序已经是最新版本，请确定是否重新下载更新？")) != 1)
            return End();
        break;
    case 3:
        SetStatus(NoModules, false);
        return End();
    default:
        break;
    }
    CloseMainProgram([this](int Answer) {
        if (Answer == 2)
            return FinishModuleUpdate(false, false);
        DownloadModules();
    });
}

void TfmUpdate::DownloadModules()
{
    auto End = [this] { FinishModuleUpdate(false, false); };
    const int DownUrlLine = FindLine(Info.List, QStringLiteral("[DownUrl]"));
    if (DownUrlLine < 0 || DownUrlLine + 1 >= Info.List.size()) {
        ShowStopBox(ReadFailedRetry);
        return End();
    }
    Info.DownUrl = Info.List[DownUrlLine + 1];

    lvFrameList->clear();
    bool AnyPath = false;
    for (const QString &Line : ModuleLines(Info.List)) {
        const QStringList Fields = SplitListLine(Line);
        if (Fields.size() < 3 || Fields[0].isEmpty())
            continue;
        AnyPath = true;
        const int Destination = StrToIntDef(Fields.value(4), 1);
        const QString Target = (Destination == 4 ? WorkFolder : FProgramFolder) + Fields[0];
        const QString Version = Fields[1];
        const QString TargetVersion = AnsiToWide(GetFileVersionText(WideToAnsiPath(Target)));
        if (QFile::exists(Target) && !Version.isEmpty() && !TargetVersion.isEmpty() && Version == TargetVersion &&
            GetFileSize64(Target) == StrToInt64Def(Fields[2], -2))
            continue;
        auto *Item = new QTreeWidgetItem(lvFrameList, {Fields[0], Version, Fields[2], QStringLiteral("0%")});
        Item->setTextAlignment(ColVersion, Qt::AlignCenter);
        Item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
        Item->setTextAlignment(ColProgress, Qt::AlignCenter);
        Item->setData(0, RoleRun, StrToIntDef(Fields.value(3), 1));
        Item->setData(0, RoleDestination, Destination);
        Item->setData(0, RoleHash, Fields.value(5).toLower());
        Info.TotalSize += uint32_t(StrToIntDef(Fields[2], 0));
    }
    if (lvFrameList->topLevelItemCount() == 0) {
        if (AnyPath)
            SetStatus(NoModules, false);
        else
            ShowStopBox(ReadFailedRetry);
        return End();
    }

    // The downloads, on the worker.
    SetStatus(QStringLiteral("下载进度："), true);
    FProgressOn = true;
    struct TJob {
        QString Url, File, Hash, Path;
        uint32_t Size;
    };
    QList<TJob> Jobs;
    for (int I = 0; I < lvFrameList->topLevelItemCount(); ++I) {
        const QTreeWidgetItem *Item = lvFrameList->topLevelItem(I);
        Jobs << TJob{Info.DownUrl + Item->text(ColPath), WorkFolder + Item->text(ColPath),
                     Item->data(0, RoleHash).toString(), Item->text(ColPath), uint32_t(Item->text(ColSize).toUInt())};
    }
    auto Failed = std::make_shared<QString>();
    RunOnWorker(
        [this, Jobs, Failed] {
            for (int I = 0; I < Jobs.size(); ++I) {
                const TJob &Job = Jobs[I];
                // Queued like the progress reports, so they arrive in order.
                QMetaObject::invokeMethod(this, [this, I] { Info.CurrentIndex = I; }, Qt::QueuedConnection);
                QDir().mkpath(QFileInfo(Job.File).absolutePath());
                if (FStopped.load())
                    return false;
                if (!FHooks.Download(Job.Url, Job.File, QString()) ||
                    FileSha256(Job.File) != Job.Hash.toLatin1()) {
                    *Failed = Job.Path;
                    return false;
                }
                QMetaObject::invokeMethod(this, [this, Job] { Info.Downloaded += Job.Size; }, Qt::QueuedConnection);
            }
            return true;
        },
        [this, Failed](bool Complete) {
            if (!Complete && !FStopped.load())
                SetStatus(QStringLiteral("下载") + *Failed +
                              QStringLiteral("时出现错误，请以后再试或直接“下载安装程序”安装！"),
                          false);
            ModulesDownloaded(Complete);
        });
}

void TfmUpdate::ModulesDownloaded(bool Complete)
{
    FProgressOn = false;
    if (!Complete)
        return FinishModuleUpdate(false, false);
    if (FStopped.load()) {
        SetStatus(QStringLiteral("已取消更新..."), false);
        return FinishModuleUpdate(false, false);
    }
    SetStatus(QStringLiteral("下载完成，正在拷贝更新文件..."), false);
    const QString OwnFile = (FProgramFolder + OwnFileName).toLower();
    for (int I = 0; I < lvFrameList->topLevelItemCount(); ++I) {
        const QTreeWidgetItem *Item = lvFrameList->topLevelItem(I);
        if (Item->data(0, RoleDestination).toInt() == 4)
            continue;
        const QString Target = FProgramFolder + Item->text(ColPath);
        const QByteArray Hash = Item->data(0, RoleHash).toString().toLatin1();
        if (Target.toLower() == OwnFile) {
            Info.SelfUpdated = true;
            FOwnNewHash = Hash;
            continue;
        }
        QDir().mkpath(QFileInfo(Target).absolutePath());
        const QString Source = WorkFolder + Item->text(ColPath);
        // Only the listed bytes land, checked in the copy itself.
        if (!PutVerifiedCopy(Source, Target, Hash,
                             QFile::permissions(Source) | QFile::ReadOwner | QFile::WriteOwner)) {
            ShowStopBox(QStringLiteral("安装错误无法拷贝更新程序，请确保退出 Ovix 后重新更新！"));
            return FinishModuleUpdate(false, false);
        }
    }
    SetStatus(QStringLiteral("已经完成下载，正在安装..."), false);
    bool Ran = false;
    for (int I = 0; I < lvFrameList->topLevelItemCount(); ++I) {
        const QTreeWidgetItem *Item = lvFrameList->topLevelItem(I);
        if (Item->data(0, RoleRun).toInt() != 1)
            continue;
        const bool InWork = Item->data(0, RoleDestination).toInt() == 4;
        const QString File = (InWork ? WorkFolder : FProgramFolder) + Item->text(ColPath);
        // Never this program's old copy (its new one is put in place after it
        // ends); the others only while their bytes are the listed ones.
        if (File.toLower() == OwnFile)
            continue;
        if (OpenVerified({File, Item->data(0, RoleHash).toString().toLatin1()},
                         [this](const QString &Path) { FHooks.Open(Path); }))
            Ran = true;
    }
    if (!Ran)
        SetStatus(QStringLiteral("升级完成"), false);
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (Reg.OpenKey(QStringLiteral("Software\\Varnel\\Ovix"), true))
        Reg.WriteString(QStringLiteral("Version"), NewestVersion);
    FinishModuleUpdate(true, Ran);
}

void TfmUpdate::FinishModuleUpdate(bool Reached, bool Ran)
{
    FProgressOn = false;
    if (!Reached)
        Info.SelfUpdated = false;
    btnUpdate->setEnabled(true);
    BtnStop->setEnabled(false);
    if (Ran)
        close();
}

TVerifiedFile TfmUpdate::OwnNewCopy() const
{
    return Info.SelfUpdated ? TVerifiedFile{WorkFolder + OwnFileName, FOwnNewHash} : TVerifiedFile();
}

void TfmUpdate::DownloadProgress(int64_t Done, int64_t Total)
{
    if (Total <= 0 || Info.Mode == 2)
        return;
    const double Percent = double(Done) * 100.0 / double(Total);
    if (Info.Mode == 1) {
        ProgressNew1->setValue(int(std::lround(Percent)));
        Label5->setText(QStringLiteral("下载：%1%").arg(Percent, 0, 'f', 2));
        return;
    }
    if (QTreeWidgetItem *Item = lvFrameList->topLevelItem(Info.CurrentIndex))
        Item->setText(ColProgress, QStringLiteral("%1%").arg(std::lround(Percent)));
    if (Info.TotalSize > 0)
        PB_Cur->setValue(int(std::lround(double(int64_t(Info.Downloaded) + Done) * 100.0 / Info.TotalSize)));
}

void TfmUpdate::BtnDownAndSetupClick()
{
    if (FBusy)
        return;
    QTreeWidgetItem *Row = lvDownUrl->currentItem();
    if (!Row) {
        ShowStopBox(QStringLiteral("请选择下载地址！"));
        return;
    }
    const QString Address = Row->data(0, RoleAddress).toString();
    const QString File = WorkFolder + Address.mid(Address.lastIndexOf(QLatin1Char('/')) + 1);
    const QString Hash = Row->data(0, RoleHash).toString().toLower();
    const QString RunEntry = Row->data(0, RoleRunEntry).toString();
    FProgressOn = true;
    FStopped = false;
    BtnDownAndSetup->setEnabled(false);
    BtnStop->setEnabled(true);
    BtnStop2->setEnabled(true);
    QDir().mkpath(WorkFolder);
    const QString Referer = FReferer;
    RunOnWorker([this, Address, File, Referer] { return FHooks.Download(Address, File, Referer); },
                [this, File, Hash, RunEntry](bool Ok) { InstallerDownloaded(Ok, File, Hash, RunEntry); });
}

void TfmUpdate::InstallerDownloaded(bool Ok, const QString &File, const QString &Hash, const QString &RunEntry)
{
    // The transfer is over before any box says how it went.
    FProgressOn = false;
    BtnDownAndSetup->setEnabled(true);
    BtnStop->setEnabled(false);
    BtnStop2->setEnabled(false);
    if (!Ok && !FStopped.load())
        DownloadFailed(QStringLiteral("下载失败，请尝试其它下载地址！"));
    else if (Ok && QFile::exists(File)) {
        // Only the file the signed list names runs.
        if (!IsSha256Text(Hash) || FileSha256(File) != Hash.toLatin1())
            DownloadFailed(QStringLiteral("下载的文件有错，请尝试其它下载地址！"));
        else
            RunInstaller(File, RunEntry);
    }
}

void TfmUpdate::RunInstaller(const QString &File, const QString &RunEntry)
{
    const QString Ext = QFileInfo(File).suffix().toLower();
    if (IsWindowsInstaller(File))
        return KeepDownload(File, true);
    if (Ext != QLatin1String("zip") && Ext != QLatin1String("rar"))
        return KeepDownload(File, false);
    // The entry to run is the one the list names, never a guess.
    QStringList Names;
    const int Count = ExtractArchive(File, WorkFolder, {}, {}, [](const TArchiveItem &) { return true; }, &Names);
    const bool Named = !RunEntry.isEmpty() && IsConfinedPath(RunEntry) && Names.contains(RunEntry) &&
                       IsWindowsInstaller(RunEntry);
    if (Count < 1 || !Named) {
        const QString Missing = ArchiveLibraryMissing();
        DownloadFailed(!Missing.isEmpty() ? Missing : QStringLiteral("下载的文件有错，请尝试其它下载地址！"));
        return;
    }
    KeepDownload(WorkFolder + RunEntry, true);
}

void TfmUpdate::DownloadFailed(const QString &Text)
{
    // Nothing was taken: the bar does not stand at a finished download.
    Label5->setText(QStringLiteral("下载进度："));
    ProgressNew1->setValue(0);
    ShowStopBox(Text);
}

void TfmUpdate::KeepDownload(const QString &File, bool Installer)
{
    // The work folder is emptied at the next start: the download goes where
    // the user keeps downloads, and the window stays for another address.
    const QString Kept = KeepFile(File, KeepFolder);
    const QString Where = Kept.isEmpty()
                              ? QStringLiteral("无法保存到“%1”，文件暂存在：\r\n%2\r\n（下次打开升级窗口时会被删除）")
                                    .arg(QDir::toNativeSeparators(KeepFolder), QDir::toNativeSeparators(File))
                              : QStringLiteral("文件已保存到：\r\n%1").arg(QDir::toNativeSeparators(Kept));
    Label5->setText(QStringLiteral("下载进度："));
    ProgressNew1->setValue(0);
    const QString Name = QFileInfo(File).fileName();
    ShowStopBox((Installer ? QStringLiteral("下载的“%1”是 Windows 安装程序，无法在本系统上运行，请在 Windows 上运行它。\r\n%2")
                           : QStringLiteral("下载的“%1”不是安装程序，没有运行，请手动安装。\r\n%2"))
                    .arg(Name, Where));
}

void TfmUpdate::BtnDown3Click()
{
    const int Site = lbDownSite3->currentRow() + 1;
    if (Site < 1) {
        ShowStopBox(QStringLiteral("请选择下载站点！"));
        return;
    }
    const QString Url = SiteValue(Site, QStringLiteral("Url"));
    if (Url.isEmpty()) {
        ShowStopBox(QStringLiteral("该下载站没有下载页面，请选择其它下载站点！"));
        return;
    }
    // The window goes at once; the program ends when the browser has the page
    // (or after a while, with a browser that keeps its opener waiting), and
    // the window comes back with the address when no browser took it.
    hide();
    QPointer<TfmUpdate> Self(this);
    QTimer::singleShot(15000, this, [Self] {
        if (Self && !Self->isVisible())
            Self->close();
    });
    OpenPage(Url, [Self] {
        if (Self)
            Self->close();
    });
}

void TfmUpdate::BtnDownSetupClick()
{
    OpenPage(FSettings.Host + QStringLiteral("/Ovix/download.htm"), {});
}

void TfmUpdate::OpenPage(const QString &Url, std::function<void()> Opened)
{
    auto Told = std::make_shared<bool>(false);
    QPointer<TfmUpdate> Self(this);
    auto Outcome = [Self, Url, Told, Opened](const QString &Failure) {
        if (*Told)
            return;
        *Told = true;
        if (!Self)
            return;
        if (Failure.isEmpty()) {
            if (Opened)
                Opened();
            return;
        }
        Self->show();
        ShowInfoBox(QStringLiteral("无法打开网页浏览器，请手动访问下载页面：\r\n%1").arg(Url));
    };
    if (!FHooks.OpenUrl(Url, Outcome))
        Outcome(QStringLiteral("not opened"));
}

void TfmUpdate::BtnStopClick()
{
    FNet->CloseConnection(true);
    FStopped = true;
    // 取消 of the start's read: nothing to show, the window goes.
    if (FChecking) {
        BtnStop->setEnabled(false);
        close();
        return;
    }
    btnUpdate->setEnabled(true);
    BtnStop->setEnabled(false);
    BtnStop2->setEnabled(false);
    Label5->setText(QStringLiteral("下载进度："));
    ProgressNew1->setValue(0);
}

void TfmUpdate::BtnExitClick()
{
    if (BtnStop->isEnabled())
        BtnStopClick();
    close();
}

void TfmUpdate::closeEvent(QCloseEvent *Event)
{
    TForm::closeEvent(Event);
    if (Event->isAccepted() && OnClosed)
        OnClosed();
}
