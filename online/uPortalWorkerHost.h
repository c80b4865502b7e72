#pragma once
// What the portal's workers (album information, uploads, plug-ins) need of the
// program's windows. The main window implements it and hands itself over when
// it is made (AttachPortalWorkerHost), and takes itself back when it goes;
// tests hand over a fake.
#include <QString>
#include <QStringList>
#include <functional>

class TPortalWorkerHost {
public:
    // Runs Call on the main thread, later. Any thread calls it; the rest are
    // called on the main thread only.
    virtual void RunOnMain(std::function<void()> Call) = 0;
    // A notice to the user.
    virtual void Notice(const QString &Text) = 0;
    // The view window is open.
    virtual bool ViewWindowExists() const = 0;
    // Posts a view action (10 open hidden, 11 reload, 1000 close, an operation
    // number, +200/+300 batch codes).
    virtual void PostViewWindowAction(int Action) = 0;
    virtual void SetEffectMenuHint(const QString &Hint) = 0;
    // Rebuilds the "我的网店相册" menus of the view and album windows from the
    // album lines.
    virtual void RebuildWebAlbumMenus(const QStringList &Albums) = 0;
    // The address of the album window's current tab; empty when it is closed.
    virtual QString AlbumWindowAddress() const = 0;
    // Reloads the album window's current tab.
    virtual void RefreshAlbumPage() = 0;
    // The upload wizard reloads its album list when it is open.
    virtual void RefreshUploadWizard() = 0;

protected:
    ~TPortalWorkerHost() = default;
};
