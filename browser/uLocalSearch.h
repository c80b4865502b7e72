#pragma once
// The file walk of the local picture search: one folder and one name mask per
// step, run on a worker thread; results come back as queued calls.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Name masks from a keyword text: blanks and "+" separate the keywords; each is
// wrapped in "*" unless it already starts (ends) with "*" or "?". A text that is
// only "*" or "?" gives no masks.
QStringList SearchKeywordMasks(const QString &Text);

// Wildcard match of a file name (UTF-8 bytes) against a mask ("*", "?" for one
// character), ASCII letters without case.
bool MatchFileMask(const char *Name, const char *Mask);

// What one step of the walk tests. Dates are milliseconds since the epoch (UTC).
struct TSearchStep {
    QString Folder;
    QString Mask = QStringLiteral("*");
    bool SubFolders = false;
    // Size bounds in bytes; a bound of 0 is no bound.
    qint64 SizeMin = 0, SizeMax = 0;
    // 0 no date test, 1 creation, 2 last write, 3 last access.
    int DateKind = 0;
    qint64 DateFrom = 0, DateTo = 0;
    // Text the file must contain (system code page bytes); empty: none.
    QByteArray Content;
};

// Walks Step.Folder (and its sub-folders when asked) without following symbolic
// links and calls Found (folder with a trailing "/", file name) for each file that
// passes, both as the bytes the disk holds: names that are not text are found too.
// Cancel is checked after every entry. False when cancelled.
bool RunSearchWalk(const TSearchStep &Step, const std::atomic<bool> &Cancel,
                   const std::function<void(const QByteArray &Folder, const QByteArray &Name)> &Found);

// True when the file (the path's bytes) holds the bytes (ASCII letters without case).
bool FileContainsText(const QByteArray &FileName, const QByteArray &Text);

// The search component: Start runs one step on a worker thread at the lowest
// priority; OnFound, then exactly one of OnFinished or OnCancel, arrive on the
// thread that owns the object. Cancel stops the walk within the folder in work.
class TLMDSearchFileGrep : public QObject {
public:
    explicit TLMDSearchFileGrep(QObject *Parent = nullptr);
    ~TLMDSearchFileGrep() override;

    void Start(const TSearchStep &Step);
    void Cancel();
    bool Running() const { return FThread != nullptr; }
    // Waits for the worker to end (its queued events are then dropped).
    void Wait();

    std::function<void(const QByteArray &Folder, const QByteArray &Name)> OnFound;
    std::function<void()> OnFinished, OnCancel;

private:
    void Done(int Run, bool Cancelled);
    QThread *FThread = nullptr;
    std::shared_ptr<std::atomic<bool>> FCancel;
    int FRun = 0;
};
