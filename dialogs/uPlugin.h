#pragma once
// The plug-in manager: one tab per plug-in family, the types of a family as
// sub-folders of its folder under the program folder, the plug-ins of a type as
// packages, descriptions, pictures or effect libraries. Lists and previews them,
// makes, renames and deletes types, imports, deletes plug-ins with the pictures
// only they use, and packs descriptions into packages.
#include "dialogs/uLibForm.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
namespace OvixLib {
class TFrameImageView;
}

// The menu text of an effect library for one menu kind ("ADJ", "EFF", "DAZ"):
// its lines when the library answers GetEffectName with more than one line and
// the first, in upper case, is Kind; otherwise Lines stays empty.
void ProbeEffectLibrary(const QString &LibraryPath, const AnsiString &Kind, const AnsiString &HostVersion,
                        TStringList &Lines);
// True when an item of the list has exactly that caption (first column).
bool ListHasCaption(const QTreeWidget *ListView, const QString &Caption);

class TfmPlugin : public TLibForm {
    Q_OBJECT
public:
    TfmPlugin();
    ~TfmPlugin() override;

    QTabBar *TabPluginType;
    QGroupBox *GroupClass;
    QListWidget *cbFrameClass;
    QPushButton *BtnAddClass, *BtnRename, *BtnDelClass;
    QTreeWidget *lvFrameList;
    QPushButton *BtnAddPlugin, *BtnDelPlugin, *BtnEncryptPluginAll, *BtnExit;
    QGroupBox *GroupPreview;
    QWidget *PanelPreview;
    OvixLib::TFrameImageView *FrameImageView1;
    QLabel *lblEffect;

    QString ProgramFolder;
    AnsiString HostVersion;
    QStringList TypeFolders;
    int CurrentTab = 0;
    int TypeIndex = -1; // the type whose plug-ins are listed

    // The input box (caption, prompt, default -> text); false when cancelled.
    std::function<bool(const QString &Prompt, const QString &Default, QString &Text)> InputQuery;
    // The import settings dialog.
    std::function<bool(const QStringList &TypeList, const QString &TabCaption, int &TypeIndex, bool &OnlyThisFolder,
                       bool &AutoNewFolder, QString &SourceFolder)>
        AskImport;

    void FormCreate();
    void FormDestroy();
    void TabPluginTypeChange(int NewTab, bool FromTabStrip = true);
    void cbFrameClassChange();
    void lvFrameListSelectItem();
    void PanelPreviewResize();
    void BtnAddClassClick();
    void BtnRenameClick();
    void BtnDelClassClick();
    void BtnAddPluginClick();
    void BtnDelPluginClick();
    void BtnEncryptPluginAllClick();

    // The tab's folder under the program folder, trailing '/'.
    QString TabFolder() const;
    // The listed type's folder, trailing '/'; empty when none.
    QString TypeFolder() const;
    // Full paths of the listed plug-ins, in list order.
    QStringList ListedFiles() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ListTypes();
    void ListPlugins(const QString &Folder);
    void AddItem(const QString &Caption, const QString &Second, const QString &Path);
    void PreviewItem(QTreeWidgetItem *Item);
    void UpdateCaptions();
    void SelectType(int Index);
    bool FDestroyed = false;
};

void ShowPluginManageDialog();
