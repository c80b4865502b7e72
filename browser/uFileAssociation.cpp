#include "browser/uFileAssociation.h"

#include "browser/uSetup.h"
#include "core/ui/uZyDllLib.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/classes/Registry.h"
#include "platform/files/CommitSaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const QString QuickViewVerb = QStringLiteral("Ovix快速浏览");
const QString EditVerb = QStringLiteral("Ovix编辑美化");
const QString DefaultSection = QStringLiteral("Default Applications");
const QString AddedSection = QStringLiteral("Added Associations");

QString NormalizeExtension(QString Extension)
{
    Extension = Extension.trimmed().toLower();
    if (!Extension.isEmpty() && !Extension.startsWith(QLatin1Char('.')))
        Extension.prepend(QLatin1Char('.'));
    return Extension;
}

QStringList CommaList(const QString &Text)
{
    QStringList Result;
    for (const QString &Part : Text.split(QLatin1Char(','))) {
        const QString Entry = NormalizeExtension(Part);
        if (!Entry.isEmpty() && Entry != QLatin1String("."))
            Result << Entry;
    }
    return Result;
}

QStringList DotList(std::initializer_list<const char *> Names)
{
    QStringList Result;
    for (const char *Name : Names)
        Result << QLatin1Char('.') + QLatin1String(Name);
    return Result;
}

// ---- a desktop key file (mimeapps.list, desktop entries) as ordered sections of lines ----
struct TKeyFile {
    struct Section {
        QString Name;
        QStringList Lines;
    };
    QList<Section> Sections;
    QStringList Head; // lines before the first section

    bool Load(const QString &FileName)
    {
        QFile File(FileName);
        if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        Section *Current = nullptr;
        const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < Lines.size(); ++i) {
            const QString &Line = Lines[i];
            if (i == Lines.size() - 1 && Line.isEmpty())
                break;
            const QString Trimmed = Line.trimmed();
            if (Trimmed.startsWith(QLatin1Char('[')) && Trimmed.endsWith(QLatin1Char(']'))) {
                Sections.append({Trimmed.mid(1, Trimmed.size() - 2), {}});
                Current = &Sections.last();
            } else if (Current)
                Current->Lines << Line;
            else
                Head << Line;
        }
        return true;
    }
    Section *Find(const QString &Name, bool Create)
    {
        for (Section &S : Sections)
            if (S.Name == Name)
                return &S;
        if (!Create)
            return nullptr;
        Sections.append({Name, {}});
        return &Sections.last();
    }
    static int KeyLine(const Section &S, const QString &Key)
    {
        for (int i = 0; i < S.Lines.size(); ++i) {
            const int Eq = S.Lines[i].indexOf(QLatin1Char('='));
            if (Eq > 0 && S.Lines[i].left(Eq).trimmed() == Key)
                return i;
        }
        return -1;
    }
    QString Value(const QString &SectionName, const QString &Key) const
    {
        for (const Section &S : Sections)
            if (S.Name == SectionName) {
                const int i = KeyLine(S, Key);
                if (i >= 0)
                    return S.Lines[i].mid(S.Lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
            }
        return QString();
    }
    void SetValue(const QString &SectionName, const QString &Key, const QString &Value)
    {
        Section *S = Find(SectionName, !Value.isEmpty());
        if (!S)
            return;
        const int i = KeyLine(*S, Key);
        if (Value.isEmpty()) {
            if (i >= 0)
                S->Lines.removeAt(i);
        } else if (i >= 0)
            S->Lines[i] = Key + QLatin1Char('=') + Value;
        else {
            // New keys go before the section's trailing blank lines.
            int At = int(S->Lines.size());
            while (At > 0 && S->Lines[At - 1].trimmed().isEmpty())
                --At;
            S->Lines.insert(At, Key + QLatin1Char('=') + Value);
        }
    }
    bool Save(const QString &FileName) const
    {
        QDir().mkpath(QFileInfo(FileName).absolutePath());
        QSaveFile File(FileName);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        QString Text;
        for (const QString &Line : Head)
            Text += Line + QLatin1Char('\n');
        for (const Section &S : Sections) {
            Text += QLatin1Char('[') + S.Name + QStringLiteral("]\n");
            for (const QString &Line : S.Lines)
                Text += Line + QLatin1Char('\n');
        }
        File.write(Text.toUtf8());
        return CommitSaveFile(File);
    }
};

QStringList IdList(const QString &Value)
{
    QStringList Ids;
    for (const QString &Id : Value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!Id.trimmed().isEmpty())
            Ids << Id.trimmed();
    return Ids;
}

QString JoinIds(const QStringList &Ids)
{
    return Ids.isEmpty() ? QString() : Ids.join(QLatin1Char(';')) + QLatin1Char(';');
}

// The system's mimeapps.list files after the user's, in XDG order.
QStringList MimeAppsFiles()
{
    QStringList Files{XdgAssoc::MimeAppsFile()};
    for (const QString &F : QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation,
                                                      QStringLiteral("mimeapps.list")))
        if (!Files.contains(F))
            Files << F;
    for (const QString &F : QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation,
                                                      QStringLiteral("mimeapps.list")))
        if (!Files.contains(F))
            Files << F;
    return Files;
}

// Escapes a text for a desktop entry's string value.
QString EscapeValue(const QString &Text)
{
    QString Out;
    for (QChar C : Text) {
        if (C == QLatin1Char('\\'))
            Out += QStringLiteral("\\\\");
        else
            Out += C;
    }
    return Out;
}

QString ExecLine(const QString &ProgramFile)
{
    QString Program = XdgAssoc::QuoteExecArgument(ProgramFile);
    Program.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return EscapeValue(Program) + QStringLiteral(" %f");
}

bool HasControlCharacters(const QString &Text)
{
    for (QChar C : Text)
        if (C.unicode() < 0x20 || C.unicode() == 0x7f)
            return true;
    return false;
}

QString ProgramFolderOf(const QString &ProgramFile)
{
    return QFileInfo(ProgramFile).absolutePath() + QLatin1Char('/');
}

// The program's desktop entry with the two verbs as its actions; MimeType adds
// to the types it already lists.
bool WriteDesktopEntry(const QString &ProgramFile, const QString &MimeType, const QString &IconFile)
{
    if (HasControlCharacters(ProgramFile))
        return false;
    const QString Id = XdgAssoc::DesktopIdOf(ProgramFile);
    const QString FileName = XdgAssoc::ApplicationsFolder() + QLatin1Char('/') + Id;
    TKeyFile Entry;
    Entry.Load(FileName);
    const QString Main = QStringLiteral("Desktop Entry");
    QStringList Types = IdList(Entry.Value(Main, QStringLiteral("MimeType")));
    if (!MimeType.isEmpty() && !Types.contains(MimeType))
        Types << MimeType;
    const QString Folder = ProgramFolderOf(ProgramFile);
    Entry.SetValue(Main, QStringLiteral("Type"), QStringLiteral("Application"));
    Entry.SetValue(Main, QStringLiteral("Name"), QFileInfo(ProgramFile).completeBaseName());
    Entry.SetValue(Main, QStringLiteral("Exec"), ExecLine(ProgramFile));
    // The program file itself is no picture: the entry then keeps no icon of its own.
    if (!IconFile.isEmpty() && IconFile != ProgramFile && QFileInfo::exists(IconFile) &&
        !HasControlCharacters(IconFile))
        Entry.SetValue(Main, QStringLiteral("Icon"), EscapeValue(IconFile));
    Entry.SetValue(Main, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    Entry.SetValue(Main, QStringLiteral("MimeType"), JoinIds(Types));
    Entry.SetValue(Main, QStringLiteral("Actions"), QStringLiteral("QuickView;Edit;"));
    Entry.SetValue(QStringLiteral("Desktop Action QuickView"), QStringLiteral("Name"), QuickViewVerb);
    Entry.SetValue(QStringLiteral("Desktop Action QuickView"), QStringLiteral("Exec"),
                   ExecLine(Folder + QStringLiteral("OvixQView")));
    Entry.SetValue(QStringLiteral("Desktop Action Edit"), QStringLiteral("Name"), EditVerb);
    Entry.SetValue(QStringLiteral("Desktop Action Edit"), QStringLiteral("Exec"),
                   ExecLine(Folder + QStringLiteral("Ovix")));
    return Entry.Save(FileName);
}

// Takes the type off a desktop entry of ours in the user's folder: a desktop
// that finds no default of its own then no longer falls back on the entry.
void RemoveEntryType(const QString &DesktopId, const QString &MimeType)
{
    const QString FileName = XdgAssoc::ApplicationsFolder() + QLatin1Char('/') + DesktopId;
    TKeyFile Entry;
    if (DesktopId.isEmpty() || DesktopId.contains(QLatin1Char('/')) || !Entry.Load(FileName))
        return;
    const QString Main = QStringLiteral("Desktop Entry");
    QStringList Types = IdList(Entry.Value(Main, QStringLiteral("MimeType")));
    if (Types.removeAll(MimeType) == 0)
        return;
    Entry.SetValue(Main, QStringLiteral("MimeType"), JoinIds(Types));
    Entry.Save(FileName);
}

// The program of a desktop entry's Exec line; empty when it has none.
QString DesktopProgram(const QString &DesktopId, QStringList *Arguments = nullptr, TKeyFile *Out = nullptr)
{
    const QString FileName = XdgAssoc::FindDesktopFile(DesktopId);
    TKeyFile Entry;
    if (FileName.isEmpty() || !Entry.Load(FileName))
        return QString();
    const QStringList Args = XdgAssoc::SplitExecValue(Entry.Value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
    if (Arguments)
        *Arguments = Args.mid(1);
    if (Out)
        *Out = Entry;
    return Args.value(0);
}

// The ids of both programs of the suite beside the running one.
bool IsOwnDesktopId(const QString &Id)
{
    return Id.compare(XdgAssoc::DesktopIdOf(RunningProgramFile()), Qt::CaseInsensitive) == 0 ||
           Id.compare(XdgAssoc::DesktopIdOf(QViewProgramFile()), Qt::CaseInsensitive) == 0;
}

// The icon of an associated type: "icon/<ext>.ico" in the program folder, else the program.
QString TypeIconFile(const QString &ProgramFile, const QString &Extension)
{
    const QString Icon = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("icon/") +
                         Extension.mid(1).left(5) + QStringLiteral(".ico");
    return QFileInfo::exists(Icon) ? Icon : ProgramFile;
}

// The owner to give a type back to: the extension's "OldApp", else that of
// another extension of the same MIME type (only the first one associated saw it).
QString RememberedOwner(const QString &Extension, const QString &MimeType)
{
    TRegistry Registry;
    Registry.SetRootKey(HKEY_CLASSES_ROOT);
    QStringList Candidates{Extension};
    for (const QString &Ext : ReleaseTypes())
        if (Ext != Extension && XdgAssoc::MimeTypeOfExtension(Ext) == MimeType)
            Candidates << Ext;
    for (const QString &Ext : Candidates) {
        if (!Registry.OpenKeyReadOnly(OwnFileTypeKey(Ext)))
            continue;
        const QString OldApp = Registry.ReadString(QStringLiteral("OldApp"));
        Registry.CloseKey();
        if (!OldApp.isEmpty())
            return OldApp;
    }
    return QString();
}

} // namespace

// ---- the desktop's tables ----

QString XdgAssoc::MimeTypeOfExtension(const QString &Extension)
{
    const QString Ext = NormalizeExtension(Extension);
    const QMimeType Type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + Ext, QMimeDatabase::MatchExtension);
    if (Type.isValid() && !Type.isDefault())
        return Type.name();
    return QStringLiteral("application/x-extension-") + Ext.mid(1);
}

QString XdgAssoc::DesktopIdOf(const QString &ProgramFile)
{
    QString Name = QFileInfo(ProgramFile).fileName().toLower();
    if (Name.endsWith(QLatin1String(".exe")))
        Name.chop(4);
    return Name + QStringLiteral(".desktop");
}

QString XdgAssoc::MimeAppsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QString XdgAssoc::ApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString XdgAssoc::DefaultApplication(const QString &MimeType)
{
    for (const QString &FileName : MimeAppsFiles()) {
        TKeyFile File;
        if (!File.Load(FileName))
            continue;
        const QStringList Ids = IdList(File.Value(DefaultSection, MimeType));
        if (!Ids.isEmpty())
            return Ids.first();
    }
    return QString();
}

bool XdgAssoc::SetDefaultApplication(const QString &MimeType, const QString &DesktopId)
{
    TKeyFile File;
    File.Load(MimeAppsFile());
    File.SetValue(DefaultSection, MimeType, JoinIds(DesktopId.isEmpty() ? QStringList() : QStringList{DesktopId}));
    return File.Save(MimeAppsFile());
}

bool XdgAssoc::SetAddedAssociation(const QString &MimeType, const QString &DesktopId, bool Add)
{
    TKeyFile File;
    File.Load(MimeAppsFile());
    QStringList Ids = IdList(File.Value(AddedSection, MimeType));
    if (Add == Ids.contains(DesktopId))
        return true;
    if (Add)
        Ids.prepend(DesktopId);
    else
        Ids.removeAll(DesktopId);
    File.SetValue(AddedSection, MimeType, JoinIds(Ids));
    return File.Save(MimeAppsFile());
}

QStringList XdgAssoc::AddedAssociations(const QString &MimeType)
{
    TKeyFile File;
    File.Load(MimeAppsFile());
    return IdList(File.Value(AddedSection, MimeType));
}

QString XdgAssoc::FindDesktopFile(const QString &DesktopId)
{
    if (DesktopId.isEmpty() || DesktopId.contains(QLatin1Char('/')))
        return QString();
    const QString Own = ApplicationsFolder() + QLatin1Char('/') + DesktopId;
    if (QFileInfo::exists(Own))
        return Own;
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DesktopId);
}

QString XdgAssoc::QuoteExecArgument(const QString &Argument)
{
    // Quoted only when it must be: simpler desktop tools take the first word
    // of the line as it stands.
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool Plain = !Argument.isEmpty();
    for (QChar C : Argument)
        Plain = Plain && !Reserved.contains(C);
    if (Plain)
        return Argument;
    QString Out = QStringLiteral("\"");
    for (QChar C : Argument) {
        if (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('$') || C == QLatin1Char('\\'))
            Out += QLatin1Char('\\');
        Out += C;
    }
    return Out + QLatin1Char('"');
}

QStringList XdgAssoc::SplitExecValue(const QString &Value)
{
    // First the string value's own escapes.
    QString Text;
    for (int i = 0; i < Value.size(); ++i) {
        if (Value[i] == QLatin1Char('\\') && i + 1 < Value.size()) {
            const QChar Next = Value[++i];
            Text += Next == QLatin1Char('s') ? QChar(' ')
                    : Next == QLatin1Char('n') ? QChar('\n')
                    : Next == QLatin1Char('t') ? QChar('\t')
                    : Next == QLatin1Char('r') ? QChar('\r')
                                               : Next;
        } else
            Text += Value[i];
    }
    // Then the quoting of the arguments.
    QStringList Args;
    QString Current;
    bool InQuotes = false, Started = false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (InQuotes) {
            if (C == QLatin1Char('\\') && i + 1 < Text.size())
                Current += Text[++i];
            else if (C == QLatin1Char('"'))
                InQuotes = false;
            else
                Current += C;
        } else if (C == QLatin1Char('"')) {
            InQuotes = Started = true;
        } else if (C == QLatin1Char(' ') || C == QLatin1Char('\t')) {
            if (Started)
                Args << Current;
            Current.clear();
            Started = false;
        } else {
            Current += C;
            Started = true;
        }
    }
    if (Started)
        Args << Current;
    for (QString &Arg : Args)
        Arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return Args;
}

// ---- the component ----

void TdcFileAssociation::SetEXTENSION(const QString &Value)
{
    FExtension = NormalizeExtension(Value);
    ReadAssociation();
}

void TdcFileAssociation::ReadAssociation()
{
    ExtDescription.clear();
    FileDescription.clear();
    MIMEType.clear();
    DefCommandName.clear();
    ExecutableFile.clear();
    ParamString.clear();
    IconFile.clear();
    IconIndex = 0;
    if (FExtension.isEmpty() || FExtension == QLatin1String("."))
        return;
    MIMEType = XdgAssoc::MimeTypeOfExtension(FExtension);
    ExtDescription = XdgAssoc::DefaultApplication(MIMEType);
    TKeyFile Entry;
    QStringList Arguments;
    ExecutableFile = DesktopProgram(ExtDescription, &Arguments, &Entry);
    if (ExecutableFile.isEmpty())
        return;
    ParamString = Arguments.join(QLatin1Char(' '));
    FileDescription = Entry.Value(QStringLiteral("Desktop Entry"), QStringLiteral("Name"));
    DefCommandName = QStringLiteral("open");
    IconFile = Entry.Value(QStringLiteral("Desktop Entry"), QStringLiteral("Icon"));
    if (IconFile.isEmpty())
        IconFile = ExecutableFile;
}

bool TdcFileAssociation::Associate(const QString &Extension, const QString &ProgramFile, const QString &ParamText,
                                   const QString &FileTypeKey, const QString &Description, const QString &Icon,
                                   int Index, bool Notify, bool DropDde)
{
    Q_UNUSED(ParamText);
    Q_UNUSED(Index);
    Q_UNUSED(DropDde);
    const QString Ext = NormalizeExtension(Extension);
    if (Ext.isEmpty())
        return false;
    const QString TypeKey = FileTypeKey.isEmpty() ? OwnFileTypeKey(Ext) : FileTypeKey;
    const QString Mime = XdgAssoc::MimeTypeOfExtension(Ext);
    const QString Own = XdgAssoc::DesktopIdOf(ProgramFile);
    // The owner before: none when it is this program already (under any name) or
    // when its entry cannot open anything.
    QString Previous = XdgAssoc::DefaultApplication(Mime);
    if (Previous.compare(Own, Qt::CaseInsensitive) == 0 || IsOwnDesktopId(Previous))
        Previous.clear();
    if (!Previous.isEmpty()) {
        const QString PreviousProgram = DesktopProgram(Previous);
        if (PreviousProgram.isEmpty() || PreviousProgram.toLower() == ProgramFile.toLower())
            Previous.clear();
    }
    try {
        if (!WriteDesktopEntry(ProgramFile, Mime, Icon.isEmpty() ? ProgramFile : Icon))
            return false;
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CLASSES_ROOT);
        if (!Registry.OpenKey(TypeKey, true))
            return false;
        Registry.WriteString(QString(), Description);
        if (!Previous.isEmpty()) {
            Registry.WriteString(QStringLiteral("OldApp"), Previous);
            Registry.WriteString(QStringLiteral("OldMine"), Mime);
        }
        if (!XdgAssoc::SetDefaultApplication(Mime, Own) || !XdgAssoc::SetAddedAssociation(Mime, Own, true))
            return false;
    } catch (const Exception &) {
        return false;
    }
    if (Notify)
        NotifyShell();
    return true;
}

bool TdcFileAssociation::UnAssociate(const QString &Extension, bool Notify, const QString &ProgramFile)
{
    const QString Ext = NormalizeExtension(Extension);
    if (Ext.isEmpty())
        return false;
    const QString Program = ProgramFile.isEmpty() ? RunningProgramFile() : ProgramFile;
    const QString Mime = XdgAssoc::MimeTypeOfExtension(Ext);
    const QString Owner = XdgAssoc::DefaultApplication(Mime);
    if (Owner.isEmpty())
        return false;
    const bool Ours = Owner.compare(XdgAssoc::DesktopIdOf(Program), Qt::CaseInsensitive) == 0 ||
                      IsOwnDesktopId(Owner) || DesktopProgram(Owner).toLower() == Program.toLower();
    if (!Ours)
        return false;
    try {
        const QString OldApp = RememberedOwner(Ext, Mime);
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CLASSES_ROOT);
        XdgAssoc::SetAddedAssociation(Mime, Owner, false);
        if (!XdgAssoc::SetDefaultApplication(Mime, OldApp))
            return false;
        // Neither entry of ours offers the type any longer: what the desktop had answers again.
        RemoveEntryType(Owner, Mime);
        RemoveEntryType(XdgAssoc::DesktopIdOf(Program), Mime);
        Registry.DeleteKey(OwnFileTypeKey(Ext));
    } catch (const Exception &) {
        return false;
    }
    if (Notify) {
        NotifyShell();
        SetEXTENSION(FExtension);
    }
    return true;
}

bool TdcFileAssociation::ClearAssociation(const QString &Extension)
{
    const QString Ext = NormalizeExtension(Extension);
    const QString Mime = XdgAssoc::MimeTypeOfExtension(Ext);
    if (XdgAssoc::DefaultApplication(Mime).isEmpty())
        return false;
    try {
        XdgAssoc::SetDefaultApplication(Mime, QString());
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CLASSES_ROOT);
        Registry.DeleteKey(OwnFileTypeKey(Ext));
    } catch (const Exception &) {
        return false;
    }
    NotifyShell();
    SetEXTENSION(FExtension);
    return true;
}

void TdcFileAssociation::UpdateShellVerbs(const QString &Extension, const QString &ProgramFile, bool Add)
{
    const QString Ext = NormalizeExtension(Extension);
    MIMEType = XdgAssoc::MimeTypeOfExtension(Ext);
    ExtDescription = XdgAssoc::DefaultApplication(MIMEType);
    // Only a type that some program opens gets the verbs.
    if (ExtDescription.isEmpty() || DesktopProgram(ExtDescription).isEmpty())
        return;
    // The verbs are the actions of Ovix's own entry, offered for the type.
    const QString Ovix = ProgramFolderOf(ProgramFile) + QStringLiteral("Ovix");
    const QString Id = XdgAssoc::DesktopIdOf(Ovix);
    if (Add) {
        if (WriteDesktopEntry(Ovix, MIMEType, QString()))
            XdgAssoc::SetAddedAssociation(MIMEType, Id, true);
    } else if (ExtDescription.compare(Id, Qt::CaseInsensitive) != 0)
        XdgAssoc::SetAddedAssociation(MIMEType, Id, false);
}

void TdcFileAssociation::NotifyShell()
{
    // Desktops watch mimeapps.list and the entry folder themselves.
}

// ---- lists ----

QString OwnFileTypeKey(const QString &Extension)
{
    return QStringLiteral("Varnel  ") + NormalizeExtension(Extension);
}

QString RunningProgramFile()
{
    return QCoreApplication::applicationFilePath();
}

QString QViewProgramFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixQView");
}

const QStringList &CommonTypes()
{
    static const QStringList List = DotList({"swf", "bmp", "dib", "rle", "jpg", "jpeg", "jpe", "jif", "jfif", "thm",
                                             "tbi", "gif", "tif", "tiff", "fax", "g3f", "g3n", "png", "psd", "pdd"});
    return List;
}

const QStringList &RawTypes()
{
    static const QStringList List = DotList({"cr2", "crw", "dcr", "kdc", "mrw", "nef", "orf", "pef", "raf", "arw", "srf",
                                             "o32", "raw", "bay", "x3f", "dng", "rw2"});
    return List;
}

const QStringList &RefreshTypes()
{
    // rw2 belongs here too: it is offered as a row of its own.
    static const QStringList List = DotList(
        {"swf", "bmp", "dib", "rle", "jpg", "jpeg", "jpe", "jif", "jfif", "thm", "tbi", "jp2", "jpx", "jpk", "j2k", "jpc",
         "j2c", "gif", "tif", "tiff", "fax", "g3f", "g3n", "tga", "pcx", "dcx", "png", "pbm", "pgm", "ppm", "sgi", "bw",
         "rgb", "rgba", "rla", "rpf", "pcd", "psd", "pdd", "dng", "psp", "cr2", "crw", "dcr", "kdc", "mrw", "nef", "orf",
         "pef", "raf", "arw", "srf", "x3f", "o32", "bay", "raw", "rw2", "ico", "emf", "wmf", "wbm", "wbmp", "cur", "cut"});
    return List;
}

const QStringList &ReleaseTypes()
{
    static const QStringList List = DotList(
        {"swf", "bmp", "dib", "rle", "jpg", "jpeg", "jpe", "jif", "jfif", "thm", "tbi", "jp2", "j2k", "jpx", "jpk", "jpc",
         "j2c", "gif", "png", "tif", "tiff", "fax", "g3f", "g3n", "tga", "pcx", "dcx", "pbm", "pgm", "ppm", "sgi", "bw",
         "rgb", "rgba", "rla", "rpf", "pcd", "psd", "pdd", "psp", "cr2", "crw", "dcr", "kdc", "mrw", "nef", "orf", "pef",
         "dng", "raf", "arw", "srf", "x3f", "o32", "bay", "raw", "rw2", "erf", "mef", "mos", "fff", "cs1", "ico", "emf",
         "wmf", "wbm", "wbmp", "cur", "cut"});
    return List;
}

const QStringList &VerbTypes()
{
    static const QStringList List = DotList({"jpg", "bmp", "png", "gif", "jpeg", "psd"});
    return List;
}

const std::vector<TFileTypeGroup> &FileTypeGroups()
{
    static const std::vector<TFileTypeGroup> Groups = {
        {"SWF", "Flash 动画", "swf"},
        {"BMP", "Windows 位图文件", "bmp, dib, rle"},
        {"JPEG", "JPEG 图形文件", "jpg, jpeg, jpe, jif, jfif, thm, tbi"},
        {"JP2", "JPEG 2000 图形文件", "jp2, jpx, jpk, j2k, jpc, j2c"},
        {"GIF", "CompuServe GIF 图形", "gif"},
        {"TIFF", "TIFF 图形文件", "tif, tiff, fax, g3f, g3n"},
        {"TGA", "Targa 图形文件", "tga"},
        {"PCX", "ZSoft PCX 图形文件", "pcx"},
        {"DCX", "Zsoft 多页画笔图形", "dcx"},
        {"PNG", "可移植网络图形", "png"},
        {"PBM", "Portable 位图", "pbm"},
        {"PGM", "Portable Graymap", "pgm"},
        {"PPM", "Protable Pixmap", "ppm"},
        {"SGI", "SGI 图形文件", "sgi, bw, rgb, rgba"},
        {"RLA", "SGI Wavefront 图形文件", "rla, rpf"},
        {"PCD", "Kodak Photo-CD 图形文件", "pcd"},
        {"PSD", "Photoshop 图形文件", "psd, pdd"},
        {"PSP", "Paintshop Pro 图形文件", "psp"},
        {"CRW", "Canon RAW", "cr2, crw"},
        {"DCR", "Kodak RAW", "dcr, kdc"},
        {"MRW", "Konica Minolta RAW", "mrw"},
        {"NEF", "Nikon RAW NEF", "nef"},
        {"ORF", "Olympus RAW ORF", "orf"},
        {"PEF", "Pentax RAW PEF", "pef"},
        {"RAF", "Fujifilm RAW RAF", "raf"},
        {"SRF", "Sony RAW SRF", "srf, arw"},
        {"RW2", "Panasonic RAW RW2", "rw2, raw"},
        {"X3F", "SIGMA RAW X3F", "x3f"},
        {"O32", "Phase One RAW O32", "o32"},
        {"BAY", "Casio RAW BAY", "bay"},
        {"RAW", "其它 RAW 图形文件", "raw, dng"},
        {"ICO", "Windows图标", "ico"},
        {"EMF", "增强型 Meta文件", "emf"},
        {"WMF", "Meta文件", "wmf"},
        {"WBMP", "Wireless BMP", "wbm, wbmp"},
        {"CUR", "鼠标文件", "cur"},
        {"CUT", "Dr. Halo 图形文件", "cut"},
    };
    return Groups;
}

// ---- routines ----

bool IsAssociatedWith(TdcFileAssociation &Component, const QString &ProgramFile, const QString &Extension)
{
    Q_UNUSED(Component);
    // Whole ids: a choice of "ovix.desktop" is not one of "ovixqview.desktop".
    return XdgAssoc::DefaultApplication(XdgAssoc::MimeTypeOfExtension(Extension))
               .compare(XdgAssoc::DesktopIdOf(ProgramFile), Qt::CaseInsensitive) == 0;
}

bool AreAllAssociatedWith(const QString &ProgramFile, const QString &Extensions, TdcFileAssociation &Component)
{
    const QStringList List = CommaList(Extensions);
    for (const QString &Ext : List)
        if (!IsAssociatedWith(Component, ProgramFile, Ext))
            return false;
    return !List.isEmpty();
}

int GetCommonTypesOwner(const QString &Extensions)
{
    TdcFileAssociation Component;
    if (AreAllAssociatedWith(RunningProgramFile(), Extensions, Component))
        return 1;
    if (AreAllAssociatedWith(QViewProgramFile(), Extensions, Component))
        return 0;
    return 2;
}

void AssociateExtension(const QString &ProgramFile, const QString &Extension, TdcFileAssociation &Component)
{
    const QString Ext = NormalizeExtension(Extension);
    Component.Associate(Ext, ProgramFile, QStringLiteral("%1"), QString(), QString(), TypeIconFile(ProgramFile, Ext),
                        0, false, true);
}

void UnassociateExtension(const QString &ProgramFile, const QString &Extension, TdcFileAssociation &Component)
{
    Component.UnAssociate(Extension, false, ProgramFile);
    Component.UpdateShellVerbs(Extension, RunningProgramFile(), true);
}

void ApplyToExtensions(const QString &ProgramFile, const QString &Extensions, bool Associate,
                       TdcFileAssociation &Component)
{
    for (const QString &Ext : CommaList(Extensions)) {
        if (Associate)
            AssociateExtension(ProgramFile, Ext, Component);
        else
            UnassociateExtension(ProgramFile, Ext, Component);
    }
}

void AssociateCommonTypes(const QString &ProgramFile, bool Associate)
{
    TdcFileAssociation Component;
    ApplyToExtensions(ProgramFile, CommonTypes().join(QLatin1Char(',')), Associate, Component);
}

void AssociateRawTypes(const QString &ProgramFile, bool Associate)
{
    TdcFileAssociation Component;
    ApplyToExtensions(ProgramFile, RawTypes().join(QLatin1Char(',')), Associate, Component);
}

void RefreshOwnAssociations()
{
    TdcFileAssociation Component;
    const QString Ovix = RunningProgramFile(), QView = QViewProgramFile();
    for (const QString &Ext : RefreshTypes()) {
        if (AreAllAssociatedWith(Ovix, Ext, Component))
            ApplyToExtensions(Ovix, Ext, true, Component);
        else if (AreAllAssociatedWith(QView, Ext, Component))
            ApplyToExtensions(QView, Ext, true, Component);
    }
    Component.NotifyShell();
}

void RemoveAllAssociations()
{
    TdcFileAssociation Component;
    for (const QString &Ext : ReleaseTypes())
        Component.UnAssociate(Ext, false);
    // The program's entries go with its types.
    for (const QString &Program : {RunningProgramFile(), QViewProgramFile()})
        QFile::remove(XdgAssoc::ApplicationsFolder() + QLatin1Char('/') + XdgAssoc::DesktopIdOf(Program));
    Component.NotifyShell();
    try {
        TRegistry Registry;
        if (Registry.OpenKey(QStringLiteral("Software\\Varnel\\Ovix"), true))
            Registry.WriteInteger(QStringLiteral("FirstRun"), 1);
    } catch (const Exception &) {
    }
}

void RemoveOvpetAssociation()
{
    const QString Mime = XdgAssoc::MimeTypeOfExtension(QStringLiteral(".ovpet"));
    TKeyFile File;
    File.Load(XdgAssoc::MimeAppsFile());
    if (!File.Value(DefaultSection, Mime).isEmpty())
        XdgAssoc::SetDefaultApplication(Mime, QString());
}

void CheckPictureAssociation()
{
    TdcFileAssociation Component;
    if (!IsAssociatedWith(Component, RunningProgramFile(), QStringLiteral(".jpg")) &&
        !IsAssociatedWith(Component, QViewProgramFile(), QStringLiteral(".jpg")))
        ShowSetupDialog(1, QStringLiteral("  "), false);
}

void AddShellVerbs(const QString &Extension)
{
    TdcFileAssociation Component;
    Component.UpdateShellVerbs(Extension, RunningProgramFile(), true);
}

void RemoveShellVerbs(const QString &Extension)
{
    TdcFileAssociation Component;
    Component.UpdateShellVerbs(Extension, RunningProgramFile(), false);
}

void AddShellVerbsToCommonTypes()
{
    if (GetWindowsMajorVersion() <= 5)
        for (const QString &Ext : VerbTypes())
            AddShellVerbs(Ext);
}

void RemoveShellVerbsAndQuickLaunch()
{
    // No quick-launch bar on the desktop; the verbs go with the program's entry.
    if (GetWindowsMajorVersion() < 6)
        for (const QString &Ext : VerbTypes())
            RemoveShellVerbs(Ext);
}

void RemoveBrowserMenuExtensions()
{
    // The web browser's context-menu extensions have no counterpart here.
}

void RunInstallSetup()
{
    // Desktop links of the installer have no counterpart here.
    AddShellVerbsToCommonTypes();
    try {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        if (!Registry.OpenKey(QStringLiteral("Software\\Varnel\\Ovix"), true))
            return;
        Registry.WriteString(QStringLiteral("AppExe"), RunningProgramFile());
        const QString AppData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!AppData.isEmpty() &&
            (!Registry.ValueExists(QStringLiteral("dbCache")) || Registry.ReadString(QStringLiteral("dbCache")).isEmpty())) {
            DeleteFolderTree(AppData + QStringLiteral("/OvixCache/"));
            DeleteFolderTree(AppData + QStringLiteral("/OvixWork/"));
        }
        const int NewIcon =
            Registry.ValueExists(QStringLiteral("NewIcon")) ? Registry.ReadInteger(QStringLiteral("NewIcon")) : 0;
        if (NewIcon <= 0)
            RefreshOwnAssociations();
        const int FirstRun =
            Registry.ValueExists(QStringLiteral("FirstRun")) ? Registry.ReadInteger(QStringLiteral("FirstRun")) : 1;
        if (FirstRun == 1)
            Registry.WriteInteger(QStringLiteral("FirstRun"), 0);
    } catch (const Exception &) {
    }
}

int GetWindowsMajorVersion()
{
    // The desktop's tables have the per-user layout of the later versions.
    return 6;
}

QString GetFileTypeDescription(const QString &FileName, const QString &Default)
{
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    switch (GetFileTypeCode(WideToAnsiPath(FileName))) {
    case 1: return QStringLiteral("Windows 位图");
    case 2: return QStringLiteral("CompuServe GIF");
    case 3: return QStringLiteral("JPEG 图形");
    case 4: return QStringLiteral("Portable网络图形");
    case 5: return QStringLiteral("Targa 图形");
    case 6: return QStringLiteral("ZSoft PCX 图形");
    case 7: return QStringLiteral("TIFF 图形");
    case 8: return QStringLiteral("鼠标文件");
    case 9:
        return Ext == QLatin1String("pbm")   ? QStringLiteral("Portable 位图")
               : Ext == QLatin1String("pgm") ? QStringLiteral("Portable Graymap")
                                             : QStringLiteral("Protable Pixmap");
    case 10: return QStringLiteral("Wireless BMP");
    case 11: return QStringLiteral("JPEG 2000 图形");
    case 12: return QStringLiteral("多页画笔图形");
    case 13: {
        static const QHash<QString, QString> Raw = {
            {"nef", "Nikon RAW NEF"},   {"mrw", "柯美 RAW MRW"},     {"orf", "Olympus RAW ORF"},
            {"pef", "Pentax RAW PEF"},  {"dng", "PS RAW DNG"},       {"raf", "Fujifilm RAW RAF"},
            {"dcr", "Kodak RAW DCR"},   {"kdc", "Kodak RAW KDC"},    {"o32", "PhaseOne RAW O32"},
            {"bay", "Casio RAW BAY"},   {"x3f", "SIGMA RAW X3F"},    {"rw2", "Panasonic RAW RW2"},
            {"erf", "Epson RAW ERF"},   {"mef", "Mamiya RAW MEF"}};
        return Raw.value(Ext, QStringLiteral("其它 RAW 图形"));
    }
    case 14: return QStringLiteral("Canon RAW CRW");
    case 15: return QStringLiteral("Canon RAW CR2");
    case 16: return Ext == QLatin1String("srf") ? QStringLiteral("SONY RAW SRF") : QStringLiteral("SONY RAW ARW");
    case 17: return QStringLiteral("SGI 图形文件");
    case 18: return QStringLiteral("Kodak Photo-CD");
    case 19: return QStringLiteral("Dr. Halo 图形");
    case 20: return QStringLiteral("SGI Wavefront");
    case 21: return QStringLiteral("Photoshop 图形");
    case 22: return QStringLiteral("Paintshop Pro");
    case 24: return QStringLiteral("Meta文件");
    case 25: return QStringLiteral("增强型 Meta");
    case 26: return QStringLiteral("Windows图标");
    case 28: return QStringLiteral("Flash 动画");
    default: return Default;
    }
}

void RunAssociationCommand(int Command)
{
    switch (Command) {
    case 1:
        ShowSetupDialog(2, QStringLiteral(" "), true);
        break;
    case 2:
        if (GetCommonTypesOwner(QStringLiteral(".jpg")) == 2)
            AssociateCommonTypes(RunningProgramFile(), true);
        break;
    case 3:
        if (GetCommonTypesOwner(QStringLiteral(".jpg")) == 2)
            AssociateCommonTypes(QViewProgramFile(), true);
        break;
    case 4:
        try {
            DllProcFuncByName(2, WideToAnsi(QFileInfo(RunningProgramFile()).fileName().toLower()));
            RemoveBrowserMenuExtensions();
            RemoveAllAssociations();
            RemoveShellVerbsAndQuickLaunch();
        } catch (...) {
        }
        break;
    case 6:
        RunInstallSetup();
        break;
    default:
        break;
    }
}
