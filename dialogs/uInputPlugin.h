#pragma once
// Importing decoration plug-ins from any folder into a type folder of the
// plug-in manager: the settings dialog and the copy itself. Plug-ins are copied,
// never moved, and an existing file is never replaced. Source folders are
// outside input: every picture name a description gives must stay inside the
// source folder, and every copy inside the type folder.
#include "dialogs/uLibForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// What the manager hands the import and what the import reports back.
struct TPluginImport {
    int Tab = 0;                // the manager's tab, 0 to 6
    QString TabFolder;          // the tab's folder, trailing '/'
    QString TypeFolderName;     // the type chosen in the dialog
    bool AutoNewFolder = true;  // type folder named after the source folder
    bool OnlyThisFolder = true; // no sub-folders
    int Count = 0;              // plug-ins imported
    bool FolderMade = false;    // a type folder was created
    QString LastTarget;         // last type folder that received a plug-in, no trailing '/'
};

// Imports from SourceFolder (trailing '/') and, unless OnlyThisFolder, its
// sub-folders, depth first.
void ImportPlugins(const QString &SourceFolder, TPluginImport &Context);

// Path of a relative picture name (either separator) under Folder (trailing
// '/'); empty for an empty name, an absolute name or one that leaves Folder.
QString PathInside(const QString &Folder, const QString &Relative);
// The plug-in list "dll/OvixPlugin.ini" of the library folder.
QString PluginIni();
// True when the name starts with two digits (a material category's folder name).
bool TwoDigitPrefix(const QString &Name);

class TfmInputPlugin : public TLibForm {
    Q_OBJECT
public:
    TfmInputPlugin();
    QLabel *lblType;
    QComboBox *cbType;
    QCheckBox *cbAutoNewFolder;
    QLineEdit *EditFolder;
    QPushButton *BtnSelFolder;
    QRadioButton *rbThisFolder, *rbSubFolders;
    QLabel *lblNote;
    QPushButton *BtnOK, *BtnCancel;

    void BtnSelFolderClick();
    void BtnOKClick();
    void cbAutoNewFolderClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// True when confirmed; then TypeIndex, the two choices and SourceFolder (with a
// trailing '/') are set and [Input] of "dll/OvixPlugin.ini" is written.
bool ShowInputPluginDialog(const QStringList &TypeList, const QString &TabCaption, int &TypeIndex,
                           bool &OnlyThisFolder, bool &AutoNewFolder, QString &SourceFolder);
