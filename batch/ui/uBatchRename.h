#pragma once
// The batch rename window "批量更名": new names for a list of files by a
// simple scheme (name, date, running number or replaced text between fixed
// texts) or by a name template, previewed live and applied in list order.
//
// Renaming never replaces a file: a name that is taken gets the clash
// number, and the rename itself fails rather than overwrite (for a file that
// appears meanwhile too). Names are compared as the file system does, with
// letter case, except that a new name that differs from the old one only in
// letter case leaves the file alone. Settings in "Ovix2.ini" [BatRename],
// templates in "brTemplate.ovct". Main thread only.
#include "platform/forms/TForm.h"

#include <QSet>
#include <QStringList>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class TComboBoxZy;
class TmhQuickIni;

class TfmBatchRename : public TForm {
    Q_OBJECT
public:
    explicit TfmBatchRename(QWidget *Parent = nullptr);

    QTreeWidget *lvFileList = nullptr;  // "原文件名", "扩展名", "EXIF", "新文件名"
    QLabel *lblFileNum = nullptr;
    QRadioButton *rbEasyProj = nullptr, *rbSelfProj = nullptr;
    QTabWidget *PageControl = nullptr;  // "简易方案", "自定义", "重名时处理方式"
    QGroupBox *rgMode = nullptr;
    QList<QRadioButton *> ModeItems;
    QGroupBox *gbDate = nullptr, *gbIndex = nullptr, *gbReplace = nullptr;
    QList<QRadioButton *> DateFormatItems, DateSelItems;
    QSpinBox *SpinIndex1 = nullptr, *SpinIndex2 = nullptr;
    QLineEdit *EditReplace1 = nullptr, *EditReplace2 = nullptr;
    QLineEdit *EditAddText1 = nullptr, *EditAddText2 = nullptr;
    TComboBoxZy *cbTemplate = nullptr;
    QLineEdit *EditNumBegin = nullptr, *EditNumLength = nullptr;
    QPushButton *BtnInsIndex = nullptr, *BtnInsName = nullptr, *BtnInsMore = nullptr;
    QLineEdit *EditDiv = nullptr;
    QSpinBox *SpinReDivLen = nullptr;
    QPushButton *BtnAdd = nullptr, *BtnDel = nullptr, *BtnDelAll = nullptr, *BtnUp = nullptr, *BtnDown = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr;

    // The token of "更多插入项"; empty when cancelled. Tests replace it.
    std::function<QString()> ChooseToken;
    // The files of "添加". Tests replace it.
    std::function<QStringList()> PickFiles;

    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    static QString TemplateFile();
    void LoadTemplates();
    bool SaveTemplates() const;
    QStringList Templates() const;

    int Mode() const;
    void SetMode(int Mode);
    int DateFormat() const;
    int DateSource() const;
    void ShowModeGroup();
    void ShowSchemePages();

    // A path listed once (without regard to case); false when already listed.
    bool AddFile(const QString &Path);
    int RowCount() const;
    QString RowPath(int Row) const;
    QString NewName(int Row) const;
    void ShowCount();

    // The name by the scheme, before clash numbering.
    QString SchemeName(int Row);
    QString EasyName(int Row);
    QString TemplateName(int Row);
    // New names from row From to the end, then clash numbering from max(1, From).
    void RecomputeNames(int From = 0);
    void NumberNameClashes(int From);
    void InsertToken(const QString &Token);
    void NumberStartChanged(bool Template);

    void BtnAddClick();
    void BtnDelClick();
    void BtnDelAllClick();
    void BtnMoveClick(int Direction);
    void BtnOKClick();
    // Renames the rows in order; false after a failure (already reported).
    // Renamed counts the files that got a new name.
    bool RenameListedFiles();
    int Renamed = 0;
    // Rows named by date whose picture holds no EXIF date: they took the file's time.
    QStringList FileTimeNamed() const;
    // Rows a template with EXIF items names although their picture holds no EXIF.
    QStringList WithoutExifItems() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QString RowExtension(int Row) const;  // lower case, without dot
    QString NameExtension(int Row) const; // as the new name carries it
    void SetNewName(int Row, const QString &Name);
    void SelectRow(int Row);
    int FCaret = 0, FSelStart = -1, FSelLength = 0;
    bool FLoading = false;
    QSet<QString> FFileTimeNamed; // paths EasyName dated by the file time in place of EXIF
};

// Opens the window on the files; true when it closed by "开始更名" with files.
bool ShowBatchRenameDialog(const QStringList &Files);
