#pragma once
// A fake album service on 127.0.0.1 and the online state reset around each
// test. Workers run their commands on the test's thread (RunCommands), and
// calls for the main thread run at once, so nothing waits on time.
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "tests/common/LocalHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <mutex>

// The value of a query item of a request line ("/OvixFunc?t=x&ID=1").
QString QueryValue(const QByteArray &Path, const QString &Key);

// A stored zip of the entries (name, data); with a password the entries are
// encrypted the traditional way.
QByteArray MakeZip(const QList<std::pair<QByteArray, QByteArray>> &Entries, const QByteArray &Password = {});

// The workers' host of these tests: calls for the main thread run at once
// (through the application with Posting), and what reaches the windows is noted.
class TTestWorkerHost : public TPortalWorkerHost {
public:
    TTestWorkerHost(QStringList &Notices, QList<int> &ViewActions) : FNotices(Notices), FViewActions(ViewActions) {}
    void RunOnMain(std::function<void()> Call) override;
    void Notice(const QString &Text) override { FNotices << Text; }
    bool ViewWindowExists() const override { return true; }
    void PostViewWindowAction(int Action) override { FViewActions << Action; }
    void SetEffectMenuHint(const QString &Hint) override { EffectHints << Hint; }
    void RebuildWebAlbumMenus(const QStringList &Albums) override { Menus << Albums; }
    QString AlbumWindowAddress() const override { return AlbumAddress; }
    void RefreshAlbumPage() override { ++AlbumRefreshes; }
    void RefreshUploadWizard() override { ++WizardRefreshes; }

    bool Posting = false;
    QStringList EffectHints;
    QList<QStringList> Menus;
    QString AlbumAddress;
    int AlbumRefreshes = 0;
    int WizardRefreshes = 0;

private:
    QStringList &FNotices;
    QList<int> &FViewActions;
};

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "/OvixFunc?t=<Command>" answered by Answer (query line in, body out).
    void Command(const QString &Name, std::function<QByteArray(const TLocalHttpRequest &)> Answer);
    // A file for download at Path.
    void File(const QByteArray &Path, const QByteArray &Data);
    // Every request line the service received for the command t=Name.
    QList<QByteArray> Requests(const QString &Name) const;
    QStringList TakeNotices();
    QString Path(const QString &Name) const { return Dir.path() + QLatin1Char('/') + Name; }

    QTemporaryDir Dir;
    TLocalHttpServer Server;
    QStringList Notices;
    QList<int> ViewActions;
    TTestWorkerHost WorkerHost{Notices, ViewActions};

private:
    mutable std::mutex FLock;
    std::map<QString, std::function<QByteArray(const TLocalHttpRequest &)>> FCommands;
    QList<QByteArray> FSeen;
};
