#include "tests/online/OnlineFixture.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QUrlQuery>
#include <zlib.h>

QString QueryValue(const QByteArray &Path, const QString &Key)
{
    const int Mark = Path.indexOf('?');
    if (Mark < 0)
        return QString();
    for (const QByteArray &Item : Path.mid(Mark + 1).split('&')) {
        const int Eq = Item.indexOf('=');
        if (Eq > 0 && QString::fromLatin1(Item.left(Eq)).compare(Key, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(Item.mid(Eq + 1)));
    }
    return QString();
}

namespace {

void Put16(QByteArray &Out, uint32_t V)
{
    Out.append(char(V & 0xff)).append(char((V >> 8) & 0xff));
}

void Put32(QByteArray &Out, uint32_t V)
{
    Put16(Out, V & 0xffff);
    Put16(Out, V >> 16);
}

// The traditional zip cipher.
struct TZipCipher {
    uint32_t K0 = 0x12345678, K1 = 0x23456789, K2 = 0x34567890;
    const z_crc_t *Table = get_crc_table();
    uint32_t Crc(uint32_t C, uint8_t B) const { return Table[(C ^ B) & 0xff] ^ (C >> 8); }
    void Update(uint8_t P)
    {
        K0 = Crc(K0, P);
        K1 = (K1 + (K0 & 0xff)) * 134775813u + 1;
        K2 = Crc(K2, uint8_t(K1 >> 24));
    }
    uint8_t Encrypt(uint8_t P)
    {
        const uint16_t T = uint16_t(K2 | 2);
        const uint8_t C = P ^ uint8_t((uint32_t(T) * uint32_t(T ^ 1)) >> 8);
        Update(P);
        return C;
    }
};

} // namespace

QByteArray MakeZip(const QList<std::pair<QByteArray, QByteArray>> &Entries, const QByteArray &Password)
{
    QByteArray Out, Central;
    int Count = 0;
    for (const auto &[Name, Data] : Entries) {
        const uint32_t Crc = crc32(0, reinterpret_cast<const Bytef *>(Data.constData()), uInt(Data.size()));
        QByteArray Stored = Data;
        if (!Password.isEmpty()) {
            TZipCipher Cipher;
            for (char C : Password)
                Cipher.Update(uint8_t(C));
            QByteArray Header(12, '\x5a');
            Header[11] = char(Crc >> 24);
            QByteArray Sealed;
            for (char C : Header + Data)
                Sealed.append(char(Cipher.Encrypt(uint8_t(C))));
            Stored = Sealed;
        }
        const uint32_t Offset = uint32_t(Out.size());
        const uint16_t Flags = Password.isEmpty() ? 0 : 1;
        Put32(Out, 0x04034b50);
        Put16(Out, 20);
        Put16(Out, Flags);
        Put16(Out, 0);      // stored
        Put16(Out, 0);      // time
        Put16(Out, 0x5921); // 2024-9-1
        Put32(Out, Crc);
        Put32(Out, uint32_t(Stored.size()));
        Put32(Out, uint32_t(Data.size()));
        Put16(Out, uint32_t(Name.size()));
        Put16(Out, 0);
        Out += Name + Stored;

        Put32(Central, 0x02014b50);
        Put16(Central, 20);
        Put16(Central, 20);
        Put16(Central, Flags);
        Put16(Central, 0);
        Put16(Central, 0);
        Put16(Central, 0x5921);
        Put32(Central, Crc);
        Put32(Central, uint32_t(Stored.size()));
        Put32(Central, uint32_t(Data.size()));
        Put16(Central, uint32_t(Name.size()));
        Put16(Central, 0);
        Put16(Central, 0);
        Put16(Central, 0);
        Put16(Central, 0);
        Put32(Central, 0);
        Put32(Central, Offset);
        Central += Name;
        ++Count;
    }
    const uint32_t CentralAt = uint32_t(Out.size());
    Out += Central;
    Put32(Out, 0x06054b50);
    Put16(Out, 0);
    Put16(Out, 0);
    Put16(Out, uint32_t(Count));
    Put16(Out, uint32_t(Count));
    Put32(Out, uint32_t(Central.size()));
    Put32(Out, CentralAt);
    Put16(Out, 0);
    return Out;
}

void TTestWorkerHost::RunOnMain(std::function<void()> Call)
{
    if (!Posting)
        Call();
    else if (QCoreApplication *App = QCoreApplication::instance())
        QMetaObject::invokeMethod(App, std::move(Call), Qt::QueuedConnection);
}

void OnlineTest::SetUp()
{
    ASSERT_TRUE(Dir.isValid());
    QDir().mkpath(Path("prog"));
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Path("prog/")));
    SetFolderText(FolderData.WebAlbumCacheFolder, WideToAnsiPath(Path("cache")));
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Path("work")));
    SetFolderText(FolderData.SearchCacheFolder, WideToAnsiPath(Path("search/")));
    QDir().mkpath(Path("search"));
    // A configured local service: its address and the keys shared with it.
    TOnlineSettings Settings;
    Settings.PassKey = 3517;
    Settings.PackageKey = 4729;
    SetOnlineSettings(Settings);
    SetAlbumBase(Server.Url(QString()));
    SetVersionSuffix(QStringLiteral("1.0.0.1"));
    AttachPortalWorkerHost(WorkerHost);
    for (TCommandQueue *Queue : {&AlbumInfoQueue, &UploadQueue, &PluginQueue})
        InitCommandQueue(nullptr, *Queue);
    UpdateUserInfo([](TUserInfo &User) {
        User = TUserInfo();
        User.UserID = 9;
        User.Pass = QStringLiteral("101202");
    });
    auto Dispatch = [this](const TLocalHttpRequest &R, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        const QByteArray Base = R.Path.split('?').value(0);
        const QString Name = Base == "/OvixFunc" ? QueryValue(R.Path, QStringLiteral("t")) : QString::fromLatin1(Base);
        std::function<QByteArray(const TLocalHttpRequest &)> Answer;
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FSeen << R.Path;
            auto Found = FCommands.find(Name);
            if (Found != FCommands.end())
                Answer = Found->second;
        }
        // The service speaks the ANSI code page.
        if (Answer)
            Send(TLocalHttpServer::Answer(200, "text/plain",
                                          QByteArray::fromStdString(WideToAnsi(QString::fromUtf8(Answer(R))))));
        // Unknown: the connection closes without an answer.
    };
    for (const char *Route : {"/OvixFunc", "/OvixFunc/uploadPic.asp", "/login.asp", "/OvixFunc/addalbum.asp"})
        Server.Route(Route, Dispatch);
}

void OnlineTest::TearDown()
{
    // The main window's pages start the portal's workers.
    StopPortalWorkers();
    for (TCommandQueue *Queue : {&AlbumInfoQueue, &UploadQueue, &PluginQueue}) {
        std::lock_guard<std::mutex> Guard(Queue->Lock);
        Queue->Commands.reset();
        Queue->Semaphore.reset();
        Queue->Done.clear();
    }
    UpdateUserInfo([](TUserInfo &User) { User = TUserInfo(); });
    DetachPortalWorkerHost(WorkerHost);
    SetAlbumBase(QString());
    for (char *Field : {FolderData.ProgramFolder, FolderData.WebAlbumCacheFolder, FolderData.WorkFolder,
                         FolderData.SearchCacheFolder})
        Field[0] = 0;
}

void OnlineTest::Command(const QString &Name, std::function<QByteArray(const TLocalHttpRequest &)> Answer)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FCommands[Name] = std::move(Answer);
}

void OnlineTest::File(const QByteArray &Path, const QByteArray &Data)
{
    Server.Reply(Path, 200, "application/octet-stream", Data);
}

QList<QByteArray> OnlineTest::Requests(const QString &Name) const
{
    std::lock_guard<std::mutex> Guard(FLock);
    QList<QByteArray> Found;
    for (const QByteArray &Line : FSeen) {
        const QByteArray Base = Line.split('?').value(0);
        const QString Seen = Base == "/OvixFunc" ? QueryValue(Line, QStringLiteral("t")) : QString::fromLatin1(Base);
        if (Seen == Name)
            Found << Line;
    }
    return Found;
}

QStringList OnlineTest::TakeNotices()
{
    QStringList Taken = Notices;
    Notices.clear();
    return Taken;
}
