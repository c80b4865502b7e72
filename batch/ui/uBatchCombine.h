#pragma once
// The combined schemes window "批量组合处理": an ordered list of actions, of
// which the ticked ones run one after the other on every picture; schemes
// are saved to and loaded from the folder "Batch/" of the program folder,
// and the last list that ran is kept for next time. Main thread only.
#include "batch/uBatchAction.h"
#include "platform/forms/TForm.h"

#include <QList>
#include <functional>

class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfmBatchCombine : public TForm {
    Q_OBJECT
public:
    explicit TfmBatchCombine(QWidget *Parent = nullptr);

    QTabWidget *PageControl1 = nullptr;  // "常用", "数码后期", "色彩"
    QList<QToolButton *> ActionButtons;
    QToolButton *BtnCrop = nullptr;      // "自动裁剪"
    QMenu *PopCrop = nullptr;
    QTreeWidget *lvActList = nullptr;
    QListWidget *ListICB = nullptr;
    QPushButton *BtnDelete = nullptr, *BtnDeleteAll = nullptr, *BtnUp = nullptr, *BtnDown = nullptr,
                *BtnSave = nullptr, *btnOK = nullptr, *btnCancel = nullptr;

    QString SampleFile;
    bool Modified = false;

    // The action line of an action number (1 to 7, 31 to 38, 51 to 57) from
    // its action window; empty when cancelled. Tests replace it.
    std::function<QString(int Number)> GetActionLine;
    // The name for "保存方案"; false when cancelled. Tests replace it.
    std::function<bool(QString &Name)> AskSchemeName;

    static QString SchemeFolder();
    void FillSchemeList();

    // Rows.
    int RowCount() const;
    TBatchSchemeRow Row(int Index) const;
    QList<TBatchSchemeRow> Rows() const;
    void SetTicked(int Index, bool Ticked);
    int SelectedRow() const;
    void SelectRow(int Index);

    // An action button (its Tag).
    void ActionButtonClick(int Tag, const QString &Caption);
    // A ratio of the crop menu ("152:102").
    void CropItemClick(const QString &Ratio);
    void AddAction(const QString &Caption, const QString &Type, bool Ticked, const QString &Line);
    // Moves the row; Target: -1 a new row, -2 up, -3 down. The new place, or -1 when it stayed.
    int MoveAction(int Index, int Target);
    void KeepOneOutputAction(int Index);
    // A tick changed by the user.
    void RowTickChanged(QTreeWidgetItem *Item);
    void BtnMoveClick(int Direction);
    void BtnDeleteClick();
    void BtnDeleteAllClick();
    void BtnSaveClick();
    void SchemeEntryClick(const QString &Entry);
    void LoadScheme(const QString &FileName);
    // False when the file could not be written.
    bool SaveScheme(const QString &FileName);
    void BtnOKClick();
    // The ticked rows' actions, each followed by CR LF, trimmed.
    QString ResultText() const;

private:
    bool IsOutputType(int Index) const;
    int TypeOf(int Index) const;
    void PlaceNewRow();
    bool FChanging = false;
};

// Opens the window with the last run (or the default scheme); the ticked
// actions as an action list on OK, empty otherwise.
QString ShowBatchCombineDialog(const QString &SampleFile);
