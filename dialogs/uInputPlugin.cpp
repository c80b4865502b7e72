#include "dialogs/uInputPlugin.h"

#include "core/mhQuickIni.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uPluginEncrypt.h"
#include "dialogs/uLibState.h"
#include "platform/rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Copies without replacing anything; the target's folder is made when missing.
bool CopyNew(const QString &Source, const QString &Target)
{
    if (Source.isEmpty() || Target.isEmpty() || QFileInfo::exists(Target) || !QFileInfo(Source).isFile())
        return false;
    QDir().mkpath(QFileInfo(Target).absolutePath());
    return QFile::copy(Source, Target);
}

// A picture named by a description: its path in the source folder and under the target.
struct TPictureCopy {
    QString Source, Target;
    bool Named() const { return !Source.isEmpty(); }
    bool Exists() const { return Named() && QFileInfo(Source).isFile(); }
};

TPictureCopy Picture(const QString &SourceFolder, const QString &Target, const AnsiString &Value)
{
    const QString Relative = AnsiToWide(Trim(Value));
    TPictureCopy P;
    P.Source = PathInside(SourceFolder, Relative);
    if (P.Named())
        P.Target = PathInside(Target, Relative);
    if (P.Target.isEmpty())
        P.Source.clear();
    return P;
}

// The type folder for a source folder's name.
QString AutoTypeFolder(const QString &Name, int Tab)
{
    if (Tab <= 4 && !TwoDigitPrefix(Name))
        return QStringLiteral("99") + Name;
    return Name;
}

// The target type folder is made only once a plug-in is about to be copied.
bool MakeTarget(const QString &Target, TPluginImport &C)
{
    if (QFileInfo(Target).isDir())
        return true;
    if (!QDir().mkpath(Target))
        return false;
    C.FolderMade = true;
    return true;
}

void Counted(const QString &Target, const QString &FileName, TPluginImport &C)
{
    const QString Thumb = Target + ChangeFileExt(ExtractFileName(FileName), QStringLiteral("_vs.jpg"));
    if (QFileInfo::exists(Thumb))
        QFile::remove(Thumb);
    C.LastTarget = ExcludeTrailingPathDelimiter(Target);
    ++C.Count;
}

// One description of the tab's kind: checked, then copied. True when it counts.
bool ImportDescription(const QString &Source, const QString &Ini, const QString &Target, TPluginImport &C)
{
    TmhQuickIni Desc(Ini);
    const int Tab = C.Tab;
    std::vector<TPictureCopy> Copies; // main picture first, then what follows the description
    if (Tab == 0 || Tab == 1) {
        const TPictureCopy Main = Picture(Source, Target, Desc.ReadString("Main", "File", ""));
        const AnsiString MaskName = Desc.ReadString("Main", "MaskFile", "");
        const TPictureCopy Mask = Picture(Source, Target, MaskName);
        if (!Main.Named() || Desc.ReadInteger("Main", "DirectStretch", -1) != Tab || !Main.Exists() ||
            (!MaskName.empty() && !Mask.Exists()))
            return false;
        Copies = {Main, Mask};
    } else if (Tab == 2) {
        const TPictureCopy Main = Picture(Source, Target, Desc.ReadString("Main", "File", ""));
        if (!Main.Exists() || Desc.ReadInteger("Main", "DirectStretch", -1) >= 0 ||
            Desc.ReadInteger("Main", "FitRect", -1) >= 0)
            return false;
        Copies = {Main};
    } else if (Tab == 3 || Tab == 4) {
        const int32_t Key = Desc.ReadInteger("Title", "Key", 0);
        auto Named = [&](const AnsiString &Name) {
            return Picture(Source, Target, UnscramblePluginValue(Desc.ReadString("Main", Name, ""), Key));
        };
        const TPictureCopy Main = Named("File");
        const AnsiString MaskName = Desc.ReadString("Main", "FileMask", "");
        const TPictureCopy Mask = Named("FileMask");
        const int YearHorzVert = Desc.ReadInteger("Main", "YearHorzVert", -1);
        if (!Main.Exists() || Desc.ReadInteger("Main", "FitRect", -1) < 0 || (!MaskName.empty() && !Mask.Exists()) ||
            (Tab == 3 ? YearHorzVert >= 0 : YearHorzVert < 0))
            return false;
        Copies = {Main, Mask};
        const int PicNum = Desc.ReadInteger("Main", "PicNum", 1);
        for (int N = 2; N <= PicNum && N <= 1000; ++N)
            Copies.push_back(Named("FileMask" + std::to_string(N)));
    } else if (Tab == 5) {
        const TPictureCopy Main = Picture(Source, Target, Desc.ReadString("Mask", "File", ""));
        if (!Main.Exists())
            return false;
        Copies = {Main};
    } else {
        return false;
    }
    if (!MakeTarget(Target, C) || !CopyNew(Copies[0].Source, Copies[0].Target) ||
        !CopyNew(Ini, Target + ExtractFileName(Ini)))
        return false;
    for (size_t I = 1; I < Copies.size(); ++I)
        if (Copies[I].Named())
            CopyNew(Copies[I].Source, Copies[I].Target);
    return true;
}

QStringList FilesWithExt(const QDir &Dir, const QString &Ext)
{
    QStringList Found;
    for (const QFileInfo &Info : Dir.entryInfoList(QDir::Files, QDir::Name))
        if (Info.suffix().compare(Ext, Qt::CaseInsensitive) == 0)
            Found << Info.fileName();
    return Found;
}

} // namespace

QString PluginIni()
{
    return LibIniFile("dll/OvixPlugin.ini");
}

bool TwoDigitPrefix(const QString &Name)
{
    bool Ok = false;
    Name.left(2).toInt(&Ok);
    return Ok && Name.size() >= 2;
}

QString PathInside(const QString &Folder, const QString &Relative)
{
    QString Name = Relative;
    Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (Name.isEmpty() || Folder.isEmpty() || QDir::isAbsolutePath(Name) || Name.contains(QLatin1Char(':')))
        return QString();
    const QString Root = QDir::cleanPath(Folder) + QLatin1Char('/');
    const QString Path = QDir::cleanPath(Root + Name);
    return Path.startsWith(Root) && Path.size() > Root.size() ? Path : QString();
}

void ImportPlugins(const QString &SourceFolder, TPluginImport &C)
{
    const QString Source = IncludeTrailingPathDelimiter(SourceFolder);
    const QDir Dir(Source);
    QString TypeName = C.TypeFolderName;
    if (C.AutoNewFolder) {
        const QString Own = QFileInfo(ExcludeTrailingPathDelimiter(Source)).fileName();
        if (!Own.isEmpty() && Own != QLatin1String(".") && Own != QLatin1String(".."))
            TypeName = AutoTypeFolder(Own, C.Tab);
    }
    // The type folder is one name under the tab folder.
    if (TypeName.isEmpty() || TypeName.contains(QLatin1Char('/')) || TypeName == QLatin1String("..") ||
        TypeName == QLatin1String("."))
        return;
    const QString Target = IncludeTrailingPathDelimiter(C.TabFolder) + TypeName + QLatin1Char('/');

    for (const QString &Name : FilesWithExt(Dir, QStringLiteral("ovpet"))) {
        TPluginEncrypt Package(Source + Name, 1);
        if (!Package.ReadHeader() || Package.Kind != C.Tab || !MakeTarget(Target, C))
            continue;
        if (CopyNew(Source + Name, Target + Name))
            Counted(Target, Name, C);
    }

    if (C.Tab == 6) {
        for (const QFileInfo &Info : Dir.entryInfoList(QDir::Files, QDir::Name)) {
            const uint8_t Code = GetFileTypeCode(WideToAnsi(Info.fileName()));
            if (Code == 0 || Code == 28 || !MakeTarget(Target, C))
                continue;
            const QString Mask = ChangeFileExt(Info.fileName(), QStringLiteral(".jpg"));
            if (QFileInfo(Source + "picMask/" + Mask).isFile()) {
                QDir().mkpath(Target + "picMask");
                if (!CopyNew(Source + "picMask/" + Mask, Target + "picMask/" + Mask))
                    continue;
            }
            if (CopyNew(Info.filePath(), Target + Info.fileName())) {
                C.LastTarget = ExcludeTrailingPathDelimiter(Target);
                ++C.Count;
            }
        }
    } else if (C.Tab >= 0 && C.Tab <= 5) {
        for (const QString &Name : FilesWithExt(Dir, QStringLiteral("ini")))
            if (ImportDescription(Source, Source + Name, Target, C))
                Counted(Target, Name, C);
    }

    if (C.OnlyThisFolder)
        return;
    // Linked folders are not followed, so a loop of links cannot trap the walk.
    for (const QString &Sub : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        TPluginImport Inner = C;
        Inner.TypeFolderName = TypeName;
        ImportPlugins(Source + Sub + QLatin1Char('/'), Inner);
        C.Count = Inner.Count;
        C.FolderMade = Inner.FolderMade;
        C.LastTarget = Inner.LastTarget;
    }
}

// ---- the settings dialog ----

TfmInputPlugin::TfmInputPlugin() : TLibForm(QStringLiteral("fmInputPlugin"), QStringLiteral("插件导入设置"))
{
    lblType = new QLabel(Body);
    lblType->setObjectName(QStringLiteral("lblType"));
    cbType = new QComboBox(Body);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbAutoNewFolder = new QCheckBox(QStringLiteral("根据源文件夹自动创建"), Body);
    cbAutoNewFolder->setObjectName(QStringLiteral("cbAutoNewFolder"));
    EditFolder = new QLineEdit(Body);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    EditFolder->installEventFilter(this);
    BtnSelFolder = NewButton(QStringLiteral("BtnSelFolder"), QStringLiteral(".."));
    BtnSelFolder->setFixedWidth(32);
    rbThisFolder = new QRadioButton(QStringLiteral("只导入文件夹下的插件"), Body);
    rbThisFolder->setObjectName(QStringLiteral("rbThisFolder"));
    rbSubFolders = new QRadioButton(QStringLiteral("导入文件夹及子文件夹下的插件"), Body);
    rbSubFolders->setObjectName(QStringLiteral("rbSubFolders"));
    lblNote = new QLabel(QStringLiteral("选择导入含子文件夹的插件时，不要选择子文件夹较多的\r\n文件夹，否则导入时间可能会很长；"),
                         Body);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);

    auto *TypeRow = new QHBoxLayout;
    TypeRow->addWidget(lblType);
    TypeRow->addWidget(cbType, 1);
    TypeRow->addWidget(cbAutoNewFolder);
    auto *FolderGroup = new QGroupBox(QStringLiteral("插件所在文件夹"), Body);
    auto *FolderLayout = new QGridLayout(FolderGroup);
    FolderLayout->addWidget(EditFolder, 0, 0);
    FolderLayout->addWidget(BtnSelFolder, 0, 1);
    FolderLayout->addWidget(rbThisFolder, 1, 0, 1, 2);
    FolderLayout->addWidget(rbSubFolders, 2, 0, 1, 2);
    auto *NoteGroup = new QGroupBox(QStringLiteral("注意"), Body);
    (new QVBoxLayout(NoteGroup))->addWidget(lblNote);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(TypeRow);
    Layout->addWidget(FolderGroup);
    Layout->addWidget(NoteGroup);
    Layout->addLayout(Buttons);
    resize(420, 260);

    connect(BtnSelFolder, &QPushButton::clicked, this, &TfmInputPlugin::BtnSelFolderClick);
    connect(BtnOK, &QPushButton::clicked, this, &TfmInputPlugin::BtnOKClick);
    connect(cbAutoNewFolder, &QCheckBox::clicked, this, &TfmInputPlugin::cbAutoNewFolderClick);
    ApplySkin(true);
}

bool TfmInputPlugin::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditFolder && Event->type() == QEvent::MouseButtonDblClick) {
        BtnSelFolderClick();
        return true;
    }
    return TLibForm::eventFilter(Watched, Event);
}

void TfmInputPlugin::cbAutoNewFolderClick()
{
    cbType->setEnabled(!cbAutoNewFolder->isChecked());
}

void TfmInputPlugin::BtnSelFolderClick()
{
    QString Folder;
    if (SelectFolder(EditFolder->text(), QStringLiteral("选择加入插件所在文件夹："), Folder))
        EditFolder->setText(AnsiToWide(WideToAnsiPath(Folder)));
}

void TfmInputPlugin::BtnOKClick()
{
    // The box may be typed in: the folder is taken without surrounding blanks.
    EditFolder->setText(EditFolder->text().trimmed());
    const QString Folder = EditFolder->text();
    if (Folder.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择导入插件所在的源文件夹！"));
        return;
    }
    if (!QFileInfo(Folder).isDir()) {
        ShowInfoBox(QStringLiteral("选择的源文件夹不存在，请重新选择！"));
        return;
    }
    const QString Program = QDir::cleanPath(LibProgramFolder()) + QLatin1Char('/');
    const QString Chosen = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()) + QLatin1Char('/');
    if (Chosen.startsWith(Program, Qt::CaseInsensitive)) {
        ShowInfoBox(QStringLiteral("请不要选择正在运行的Ovix文件夹！"));
        return;
    }
    SetModalResult(mrOk);
}

bool ShowInputPluginDialog(const QStringList &TypeList, const QString &TabCaption, int &TypeIndex,
                           bool &OnlyThisFolder, bool &AutoNewFolder, QString &SourceFolder)
{
    TfmInputPlugin Form;
    Form.cbType->addItems(TypeList);
    Form.cbType->setCurrentIndex(TypeIndex);
    Form.lblType->setText(QStringLiteral("导入类型：") + TabCaption);
    {
        TmhQuickIni Ini(PluginIni());
        Form.cbAutoNewFolder->setChecked(Ini.ReadBool("Input", "AutoNewFolder", true));
        Form.EditFolder->setText(AnsiToWide(Ini.ReadString("Input", "SourcePath", "")));
        (Ini.ReadBool("Input", "bFolder", true) ? Form.rbThisFolder : Form.rbSubFolders)->setChecked(true);
    }
    Form.cbAutoNewFolderClick();
    if (Form.ShowModal() != mrOk)
        return false;
    TypeIndex = Form.cbType->currentIndex();
    AutoNewFolder = Form.cbAutoNewFolder->isChecked();
    SourceFolder = IncludeTrailingPathDelimiter(Form.EditFolder->text());
    OnlyThisFolder = Form.rbThisFolder->isChecked();
    TmhQuickIni Ini(PluginIni());
    Ini.WriteBool("Input", "AutoNewFolder", AutoNewFolder);
    Ini.WriteString("Input", "SourcePath", PathToStoredText(Form.EditFolder->text()));
    Ini.WriteBool("Input", "bFolder", OnlyThisFolder);
    return true;
}
