#pragma once
// The quick viewer's message and update thread: one exchange with the message
// service per viewer start. It hands a waiting notice to OvixMan, asks about a
// newer version (or starts OvixMan's silent update) and ends.
#include <QString>
#include <QStringList>
#include <functional>

namespace QView {

class TThrMsg {
public:
    // ProgramFolder with a trailing '/'; ServiceAddress is the message
    // service's host with "/new"; NoticeAddress the notice page.
    TThrMsg(const QString &ProgramFolder, const QString &ServiceAddress, const QString &NoticeAddress,
            const QString &UpdatePromptVer);

    // The whole exchange on the calling thread.
    void Execute();
    // Execute on a thread of its own that frees itself.
    static void Start(TThrMsg *Thread);

    // One GET, the reply trimmed, empty on any failure.
    std::function<QString(const QString &Url)> FetchMessageText;
    // The question, asked on the main thread; true for OK.
    std::function<bool(const QString &Text)> Confirm;
    // OvixMan with an argument list; the silent update with its login.
    std::function<bool(const QStringList &Arguments)> StartMan;
    std::function<bool(const QString &Version, const QString &User, const QString &Password)> StartSilent;
    // The installed suite's version ("Ovix" in the program folder) and the viewer's short one.
    std::function<QString()> InstalledVersion;
    std::function<QString()> ShortVersion;

    void FetchNotice();

private:
    QString FProgramFolder, FServiceAddress, FNoticeAddress, FUpdatePromptVer;
};

// The viewer's start: the thread when the message service is configured
// ("Ovix.ini" [WebAlbum] "MessageAddress"); nothing otherwise.
void StartMessageThread(const QString &ProgramFolder, const QString &UpdatePromptVer);

} // namespace QView
