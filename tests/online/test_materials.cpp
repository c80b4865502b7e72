// Material downloads from the store into the program's cache, the wait note
// and the picture hand-over to the clipboard.
#include "tests/online/OnlineFixture.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uMaterialDownload.h"
#include "online/uCopyToQQ.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// The running program carries the suite's version (3.9.0.0).
OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

namespace {

const QString Published = QStringLiteral("2024-09-01%2010:20:30");
const QDateTime PublishedAt = QDateTime::fromString(QStringLiteral("2024-09-01 10:20:30"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));

QByteArray ReadAll(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

class MaterialTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        TOnlineSettings Settings = OnlineSettings();
        Settings.PluginAddress = Server.Url(QString()) + QLatin1Char('/');
        Settings.MessageAddress = Server.Url(QString());
        SetOnlineSettings(Settings);
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        OnlineTest::TearDown();
    }
    // Item 45 of class 2000123 with the extension.
    bool Fetch(const QString &Ext, QString &Local, const QString &MinVersion = QStringLiteral("1.0"))
    {
        return DownloadOnlineMaterial(QStringLiteral("相框"), 2000123, 45, Local, 0, 0, MinVersion, Published, Ext);
    }
    QString CacheFolder() const { return Path(QStringLiteral("prog/PluginOnline/2/2000123")); }
    QStringList Messages;
};

TEST_F(MaterialTest, DownloadsIntoTheCacheAndReusesAFreshCopy)
{
    File("/PluginOnline/2/2000123/45.png", "picture bytes");
    QString Local;
    // An item without a minimum version suits the suite's programs.
    ASSERT_TRUE(Fetch(QStringLiteral(".png"), Local, QString())) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Local, CacheFolder() + QStringLiteral("/45.png"));
    EXPECT_EQ(ReadAll(Local), "picture bytes");
    EXPECT_EQ(QFileInfo(Local).lastModified(), PublishedAt);
    EXPECT_TRUE(Messages.isEmpty());

    // Within 60 seconds of the publish time: used as it is.
    const int Served = Server.RequestCount();
    {
        QFile F(Local);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        F.setFileTime(PublishedAt.addSecs(50), QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(Fetch(QStringLiteral(".png"), Local));
    EXPECT_EQ(Server.RequestCount(), Served);

    // Older than that: fetched again.
    {
        QFile F(Local);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        F.setFileTime(PublishedAt.addSecs(-120), QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(Fetch(QStringLiteral(".png"), Local));
    EXPECT_EQ(Server.RequestCount(), Served + 1);
    EXPECT_EQ(QFileInfo(Local).lastModified(), PublishedAt);
}

TEST_F(MaterialTest, ZipPackageIsUnpackedWithoutItsHostileEntries)
{
    File("/PluginOnline/2/2000123/45.ZIP",
         MakeZip({{"../../escape.txt", "out"},
                  {"/tmp/absolute-h81b.txt", "abs"},
                  {"sub/inner.txt", "inner"},
                  {"frame.ovpet", "package"}}));
    QString Local;
    ASSERT_TRUE(Fetch(QStringLiteral(".ZIP"), Local)) << Messages.join(QLatin1Char('|')).toStdString();
    // The first top-level file of the package.
    EXPECT_EQ(Local, CacheFolder() + QStringLiteral("/frame.ovpet"));
    EXPECT_EQ(ReadAll(Local), "package");
    EXPECT_TRUE(QFile::exists(CacheFolder() + QStringLiteral("/sub/inner.txt")));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("prog/PluginOnline/escape.txt"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolute-h81b.txt")));

    // A package of nothing but escaping entries is refused.
    Server.Reply("/PluginOnline/2/2000123/45.zip", 200, "application/zip", MakeZip({{"../evil.txt", "x"}}));
    QDir(CacheFolder()).removeRecursively();
    EXPECT_FALSE(Fetch(QStringLiteral(".zip"), Local));
    EXPECT_TRUE(Local.isEmpty());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("插件错误，请联系Ovix客服人员！")});
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("prog/PluginOnline/2/evil.txt"))));
}

TEST_F(MaterialTest, RefusalsAndFailuresEndWithTheirMessage)
{
    File("/PluginOnline/2/2000123/45.png", "picture bytes");
    struct TCase {
        const char *Ext, *MinVersion, *Message;
    } Cases[] = {
        // Versions compare field by field: 3.9.0.0 is older than 3.9.0.10 and 3.10.
        {".png", "3.9.0.10", "该插件需要安装3.9.0.10以上版本，请升级Ovix后再使用！"},
        {".png", "3.10", "该插件需要安装3.10以上版本，请升级Ovix后再使用！"},
        {".jpg", "1.0", "插件下载失败，请以后重试！"},          // not on the service
        {"/../../../x.png", "1.0", "插件下载失败，请以后重试！"}, // not a plain extension
    };
    for (const TCase &C : Cases) {
        Messages.clear();
        QString Local = QStringLiteral("stale");
        EXPECT_FALSE(Fetch(QString::fromUtf8(C.Ext), Local, QString::fromUtf8(C.MinVersion))) << C.Ext;
        EXPECT_TRUE(Local.isEmpty());
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(C.Message)}) << C.Ext << " " << C.MinVersion;
    }
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.png"))));
}

TEST_F(MaterialTest, CancelledDownloadGivesFalseWithoutAMessage)
{
    // The service announces a large file and then stalls.
    Server.Route("/PluginOnline/2/2000123/45.png",
                 [](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &WaitClose) {
                     Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(10000, 'x'));
                     WaitClose();
                 });
    std::function<void()> Cancel;
    // Closing the window while it downloads acts as "取消".
    Cancel = [&Cancel] {
        auto *Form = qobject_cast<TfmUpdownInfo *>(QApplication::activeModalWidget());
        // Once the first 1 % has arrived.
        if (!Form || Form->lblInfo->text() != QStringLiteral("正在下载相框插件，当前进度 1％")) {
            QTimer::singleShot(10, Cancel);
            return;
        }
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("处理进度"));
        Form->close();
    };
    QTimer::singleShot(0, Cancel);
    QString Local;
    EXPECT_FALSE(Fetch(QStringLiteral(".png"), Local));
    EXPECT_TRUE(Local.isEmpty());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(MaterialTest, ServiceIsOnlineOnlyWhenItAnswersOne)
{
    for (const auto &[Reply, Online] : {std::pair<QByteArray, bool>{" 1\r\n", true}, {"0", false}, {"11", false}}) {
        Server.Reply("/new/Online.htm", 200, "text/plain", Reply);
        EXPECT_EQ(IsServiceOnline(), Online) << Reply.constData();
    }
    TOnlineSettings Settings = OnlineSettings();
    Settings.MessageAddress.clear();
    SetOnlineSettings(Settings);
    EXPECT_FALSE(IsServiceOnline());
}

TEST(WaitNote, ShownOnceWithoutItsButtonAndClosed)
{
    ShowSharedWaitNote(QStringLiteral("正在准备工作图层，请稍候..."), 400, 300);
    TfmUpdownInfo *Note = SharedWaitNote();
    ASSERT_NE(Note, nullptr);
    EXPECT_TRUE(Note->isVisible());
    EXPECT_FALSE(Note->BtnCancel->isVisible());
    EXPECT_EQ(Note->lblInfo->text(), QStringLiteral("正在准备工作图层，请稍候..."));
    EXPECT_EQ(Note->frameGeometry().center().x() / 10, 40);
    // A second note while one is shown changes nothing.
    ShowSharedWaitNote(QStringLiteral("别的"), 0, 0);
    EXPECT_EQ(SharedWaitNote(), Note);
    EXPECT_EQ(Note->lblInfo->text(), QStringLiteral("正在准备工作图层，请稍候..."));
    CloseSharedWaitNote();
    EXPECT_EQ(SharedWaitNote(), nullptr);
    CloseSharedWaitNote(); // none shown: nothing
}

class CopyToQQTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        QDir().mkpath(Path(QStringLiteral("work")));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        });
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        OnlineTest::TearDown();
    }
    QStringList Messages;
};

TEST_F(CopyToQQTest, LargeBitmapIsFittedSavedAndPutOnTheClipboard)
{
    const QSize Screen = QGuiApplication::primaryScreen()->size();
    TBitmap Big;
    Big.SetSize(Screen.width() * 2, Screen.height());
    CopyPictureToQQ(Big);
    const QString Saved = Path(QStringLiteral("work/p2qq.jpg"));
    ASSERT_TRUE(QFile::exists(Saved));
    const QSize Size = QImageReader(Saved).size();
    EXPECT_EQ(Size.width(), Screen.width() - 200);
    EXPECT_LE(Size.height(), Screen.height() - 200);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！")});
    const QMimeData *Data = QApplication::clipboard()->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(qvariant_cast<QImage>(Data->imageData()).size(), Size);
    EXPECT_EQ(Data->urls().value(0).toLocalFile(), QFileInfo(Saved).absoluteFilePath());
}

TEST_F(CopyToQQTest, UnreadableFileIsNotHandedOver)
{
    QFile F(Path(QStringLiteral("work/broken.gif")));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("GIF89a not really");
    F.close();
    EXPECT_FALSE(CopyFileToQQ(F.fileName()));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("复制失败，请联系Ovix客服 ！")});
    const QMimeData *Data = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(!Data || !Data->hasImage());
}

} // namespace
