#include "core/ui/uSavePrompt.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "core/mhQuickIni.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

const QString SavePictureFilter = QStringLiteral(
    "Windows 位图(*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle|"
    "JPEG 图形(*.jpg;*.jpeg;*.jpe;*.jif;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jif;*.jfif|"
    "CompuServe GIF(*.gif)|*.gif|"
    "TIFF 图形(*.tif;*.tiff;*.fax;*.g3f;*.g3n)|*.tif;*.tiff;*.fax;*.g3f;*.g3n|"
    "Targa 图形(*.tga)|*.tga|"
    "ZSoft PCX图形(*.pcx)|*.pcx|"
    "Portable 网络图形(*.png)|*.png|"
    "Portable 位图(*.pbm)|*.pbm|"
    "Portable Graymap(*.pgm)|*.pgm|"
    "Protable Pixmap(*.ppm)|*.ppm|"
    "Windows图标(*.ico)|*.ico|"
    "增强型 Meta(*.emf)|*.emf|"
    "Meta文件(*.wmf)|*.wmf");

namespace {

const char *const IndexExtensions[] = {".bmp", ".jpg", ".gif", ".tif", ".tga", ".pcx", ".png",
                                       ".pbm", ".pgm", ".ppm", ".ico", ".emf", ".wmf"};
const char *const QualityWords[] = {"差", "一般", "较好", "好", "很好", "最佳"};
const char *const ViewCaptions[] = {"大图标", "小图标", "列表", "详细资料", "缩略图"};

std::function<void(TVirtualExplorerListviewEx &)> &DialogListHook()
{
    static std::function<void(TVirtualExplorerListviewEx &)> Hook;
    return Hook;
}

QString IndexExtension(int Index)
{
    return Index >= 0 && Index < 13 ? QString::fromLatin1(IndexExtensions[Index]) : QStringLiteral(".jpg");
}

// From the mask's first '.' up to its first ';' ("" without a dot or with a wildcard).
QString MaskExtension(const QString &Mask)
{
    const int Dot = Mask.indexOf(QLatin1Char('.'));
    if (Dot < 0)
        return QString();
    const int Semi = Mask.indexOf(QLatin1Char(';'));
    const QString Ext = Semi > Dot ? Mask.mid(Dot, Semi - Dot) : Mask.mid(Dot);
    // "*.*" names no extension.
    return Ext.contains(QLatin1Char('*')) || Ext.contains(QLatin1Char('?')) ? QString() : Ext;
}

uint8_t TypeCode(const QString &FileName)
{
    return GetFileTypeCode(WideToAnsiPath(FileName));
}

QLabel *NoteLabel(const QString &Text, QWidget *Parent)
{
    auto *L = new QLabel(Text, Parent);
    L->setWordWrap(false);
    return L;
}

// The preview's panel, telling its owner when its size changed.
class TViewPanel : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QWidget::resizeEvent(Event);
        if (OnResize)
            OnResize();
    }
};

// Runs Action for Enter in the watched box and keeps the key from the
// dialog's default button.
class TEnterFilter : public QObject {
public:
    TEnterFilter(QObject *Parent, std::function<void()> Action) : QObject(Parent), FAction(std::move(Action)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent *>(Event)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
                FAction();
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FAction;
};

} // namespace

void SetSaveDialogListHook(std::function<void(TVirtualExplorerListviewEx &DialogList)> Hook)
{
    DialogListHook() = std::move(Hook);
}

QString EstimatedSizeText(int64_t Size)
{
    if (Size >= 1024)
        return QStringLiteral("约 %1 KB").arg(double(Size) / 1024.0, 0, 'f', 2);
    return QStringLiteral("约 %1 字节").arg(Size);
}

// ---------------------------------------------------------------- construction

TfmSavePrompt::TfmSavePrompt(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmSavePrompt"));
    SetCaption(QStringLiteral("保存图片"));
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Layout = new QVBoxLayout(Client);

    bsSkinPanel1 = new QWidget(Client);
    bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
    auto *TitleRow = new QHBoxLayout(bsSkinPanel1);
    TitleRow->setContentsMargins(0, 0, 0, 0);
    PngView = new QLabel(bsSkinPanel1);
    PngView->setObjectName(QStringLiteral("PngView"));
    const QPixmap Alert(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Extend/Alert.png"));
    PngView->setPixmap(!Alert.isNull() ? Alert : style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    bsTitle = new QLabel(QStringLiteral("将图片保存为..."), bsSkinPanel1);
    bsTitle->setObjectName(QStringLiteral("bsTitle"));
    QFont TitleFont = bsTitle->font();
    TitleFont.setBold(true);
    TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.3);
    bsTitle->setFont(TitleFont);
    TitleRow->addStretch(1);
    TitleRow->addWidget(PngView);
    TitleRow->addSpacing(12);
    TitleRow->addWidget(bsTitle);
    TitleRow->addStretch(1);
    Layout->addWidget(bsSkinPanel1);

    bsSkinNotebook1 = new QStackedWidget(Client);
    bsSkinNotebook1->setObjectName(QStringLiteral("bsSkinNotebook1"));
    bsSkinNotebook1->addWidget(BuildPage0());
    bsSkinNotebook1->addWidget(BuildPage1());
    Layout->addWidget(bsSkinNotebook1, 1);
    resize(560, 395);
    FormCreate();
}

QWidget *TfmSavePrompt::BuildPage0()
{
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("bsPageWays"));
    Page->setProperty("Caption", QStringLiteral("保存方式"));
    auto *Outer = new QHBoxLayout(Page);
    auto *Grid = new QGridLayout;
    Grid->setHorizontalSpacing(24);
    Grid->setVerticalSpacing(14);
    struct TRow {
        QPushButton *&Button;
        QLabel *&Label;
        const char *Name, *Caption, *LabelName, *Note;
    };
    TRow Rows[] = {
        {bsBtnSave, bsLblSave, "bsBtnSave", "覆盖保存", "bsLblSave", "保存时会覆盖原图，注意保留好原图备份"},
        {bsBtnSaveBak, bsLblSaveBak, "bsBtnSaveBak", "保存副本", "bsLblSaveBak", "保存为原图的副本文件"},
        {bsBtnSaveAs, bsLblSaveAs, "bsBtnSaveAs", "另存为", "bsLblSaveAs", "将图片另存为其它文件名称"},
        {bsBtnNotSave, bsLblNotSave, "bsBtnNotSave", "不保存", "bsLblNotSave", "不保存当前修改，继续下一操作"},
        {bsBtnCancelSave, bsLblCancelSave, "bsBtnCancelSave", "取消", "bsLblCancelSave", "返回不做任何操作"},
    };
    int Row = 0;
    for (TRow &R : Rows) {
        R.Button = new QPushButton(QString::fromUtf8(R.Caption), Page);
        R.Button->setObjectName(QString::fromLatin1(R.Name));
        R.Button->setMinimumWidth(110);
        R.Label = NoteLabel(QString::fromUtf8(R.Note), Page);
        R.Label->setObjectName(QString::fromLatin1(R.LabelName));
        Grid->addWidget(R.Button, Row, 0);
        Grid->addWidget(R.Label, Row, 1);
        ++Row;
    }
    Outer->addStretch(1);
    Outer->addLayout(Grid);
    Outer->addStretch(1);
    connect(bsBtnSave, &QPushButton::clicked, this, [this] { SetModalResult(spOverwrite); });
    connect(bsBtnSaveBak, &QPushButton::clicked, this, [this] { SetModalResult(spSaveCopy); });
    connect(bsBtnSaveAs, &QPushButton::clicked, this, [this] { bsBtnSaveAsClick(); });
    connect(bsBtnNotSave, &QPushButton::clicked, this, [this] { SetModalResult(spDontSave); });
    connect(bsBtnCancelSave, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetCancelButton(bsBtnCancelSave);
    return Page;
}

QWidget *TfmSavePrompt::BuildPage1()
{
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("bsPageSaveAs"));
    Page->setProperty("Caption", QStringLiteral("另存为"));
    auto *Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(0, 0, 0, 0);

    // Folder box and its buttons.
    auto *Top = new QHBoxLayout;
    Top->addWidget(new QLabel(QStringLiteral("保存在:"), Page));
    VETComboBox = new QComboBox(Page);
    VETComboBox->setObjectName(QStringLiteral("VETComboBox"));
    VETComboBox->setEditable(true);
    VETComboBox->setInsertPolicy(QComboBox::NoInsert);
    Top->addWidget(VETComboBox, 1);
    auto MakeTool = [Page](const char *Name, const QString &Caption, QStyle::StandardPixmap Icon) {
        auto *B = new QToolButton(Page);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(Caption);
        B->setToolTip(Caption);
        B->setIcon(Page->style()->standardIcon(Icon));
        B->setAutoRaise(true);
        return B;
    };
    BtnUp = MakeTool("BtnUp", QStringLiteral("向上一级"), QStyle::SP_FileDialogToParent);
    BtnNewFolder = MakeTool("BtnNewFolder", QStringLiteral("新建文件夹"), QStyle::SP_FileDialogNewFolder);
    bsSkinMenuSpeedButton1 = MakeTool("bsSkinMenuSpeedButton1", QStringLiteral("查看方式"), QStyle::SP_FileDialogDetailedView);
    bsSkinMenuSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    bsSkinPopupMenu1 = new QMenu(this);
    bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
    for (int i = 0; i < 5; ++i) {
        QAction *A = bsSkinPopupMenu1->addAction(QString::fromUtf8(ViewCaptions[i]));
        A->setObjectName(QStringLiteral("N%1").arg(i + 1));
        A->setCheckable(true);
        ::SetTag(A, i);
        connect(A, &QAction::triggered, this, [this, i] { N1Click(i); });
    }
    bsSkinMenuSpeedButton1->setMenu(bsSkinPopupMenu1);
    connect(bsSkinPopupMenu1, &QMenu::aboutToShow, this, [this] { bsSkinPopupMenu1Popup(); });
    Top->addWidget(BtnUp);
    Top->addWidget(BtnNewFolder);
    Top->addWidget(bsSkinMenuSpeedButton1);
    Layout->addLayout(Top);

    // File list and the preview beside it.
    auto *Middle = new QHBoxLayout;
    MyFileLB = new TVirtualExplorerListviewEx(Page);
    MyFileLB->setObjectName(QStringLiteral("MyFileLB"));
    MyFileLB->SetOptions(toEditable);
    MyFileLB->EnumOptions().HiddenFiles = false;
    MyFileLB->SetActive(false);
    Middle->addWidget(MyFileLB, 1);
    auto *Right = new QVBoxLayout;
    bsGbView = new QGroupBox(QStringLiteral("预览"), Page);
    bsGbView->setObjectName(QStringLiteral("bsGbView"));
    auto *ViewLayout = new QVBoxLayout(bsGbView);
    // The frame places itself in its panel whenever the panel changes size.
    auto *ViewPanel = new TViewPanel(bsGbView);
    ViewPanel->setMinimumSize(150, 120);
    ViewPanel->OnResize = [this] { bsSkinPageControl1Resize(); };
    ViewLayout->addWidget(ViewPanel);
    FrameImageView1 = new TFrameImageView(ViewPanel);
    FrameImageView1->setObjectName(QStringLiteral("FrameImageView1"));
    Right->addWidget(bsGbView, 1);
    PanelEstimate = new QWidget(Page);
    PanelEstimate->setObjectName(QStringLiteral("PanelEstimate"));
    auto *Est = new QHBoxLayout(PanelEstimate);
    Est->setContentsMargins(0, 0, 0, 0);
    bsSkinButton6 = new QPushButton(QStringLiteral("估算大小"), PanelEstimate);
    bsSkinButton6->setObjectName(QStringLiteral("bsSkinButton6"));
    bsLblSize = new QLabel(PanelEstimate);
    bsLblSize->setObjectName(QStringLiteral("bsLblSize"));
    bsLblSize->setMinimumWidth(90);
    Est->addWidget(bsSkinButton6);
    Est->addWidget(bsLblSize, 1);
    Right->addWidget(PanelEstimate);
    Middle->addLayout(Right);
    Layout->addLayout(Middle, 1);

    // Name, format, quality.
    auto *Bottom = new QGridLayout;
    bsFileName = new QLineEdit(Page);
    bsFileName->setObjectName(QStringLiteral("bsFileName"));
    bsFilter = new QComboBox(Page);
    bsFilter->setObjectName(QStringLiteral("bsFilter"));
    bsFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bsFilter->setMinimumContentsLength(20);
    bsSliderQuality = new QSlider(Qt::Horizontal, Page);
    bsSliderQuality->setObjectName(QStringLiteral("bsSliderQuality"));
    bsSliderQuality->setRange(0, 5);
    bsSliderQuality->setPageStep(1);
    bsSliderQuality->setTickPosition(QSlider::TicksBelow);
    bslblQuality = new QLabel(Page);
    bslblQuality->setObjectName(QStringLiteral("bslblQuality"));
    bslblQuality->setMinimumWidth(40);
    rbSaveExif = new QCheckBox(QStringLiteral("保留EXIF信息"), Page);
    rbSaveExif->setObjectName(QStringLiteral("rbSaveExif"));
    bsBtnOK = new QPushButton(QStringLiteral("保存(&S)"), Page);
    bsBtnOK->setObjectName(QStringLiteral("bsBtnOK"));
    bsBtnOK->setDefault(true);
    bsBtnCancel = new QPushButton(QStringLiteral("取消(&C)"), Page);
    bsBtnCancel->setObjectName(QStringLiteral("bsBtnCancel"));
    SetCancelButton(bsBtnCancel);
    auto *NameLabel = new QLabel(QStringLiteral("文件名(&N):"), Page);
    NameLabel->setBuddy(bsFileName);
    auto *TypeLabel = new QLabel(QStringLiteral("保存类型(&T):"), Page);
    TypeLabel->setBuddy(bsFilter);
    auto *Quality = new QHBoxLayout;
    Quality->addWidget(bsSliderQuality, 1);
    Quality->addWidget(bslblQuality);
    Quality->addSpacing(16);
    Quality->addWidget(rbSaveExif);
    Bottom->addWidget(NameLabel, 0, 0);
    Bottom->addWidget(bsFileName, 0, 1);
    Bottom->addWidget(bsBtnOK, 0, 2);
    Bottom->addWidget(TypeLabel, 1, 0);
    Bottom->addWidget(bsFilter, 1, 1);
    Bottom->addWidget(bsBtnCancel, 1, 2);
    Bottom->addWidget(new QLabel(QStringLiteral("图像质量:"), Page), 2, 0);
    Bottom->addLayout(Quality, 2, 1);
    Bottom->setColumnStretch(1, 1);
    Layout->addLayout(Bottom);

    connect(BtnUp, &QToolButton::clicked, this, [this] { BtnUpClick(); });
    connect(BtnNewFolder, &QToolButton::clicked, this, [this] { BtnNewFolderClick(); });
    connect(bsSliderQuality, &QSlider::valueChanged, this, [this] { bsSliderQualityChanged(); });
    connect(bsBtnOK, &QPushButton::clicked, this, [this] { bsBtnOKClick(); });
    connect(bsBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(5); });
    connect(bsSkinButton6, &QPushButton::clicked, this, [this] { bsSkinButton6Click(); });
    connect(MyFileLB, &TCustomVirtualExplorerListviewEx::FolderChanged, this, [this](const QString &Folder) {
        if (VETComboBox->findText(Folder) < 0)
            VETComboBox->insertItem(0, Folder);
        VETComboBox->setCurrentIndex(VETComboBox->findText(Folder));
    });
    auto GoTo = [this](const QString &Folder) {
        if (QDir::cleanPath(Folder) != MyFileLB->RootFolder() && !MyFileLB->BrowseTo(Folder))
            VETComboBox->setEditText(MyFileLB->RootFolder());
    };
    connect(VETComboBox, &QComboBox::textActivated, this, GoTo);
    // Enter in the folder box goes to the folder; it never saves.
    VETComboBox->lineEdit()->installEventFilter(
        new TEnterFilter(VETComboBox, [this, GoTo] { GoTo(VETComboBox->currentText().trimmed()); }));
    MyFileLB->OnEnumFolder = [this](TCustomVirtualExplorerListviewEx *, const TNamespace &NS, bool &Allow) {
        MyFileLBEnumFolder(NS, Allow);
    };
    MyFileLB->OnShellExecute = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *N, bool &Allow) {
        MyFileLBShellExecute(N, Allow);
    };
    MyFileLB->OnDblClick = [this](TCustomVirtualExplorerListviewEx *) { bsSkinFileListView1DblClick(); };
    MyFileLB->OnEditing = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *N, bool &Allow) {
        MyFileLBEditing(N, Allow);
    };
    MyFileLB->OnEdited = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { MyFileLBEdited(); };
    MyFileLB->OnEditCancelled = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { MyFileLBEdited(); };
    return Page;
}

void TfmSavePrompt::resizeEvent(QResizeEvent *Event)
{
    TForm::resizeEvent(Event);
    bsSkinPageControl1Resize();
}

TfmSavePrompt::~TfmSavePrompt() = default;

void TfmSavePrompt::FormCreate()
{
    try {
        if (DialogListHook())
            DialogListHook()(*MyFileLB);
        MyFileLB->ThumbsOptions().SetThumbSize(100);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- set-up and result

void TfmSavePrompt::SetFilterText(const QString &Filter)
{
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    bsFilter->clear();
    FMasks.clear();
    for (int i = 0; i + 1 < Parts.size(); i += 2) {
        bsFilter->addItem(Parts[i]);
        FMasks << Parts[i + 1].toLower();
    }
}

void TfmSavePrompt::ApplyMode(int Mode)
{
    const bool Copy = Mode == 0, Overwrite = Mode != 2;
    bsBtnSaveBak->setVisible(Copy);
    bsLblSaveBak->setVisible(Copy);
    bsBtnSave->setVisible(Overwrite);
    bsLblSave->setVisible(Overwrite);
}

void TfmSavePrompt::PreselectFormat()
{
    int Index = 0;
    if (StandardFilter()) {
        switch (TypeCode(FCurrentFile)) {
        case 1: Index = 0; break;
        case 2: Index = 2; break;
        case 4: Index = 6; break;
        case 5: Index = 4; break;
        case 6: Index = 5; break;
        case 7: Index = 3; break;
        case 9: {
            const QString Ext = WideExtractFileExt(FCurrentFile).toLower();
            Index = Ext == QLatin1String(".pgm") ? 8 : Ext == QLatin1String(".ppm") ? 9 : 7;
            break;
        }
        case 24: Index = 12; break;
        case 25: Index = 11; break;
        case 26: Index = 10; break;
        default: Index = 1; break;
        }
    }
    bsFilter->setCurrentIndex(Index);
}

namespace {

// What the chosen file was when the dialog closed: its time and size, empty
// when it did not exist. A save that went changes it.
QString FileStamp(const QString &File)
{
    const QFileInfo Info(File);
    if (!Info.isFile())
        return QString();
    return QStringLiteral("%1/%2").arg(Info.lastModified().toMSecsSinceEpoch()).arg(Info.size());
}

// The dialog's settings: the folder it opens in, its view and size.
QString SettingsFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixSetup.ini");
}

// The folder the last save went into. The name the dialog closed with last
// counts once the caller's save has written its file.
QString RememberedSaveFolder(TmhQuickIni &Ini)
{
    const QString Saving = Ini.ReadWideString("SavePrompt", "Saving", QString());
    if (!Saving.isEmpty()) {
        const QString Stamp = FileStamp(Saving);
        if (!Stamp.isEmpty() && Stamp != Ini.ReadWideString("SavePrompt", "SavingStamp", QString()))
            Ini.WriteString("SavePrompt", "Path", PathToStoredText(QFileInfo(Saving).absolutePath()));
        Ini.DeleteKey("SavePrompt", "Saving");
        Ini.DeleteKey("SavePrompt", "SavingStamp");
    }
    return Ini.ReadWideString("SavePrompt", "Path", QString());
}

} // namespace

QString SaveStartFolder()
{
    QString Remembered;
    if (!FolderText(FolderData.ProgramFolder).empty()) {
        TmhQuickIni Ini(SettingsFile());
        Remembered = RememberedSaveFolder(Ini);
    }
    for (const QString &Folder : {Remembered, AnsiToWide(FolderText(FolderData.PicturesFolder))})
        if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
            return Folder;
    return QDir::homePath();
}

void RememberSaveFolder(const QString &SavedFile)
{
    // Without a program folder there is nowhere to keep it.
    if (FolderText(FolderData.ProgramFolder).empty())
        return;
    TmhQuickIni Ini(SettingsFile());
    RememberedSaveFolder(Ini);
    Ini.WriteString("SavePrompt", "Path", PathToStoredText(QFileInfo(SavedFile).absolutePath()));
}

void TfmSavePrompt::LoadSettings(int Mode)
{
    TmhQuickIni Ini(SettingsFile());
    FRememberedFolder = RememberedSaveFolder(Ini);
    if (!WideDirectoryExists(FRememberedFolder) && Mode != 1 && !FCurrentFile.isEmpty())
        FRememberedFolder = QFileInfo(AliasRealPath(FCurrentFile)).absolutePath();
    const int VType = Ini.ReadInteger("SavePrompt", "VType", 3);
    MyFileLB->SetViewStyle(VType >= 0 && VType <= 4 ? TViewStyleEx(VType) : vsxReport);
    resize(Ini.ReadInteger("SavePrompt", "w", width()), Ini.ReadInteger("SavePrompt", "h", height()));
}

void TfmSavePrompt::SaveSettings(const QString &Saved)
{
    TmhQuickIni Ini(SettingsFile());
    if (Page1Shown()) {
        // Only a folder a picture was saved into is remembered: the caller
        // saves after the dialog has closed, so the chosen name is kept and
        // the next dialog takes its folder once the file was written. A
        // dialog closed without a name, or a save that failed, leaves the
        // next one starting where this one did.
        if (!Saved.isEmpty()) {
            Ini.WriteWideString("SavePrompt", "Saving", Saved);
            Ini.WriteWideString("SavePrompt", "SavingStamp", FileStamp(Saved));
        } else {
            Ini.DeleteKey("SavePrompt", "Saving");
            Ini.DeleteKey("SavePrompt", "SavingStamp");
        }
        const int V = int(MyFileLB->ViewStyle());
        Ini.WriteInteger("SavePrompt", "VType", V == 0 || V == 1 || V == 2 || V == 4 ? V : 3);
    }
    Ini.WriteInteger("SavePrompt", "w", width());
    Ini.WriteInteger("SavePrompt", "h", height());
}

void TfmSavePrompt::Setup(const TBitmap *Graphic, const QString &Caption, const QString &Title,
                          const QString &Filter, const QString &CurrentFile, bool AskSave, bool OfferDontSave,
                          int Mode)
{
    SetChangeEventsAttached(false);
    FCurrentFile = CurrentFile;
    FGraphic = Graphic;
    FOfferDontSave = OfferDontSave;
    PanelEstimate->setVisible(Graphic != nullptr);
    rbSaveExif->setVisible(Graphic != nullptr);
    SetFilterText(Filter);
    ApplyMode(Mode);
    PreselectFormat();
    if (Title.isEmpty())
        bsSkinPanel1->hide();
    else
        bsTitle->setText(Title);
    LoadSettings(Mode);
    if (AskSave) {
        bsBtnNotSave->setVisible(OfferDontSave);
        bsLblNotSave->setVisible(OfferDontSave);
    }
    const bool AnyWay = !bsBtnSave->isHidden() || !bsBtnSaveBak->isHidden() || !bsBtnNotSave->isHidden();
    if (AskSave && AnyWay) {
        bsSkinNotebook1->setCurrentIndex(0);
        if (!Caption.isEmpty())
            SetCaption(Caption);
    } else {
        PreparePage1();
        if (!Caption.isEmpty()) {
            SetCaption(Caption);
        } else {
            SetCaption(Title);
            bsSkinPanel1->hide();
        }
        bsFileName->setFocus();
    }
    FrameImageView1->Clear();
    FPreviewed.clear();
    if (Mode == 0 && !CurrentFile.isEmpty())
        SetCaption(this->Caption() + QStringLiteral(" - ") + WideExtractFileName(CurrentFile));
}

int TfmSavePrompt::Finish(int ModalResult, QString &FileName, int &Quality, bool &KeepExif)
{
    int Result = spCancel;
    try {
        KeepExif = OvixConfig.SaveExif;
        switch (ModalResult) {
        case mrNone:
            Result = spCancel;
            break;
        case 5:
            Result = FOfferDontSave ? spCancel : spDontSave;
            break;
        case mrOk:
            // The name and the overwrite question were settled while the dialog was open.
            FileName = FinalTarget();
            Quality = bsSliderQuality->value();
            KeepExif = rbSaveExif->isChecked();
            Result = spSaveAs;
            break;
        default:
            Result = ModalResult;
            break;
        }
    } catch (...) {
    }
    try {
        SaveSettings(Result == spSaveAs ? FileName : QString());
    } catch (...) {
    }
    return Result;
}

// ---------------------------------------------------------------- page 1

QString TfmSavePrompt::FolderPath() const
{
    return MyFileLB->RootFolder();
}

QString TfmSavePrompt::FinalTarget() const
{
    QString FileName = TypedTarget();
    // A typed picture type the saver writes (.jp2 under the JPEG type) is
    // saved as that type, under the name typed.
    if (StandardFilter() && TypeCode(FileName) != 0 && SaveTypeWritable(FileName))
        return FileName;
    const QString Ext = StandardFilter() ? ChosenExtension() : MaskExtension(FMasks.value(bsFilter->currentIndex()));
    if (!Ext.isEmpty()) {
        const qsizetype Slash = FileName.lastIndexOf(QLatin1Char('/'));
        // A dotted part that names no picture type is kept: the type's extension is added.
        const QString Base = FileName.mid(Slash + 1);
        const bool Replace = NamesPictureType(FileName) || WideExtractFileExt(Base).size() <= 1;
        const QString Named = FileName.left(Slash + 1) + (Replace ? WideChangeFileExt(Base, Ext) : Base + Ext);
        if (TypeCode(Named) != TypeCode(FileName))
            FileName = Named;
    }
    return FileName;
}

int TfmSavePrompt::FormatOfName(const QString &FileName) const
{
    const QString Name = WideExtractFileName(FileName);
    const QString Ext = WideExtractFileExt(Name).toLower();
    if (Ext.isEmpty())
        return -1;
    for (int Index = 0; Index < FMasks.size(); ++Index)
        if (FMasks[Index].split(QLatin1Char(';')).contains(QLatin1Char('*') + Ext) &&
            (!StandardFilter() || TypeCode(Name) == TypeCode(WideChangeFileExt(Name, IndexExtension(Index)))))
            return Index;
    return -1;
}

QString TfmSavePrompt::TypedTypeRefusal(const QString &FileName) const
{
    // A typed picture type the saver does not write is refused, never replaced.
    if (StandardFilter())
        return UnwritableTypeRefusal(FileName);
    const QString Ext = WideExtractFileExt(WideExtractFileName(FileName)).toLower();
    if (Ext.size() <= 1 || (!NamesPictureType(FileName) && FormatOfName(FileName) < 0))
        return QString(); // no type typed: the chosen type's extension is added
    // A caller's own filter writes the types its masks list ("*.*" any).
    const bool Written = FormatOfName(FileName) >= 0 || FMasks.join(u';').split(u';').contains(QStringLiteral("*.*"));
    return Written ? QString() : QStringLiteral("不能保存为%1格式的图片，请改用列出的保存类型").arg(Ext);
}

QString TfmSavePrompt::TypedTarget() const
{
    const QString Typed = bsFileName->text().trimmed();
    // A full path is taken as it is; a relative one lies in the folder box's folder.
    if (QDir::isAbsolutePath(Typed))
        return QDir::cleanPath(Typed);
    return QDir::cleanPath(WideAddTrailingBackslash(FolderPath()) + Typed);
}

bool TfmSavePrompt::Page1Shown() const
{
    return bsSkinNotebook1->currentIndex() == 1;
}

QString TfmSavePrompt::ChosenExtension() const
{
    const int Index = bsFilter->currentIndex();
    if (StandardFilter())
        return IndexExtension(Index);
    // A caller's own filter names its extension in the mask.
    const QString Ext = MaskExtension(FMasks.value(Index));
    return Ext.isEmpty() ? QStringLiteral(".jpg") : Ext;
}

void TfmSavePrompt::SetChangeEventsAttached(bool Value)
{
    if (Value == FEventsAttached)
        return;
    FEventsAttached = Value;
    if (Value) {
        connect(bsFilter, &QComboBox::currentIndexChanged, this, &TfmSavePrompt::bsFilterChange);
        MyFileLB->OnChange = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *N) { MyFileLBChange(N); };
    } else {
        disconnect(bsFilter, &QComboBox::currentIndexChanged, this, &TfmSavePrompt::bsFilterChange);
        MyFileLB->OnChange = nullptr;
    }
}

void TfmSavePrompt::PreparePage1()
{
    MyFileLB->SetActive(true);
    QString Folder = FRememberedFolder;
    if (!WideDirectoryExists(Folder)) {
        // Nothing remembered: the user's pictures folder, else the home folder.
        Folder = AnsiToWide(FolderText(FolderData.PicturesFolder));
        if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
            Folder = QDir::homePath();
    }
    MyFileLB->BrowseTo(Folder);
    bsFileName->setText(WideExtractFileName(FCurrentFile));
    bsSliderQuality->setValue(OvixConfig.SaveQuality);
    bsSliderQualityChanged();
    rbSaveExif->setChecked(OvixConfig.SaveExif);
    bsFilterChange();
    SetChangeEventsAttached(true);
    bsSkinNotebook1->setCurrentIndex(1);
}

void TfmSavePrompt::bsBtnSaveAsClick()
{
    bsSkinPanel1->hide();
    PreparePage1();
    bsFileName->setFocus();
}

void TfmSavePrompt::bsSkinPageControl1Resize()
{
    if (!FrameImageView1)
        return;
    const QWidget *Panel = FrameImageView1->parentWidget();
    FrameImageView1->PanelWidth = Panel->width();
    FrameImageView1->PanelHeight = Panel->height();
    FrameImageView1->FitToPanel();
}

void TfmSavePrompt::bsSkinPopupMenu1Popup()
{
    const int Style = int(MyFileLB->ViewStyle());
    for (QAction *A : bsSkinPopupMenu1->actions())
        A->setChecked(GetTag(A) == Style);
}

void TfmSavePrompt::N1Click(int Style)
{
    MyFileLB->SetViewStyle(Style >= 0 && Style <= 4 ? TViewStyleEx(Style) : vsxReport);
    bsSkinPopupMenu1Popup();
}

void TfmSavePrompt::bsFilterChange()
{
    if (StandardFilter() && !bsFileName->text().isEmpty())
        bsFileName->setText(WideChangeFileExt(bsFileName->text(), ChosenExtension()));
    MyFileLB->RebuildRootNamespace();
}

void TfmSavePrompt::bsSliderQualityChanged()
{
    const int Level = bsSliderQuality->value();
    bslblQuality->setText(Level >= 0 && Level <= 5 ? QString::fromUtf8(QualityWords[Level]) : QString());
}

void TfmSavePrompt::bsBtnOKClick()
{
    bsFileName->setText(bsFileName->text().trimmed());
    if (bsFileName->text().isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入保存的文件名称！"));
        return;
    }
    // A folder typed as the name is entered, not saved over.
    const QString Target = TypedTarget();
    if (QFileInfo(Target).isDir()) {
        MyFileLB->BrowseTo(Target);
        bsFileName->setText(WideExtractFileName(FCurrentFile));
        bsFileName->setFocus();
        return;
    }
    // A typed extension of a format the dialog writes chooses that format; the name stays as typed.
    const int Typed = FormatOfName(Target);
    if (Typed >= 0 && Typed != bsFilter->currentIndex()) {
        const QSignalBlocker Quiet(bsFilter);
        bsFilter->setCurrentIndex(Typed);
        // The list of that type may focus a file of it; the typed name stays.
        const QString Kept = bsFileName->text();
        MyFileLB->RebuildRootNamespace();
        bsFileName->setText(Kept);
    }
    // A typed picture type that is not written here is said, not replaced.
    if (const QString Why = TypedTypeRefusal(Target); !Why.isEmpty()) {
        ShowInfoBox(Why);
        bsFileName->setFocus();
        return;
    }
    // Declining to replace an existing file returns to the dialog with the name kept.
    if (StandardFilter() && !ConfirmOverwrite(FinalTarget(), FCurrentFile)) {
        bsFileName->setFocus();
        return;
    }
    SetModalResult(mrOk);
}

void TfmSavePrompt::bsSkinFileListView1DblClick()
{
    TExplorerNode *Node = MyFileLB->FocusedNode();
    if (Node && !Node->NS.Folder && IsPictureFile(WideToAnsiPath(Node->NS.FullPath)))
        bsBtnOKClick();
}

void TfmSavePrompt::bsSkinButton6Click()
{
    bsLblSize->clear();
    if (!FGraphic)
        return;
    try {
        const QString Test = AnsiToWide(FolderText(FolderData.WorkFolder)) + QStringLiteral("/~tmppg") + ChosenExtension();
        int64_t Size = 0;
        if (MyViewContent.ViewInfo.FrameCount > 1 && TypeCode(Test) == TypeCode(FCurrentFile)) {
            Size = WideFileSize(FCurrentFile);
        } else {
            const int Option = QualityLevelToSetting(Test, bsSliderQuality->value());
            const QString Source = rbSaveExif->isChecked() ? FCurrentFile : QString();
            const bool Saved = SavePictureFile(*FGraphic, Test, Option, Source, 5, 0, 0);
            if (Saved)
                Size = WideFileSize(Test);
            // Only its size was wanted.
            QFile::remove(Test);
            if (!Saved)
                return;
        }
        if (Size >= 0)
            bsLblSize->setText(EstimatedSizeText(Size));
    } catch (...) {
        bsLblSize->clear();
    }
}

void TfmSavePrompt::BtnUpClick()
{
    MyFileLB->BrowseToParent();
}

void TfmSavePrompt::BtnNewFolderClick()
{
    const QString Folder = FolderPath();
    if (!Folder.isEmpty())
        QDir(Folder).mkdir(QStringLiteral("新建文件夹"));
}

void TfmSavePrompt::MyFileLBChange(TExplorerNode *Node)
{
    if (Node && !Node->NS.Folder && Node->NS.FullPath == FPreviewed)
        return;
    if (!Node || Node->NS.Folder || !WideFileExists(Node->NS.FullPath)) {
        FrameImageView1->Clear();
        FPreviewed.clear();
        bsGbView->setTitle(QStringLiteral("预览"));
        return;
    }
    bsFileName->setText(Node->NS.NameInFolder);
    FPreviewed = Node->NS.FullPath;
    if (IsPictureFile(WideToAnsiPath(FPreviewed)) && FrameImageView1->ShowFile(FPreviewed)) {
        bsGbView->setTitle(QStringLiteral("预览: %1 x %2")
                               .arg(FrameImageView1->GetPictureWidth())
                               .arg(FrameImageView1->GetPictureHeight()));
    } else {
        FrameImageView1->Clear();
        bsGbView->setTitle(QStringLiteral("预览"));
    }
}

void TfmSavePrompt::MyFileLBEnumFolder(const TNamespace &NS, bool &Allow)
{
    if (NS.Folder) {
        Allow = true;
        return;
    }
    const QString Ext = WideExtractFileExt(NS.NameInFolder).toLower();
    const QStringList Masks = FMasks.value(bsFilter->currentIndex()).split(QLatin1Char(';'));
    Allow = !Ext.isEmpty() && Masks.contains(QLatin1Char('*') + Ext);
}

void TfmSavePrompt::MyFileLBShellExecute(TExplorerNode *Node, bool &Allow)
{
    // Folders are entered; files are never opened from here.
    Allow = Node && Node->NS.Folder;
}

void TfmSavePrompt::MyFileLBEditing(TExplorerNode *, bool &)
{
    bsBtnOK->setDefault(false);
}

void TfmSavePrompt::MyFileLBEdited()
{
    bsBtnOK->setDefault(true);
}

// ---------------------------------------------------------------- the call

int ShowSavePictureDialog(const TBitmap *Graphic, const QString &Caption, const QString &Title,
                          const QString &Filter, const QString &CurrentFile, bool AskSave, bool OfferDontSave,
                          int Mode, QString &FileName, int &Quality, bool &KeepExif)
{
    int Result = spCancel;
    auto *Form = new TfmSavePrompt;
    try {
        ApplySkin(Form, false);
        Form->Setup(Graphic, Caption, Title, Filter, CurrentFile, AskSave, OfferDontSave, Mode);
        Result = Form->Finish(Form->ShowModal(), FileName, Quality, KeepExif);
    } catch (...) {
    }
    Form->MyFileLB->ThumbsOptions().RestoreThumbSize();
    delete Form;
    return Result;
}
