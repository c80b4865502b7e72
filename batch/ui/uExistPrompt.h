#pragma once
// The batch run's question when a result file already exists: overwrite,
// skip or keep both, for this file or for all. Main thread only.
#include "platform/forms/TForm.h"

class QLabel;
class QPushButton;
class QWidget;

// The shared dialogs library has an overwrite prompt of the same name; this
// one lives in its own namespace.
namespace Batch {

class TfmExistPrompt : public TForm {
    Q_OBJECT
public:
    explicit TfmExistPrompt(QWidget *Parent = nullptr);

    QWidget *Panel1 = nullptr;  // the inner panel
    QLabel *lblDesFileCaption = nullptr;
    QLabel *lblTarget = nullptr;
    QLabel *lblSrcFileCaption = nullptr;
    QLabel *lblSource = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *btnOverWrite = nullptr;    // 0
    QPushButton *BtnOverWriteAll = nullptr; // 1
    QPushButton *BtnSkip = nullptr;         // 2
    QPushButton *BtnSkipAll = nullptr;      // 3
    QPushButton *BtnBackup = nullptr;       // 4
    QPushButton *BtnBackupAll = nullptr;    // 5
    QPushButton *BtnCancel = nullptr;       // 6, also Escape

    // Design size; 65 pixels lower without a source line.
    static constexpr int DesignWidth = 560;
    static constexpr int DesignHeight = 170;
    static constexpr int SourceLineHeight = 65;

    // Fills the names (shortened to the labels' width less 3 pixels), hides
    // the source line when Source is empty, and enables the "all" answers and
    // "略过" only with AllowAll.
    void Setup(const QString &Source, const QString &Target, bool AllowAll);
    // The pressed button's number; 6 when closed any other way.
    int Answer() const { return FAnswer; }
    // A button press: its number becomes the answer and the window closes.
    void ButtonClick(int Number);

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    int FAnswer = 6;
};

} // namespace Batch

// Shows the prompt modally; 0 to 6 (TExistAnswer).
int ShowBatchExistPrompt(const QString &SourceName, const QString &TargetName, bool AllowAll);
