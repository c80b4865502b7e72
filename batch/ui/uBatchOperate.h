#pragma once
// The batch window "批量处理": a folder tree and the folder's pictures with
// check boxes feed a to-do list; a task button opens its action window and
// runs the resulting action list over the to-do list, with progress and a
// closing report of failed and skipped pictures. One run per window: it
// closes when the run ends. Settings in "Ovix2.ini" [Batch].
//
// The runner works on a thread of its own; its progress, its overwrite
// questions and its end come back to the window's thread as queued calls.
#include "batch/uBatchAction.h"
#include "batch/uBatchInfo.h"
#include "batch/uBatchRunner.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Graphics.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;
class QToolButton;
class TVirtualExplorerListviewEx;
class TVirtualExplorerTree;
class TmhQuickIni;
struct TExplorerNode;

class TfmBatchOperate : public TForm {
    Q_OBJECT
public:
    explicit TfmBatchOperate(QWidget *Parent = nullptr);
    ~TfmBatchOperate() override;

    TVirtualExplorerTree *VET = nullptr;
    TVirtualExplorerListviewEx *MyFileLB = nullptr;
    TVirtualExplorerListviewEx *ListSelFile = nullptr;
    QPushButton *BtnSelAll = nullptr, *BtnSelNo = nullptr, *BtnSelInvert = nullptr;
    QLabel *lblWaitSel = nullptr, *lblSelCount = nullptr, *Label2 = nullptr;
    QPushButton *BtnRemoveSel = nullptr, *SpeedButton5 = nullptr;
    QRadioButton *rbOriPath = nullptr, *rbFreePath = nullptr;
    QLineEdit *EditDesPath = nullptr;
    QPushButton *btnSelPath = nullptr;
    QWidget *PanelLeft = nullptr, *PanelRight = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *tBtnAdvance = nullptr, *tBtn5 = nullptr, *tBtn6 = nullptr, *tBtn2 = nullptr, *tBtnView = nullptr,
                *tBtn0 = nullptr, *tBtnRename = nullptr, *tBtn1 = nullptr, *tBtnWW = nullptr, *tBtn3 = nullptr,
                *tBtn4 = nullptr, *tBtnCancel = nullptr;
    QAction *Bevel = nullptr;  // the separator before the task buttons
    QMenu *PopView = nullptr, *PopProject = nullptr, *PopWW = nullptr;
    QAction *NView5 = nullptr, *NView0 = nullptr, *NView4 = nullptr;
    QAction *N5201 = nullptr, *N6401 = nullptr, *N7201 = nullptr;
    QWidget *PanelProgress = nullptr;
    QLabel *Label1 = nullptr, *lblCurrOperate = nullptr, *lblCurrFile = nullptr, *lblProgress = nullptr;
    QProgressBar *Progress = nullptr;
    QPushButton *BtnStop = nullptr;
    QTimer *Timer1 = nullptr;

    // State.
    QStringList ActionLines;
    QStringList ToDo;      // full paths in list order
    QStringList FileList;  // the caller's files; the to-do list once a run starts
    TBatchInfo Info;
    QWidget *View = nullptr;
    int ViewMode = 0;
    bool Running() const { return FRunner != nullptr; }
    TBatchReport LastReport;

    // The action text of a task tag (Sample: the first to-do file); empty
    // when cancelled. Tests replace it.
    std::function<QString(int Tag, const QString &Sample)> GetActionText;
    // The rename dialog; true when files were renamed. Tests replace it.
    std::function<bool(const QStringList &Files)> RenameFiles;
    // Messages of the window (missing pictures, the run's report).
    std::function<void(const QString &Text)> ShowMessage;
    // The overwrite question of a run.
    TExistPromptHandler AskExist;

    // Task 0 all tasks, 1 to 6 one task; false for any other task.
    bool ApplyTask(int Task);
    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    void OpenFolder(const QString &Folder);
    QString CurrentFolder() const;
    void AddToDo(const QStringList &Files);
    // The to-do list control from ToDo.
    void FillToDoView();
    void BuildSchemeMenu();

    void SetViewMode(int Mode);
    void tBtnViewClick();
    void BtnSelAllClick(int Tag);
    void SyncToDoList();
    void BtnRemoveSelClick();
    void SpeedButton5Click();
    void ListSelFileDblClick();
    void rbPathClick();
    void btnSelPathClick();
    void StartAction(int Tag, const QString &SchemeEntry = QString());
    // Shows the ticked steps of a menu scheme, read once into Rows, and asks before they run.
    bool ConfirmScheme(const QString &SchemeEntry, QList<TBatchSchemeRow> &Rows);
    void tBtnAdvanceClick();
    void tBtnRenameClick();
    void BtnStopClick();
    // Runs the action lines over the to-do list.
    void StartRun();

signals:
    // A run ended (its report is LastReport).
    void RunFinished();

protected:
    void FormCloseQuery(bool &CanClose) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void MyFileLBInitNode(TExplorerNode *Node);
    void MyFileLBSelectionChanged();
    void ShowToDoCount();
    void ShowWaitCount();
    void RunDone(const TBatchReport &Report);
    void SetPicking(bool Picking);
    std::unique_ptr<TBatchRunner> FRunner;
    std::thread FThread;
    QStringList FSelectedBefore;
    bool FActivated = false;
};

// Opens the batch window modally on LastFolder with Files in the to-do list;
// Task 0 offers every task, 1 to 6 one (any other: nothing opens). View is
// the view window it was opened from (shown again at the end), or null.
// LastFolder becomes the tree's folder at the end. True when a run took place.
bool ShowBatchOperateDialog(QWidget *View, TColor BackColor, QString &LastFolder, int Task, QStringList &Files);
