#pragma once
// The plug-in worker: plug-ins picked on a portal page installed into the
// plug-in folders, and files downloaded into folders in batches that end
// with one report.
//
// A package is a zip file with a password. Nothing of a package is written
// unless every entry stays inside its destination; a code plug-in (effect
// library, classes 10 to 12) is installed only when the package reply's
// "sign" item is the base64 Ed25519 signature of the package file under the
// key of the settings.
#include "online/uPortalQueue.h"

// The folder of a plug-in class below the program folder ("" for a class
// outside the table); Sub: the reply's "sub" folder is added.
QString PluginClassFolder(int Class, bool &Sub);
// True for the effect libraries, which are code.
bool IsCodePluginClass(int Class);
// Every entry of the zip is a plain file or folder with a relative name
// without ".."; false too when the archive cannot be listed.
bool PackageEntriesSafe(const QString &ZipFile, const QByteArray &Password);

// Url into Dir under the address's tail, numbered "name1.ext", "name2.ext"
// ... when that exists. True when the file exists afterwards.
bool DownloadToFolder(TZyNet &Net, const QString &Url, const QString &Dir);

class TThrPlugins : public TPortalWorker {
public:
    TThrPlugins();
    ~TThrPlugins() override;
    // False when worth another try.
    bool InstallPlugin(const QString &ID, const QString &Url, int Prompt, int TryCount);

protected:
    void RunCommand(int Type, const TCommaFields &Fields) override;
};
