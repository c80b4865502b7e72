#pragma once
// File associations of Ovix and OvixQView on the desktop's own tables: the
// user's mimeapps.list chooses the default program of a file's MIME type, and
// each program has a desktop entry ("ovix.desktop", "ovixqview.desktop") with
// the two verbs as actions. The type an extension had before is remembered in
// the registry store under the program's file type key ("Varnel  " + extension,
// values "OldApp" and "OldMine"), so it can be given back.
//
// A program is named by its file path; its desktop id is its lower-cased file
// name (".exe" dropped) + ".desktop". Registry and file errors never reach the
// user: operations answer false and the routines go on with the next entry.
#include <QString>
#include <QStringList>

// ---- the desktop's tables ----
namespace XdgAssoc {
// The MIME type the desktop gives files of the extension (leading "." optional);
// an extension it does not know gets "application/x-extension-<ext>".
QString MimeTypeOfExtension(const QString &Extension);
QString DesktopIdOf(const QString &ProgramFile);
// The user's mimeapps.list and desktop entry folder.
QString MimeAppsFile();
QString ApplicationsFolder();
// The default desktop id of a MIME type: the user's choice, else the system's; empty when none.
QString DefaultApplication(const QString &MimeType);
// Sets (or with an empty id removes) the user's default for the type.
bool SetDefaultApplication(const QString &MimeType, const QString &DesktopId);
// Adds or removes a desktop id in the user's "Added Associations" of the type.
bool SetAddedAssociation(const QString &MimeType, const QString &DesktopId, bool Add);
QStringList AddedAssociations(const QString &MimeType);
// The desktop entry file of an id (user's first, then the system's); empty when missing.
QString FindDesktopFile(const QString &DesktopId);
// One Exec argument for a desktop entry, quoted when it holds a reserved character (before the value escaping).
QString QuoteExecArgument(const QString &Argument);
// The arguments of an Exec value as written in the file (value escapes and quotes undone).
QStringList SplitExecValue(const QString &Value);
} // namespace XdgAssoc

class TdcFileAssociation {
public:
    TdcFileAssociation() = default;

    QString EXTENSION() const { return FExtension; }
    // A dot is put in front when missing; the association is read again.
    void SetEXTENSION(const QString &Value);

    // The owner's desktop id, the MIME type, the owner's name, open verb, program,
    // parameters and icon; all empty when the extension has no owner.
    QString ExtDescription, FileDescription, MIMEType, DefCommandName, ExecutableFile, ParamString, IconFile;
    int IconIndex = 0;
    // The desktop's tables have one layout.
    bool isVista = true;

    void ReadAssociation();
    // Makes ProgramFile the extension's program. FileTypeKey empty: the program's own.
    // The previous owner is kept in "OldApp" unless it is this program already.
    bool Associate(const QString &Extension, const QString &ProgramFile, const QString &ParamText,
                   const QString &FileTypeKey, const QString &Description, const QString &IconFile, int IconIndex,
                   bool Notify, bool DropDde);
    // Gives the extension back to "OldApp" (or to no program); false when it is not ours.
    bool UnAssociate(const QString &Extension, bool Notify, const QString &ProgramFile = QString());
    // Removes the extension's default outright; false when it had none.
    bool ClearAssociation(const QString &Extension);
    // Offers (or withdraws) the two verbs on the extension's owner.
    void UpdateShellVerbs(const QString &Extension, const QString &ProgramFile, bool Add);
    void NotifyShell();

private:
    QString FExtension;
};

// The program's own file type key of an extension: "Varnel  " + extension.
QString OwnFileTypeKey(const QString &Extension);
// The running program, and OvixQView beside it.
QString RunningProgramFile();
QString QViewProgramFile();

// Extension lists (lower case, leading ".").
const QStringList &CommonTypes();
const QStringList &RawTypes();
const QStringList &RefreshTypes();
const QStringList &ReleaseTypes();
const QStringList &VerbTypes();

// One row of the options dialog's file-type list.
struct TFileTypeGroup {
    const char *Format;
    const char *Description;
    const char *Extensions; // comma and blank separated
};
const std::vector<TFileTypeGroup> &FileTypeGroups();

bool IsAssociatedWith(TdcFileAssociation &Component, const QString &ProgramFile, const QString &Extension);
bool AreAllAssociatedWith(const QString &ProgramFile, const QString &Extensions, TdcFileAssociation &Component);
// 1 all with Ovix, 0 all with OvixQView, 2 otherwise.
int GetCommonTypesOwner(const QString &Extensions);
void AssociateExtension(const QString &ProgramFile, const QString &Extension, TdcFileAssociation &Component);
void UnassociateExtension(const QString &ProgramFile, const QString &Extension, TdcFileAssociation &Component);
void ApplyToExtensions(const QString &ProgramFile, const QString &Extensions, bool Associate,
                       TdcFileAssociation &Component);
void AssociateCommonTypes(const QString &ProgramFile, bool Associate);
void AssociateRawTypes(const QString &ProgramFile, bool Associate);
void RefreshOwnAssociations();
void RemoveAllAssociations();
void RemoveOvpetAssociation();
void CheckPictureAssociation();
void AddShellVerbs(const QString &Extension);
void RemoveShellVerbs(const QString &Extension);
void AddShellVerbsToCommonTypes();
void RemoveShellVerbsAndQuickLaunch();
void RemoveBrowserMenuExtensions();
void RunInstallSetup();
int GetWindowsMajorVersion();
QString GetFileTypeDescription(const QString &FileName, const QString &Default);
// The command line's "FA" commands 1, 2, 3, 4 and 6.
void RunAssociationCommand(int Command);
