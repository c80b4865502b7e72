#pragma once
// The batch runner: applies an action list to a list of picture files. Each
// picture is loaded once, runs the actions in order in memory, and the last
// action saves it under a name chosen from the output settings (numbered, or
// as the overwrite prompt answers, when the file exists).
//
// Pictures are processed on worker threads, one picture per worker at a
// time. Output names are chosen strictly in list order on the thread that
// called Run (where the prompt and the progress handlers run), and names
// chosen earlier in the run count as taken, so a run on any number of
// threads writes the same files as a run on one. Results replace files only
// through a temporary file and a rename. A result never replaces its own
// source unless SaveToSelf is on and the answer allows it, and never another
// picture of the run.
//
// A picture keeps its alpha through every action when the type it is saved
// as at the end holds alpha (PNG, TGA, TIFF, icon). A picture of several
// frames is not written to a type that holds several (GIF, TIFF, icon), as
// the actions work on one frame; other types get its first frame, and the
// report says so.
//
// Stop may be set from any thread: no new picture is started, pictures in
// progress end after their current action and are not saved.
#include "batch/uBatchInfo.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// What became of one picture.
enum class TBatchOutcome {
    NotProcessed, // the run stopped before it
    Saved,
    Skipped,      // the prompt skipped it, or the actions had nothing to save
    Unreadable,   // the file did not load
    ActionFailed, // the last action failed (text, watermark, frame)
    SaveFailed,
    Refused,      // several frames, and the target's type would hold them
};

struct TBatchReport {
    int Total = 0;
    int Saved = 0;
    int Skipped = 0;
    int Unreadable = 0;
    int ActionFailed = 0;
    int SaveFailed = 0;
    int Refused = 0;
    int NotProcessed = 0;
    bool Stopped = false;      // by Stop or by the prompt's cancel
    QString Error;             // an action list that cannot run; nothing was done
    QList<TBatchOutcome> Outcomes; // per picture, in list order
    QStringList Outputs;       // per picture: the file written, "" when none
    QStringList Notes;         // "file: what went wrong"

    int Failed() const { return Unreadable + ActionFailed + SaveFailed + Refused; }
    // The closing summary for the user.
    QString Summary() const;
};

struct TBatchProgress {
    int Percent = 0;
    QString FileName;   // "当前正在处理：" and the file name
    QString Operation;  // "当前正在进行：" and the action
};

// The overwrite question: the source name ("" from the runner), the target
// name, whether the "all" answers are offered; a TExistAnswer.
using TExistPromptHandler = std::function<int(const QString &Source, const QString &Target, bool AllowAll)>;

class TBatchRunner {
public:
    TBatchRunner();
    ~TBatchRunner();
    TBatchRunner(const TBatchRunner &) = delete;
    TBatchRunner &operator=(const TBatchRunner &) = delete;

    // The action list as the windows hand it over (display texts allowed).
    void SetActionText(const QString &Text);
    QStringList Actions;  // action lines without display text
    QStringList Files;    // full paths, in list order
    TBatchInfo Info;
    int Threads = 0;      // 0: one per core

    // Called on Run's thread. Without a prompt an existing file gets a
    // numbered name.
    TExistPromptHandler OnExistPrompt;
    std::function<void(const TBatchProgress &)> OnProgress;

    std::atomic<bool> Stop{false};

    // Blocks until the run has ended. Clears Stop when it starts.
    TBatchReport Run();

    // The last prompt answer; "all" answers and cancel last for the runner's life.
    int PromptAnswer() const { return FPromptAnswer; }

    // "当前正在进行：..." of an action type.
    static QString OperationCaption(int Type);
    // Empty when every line can run; else what is wrong with the first bad one.
    static QString CheckActions(const QStringList &Actions);

private:
    struct TRun;
    int FPromptAnswer = eaNone;
};
