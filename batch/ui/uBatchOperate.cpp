#include "batch/ui/uBatchOperate.h"

#include "batch/uBatchAction.h"
#include "batch/ui/uBatchAdvance.h"
#include "batch/ui/uBatchCombine.h"
#include "batch/ui/uBatchCompress.h"
#include "batch/ui/uBatchConvert.h"
#include "batch/ui/uBatchPosition.h"
#include "batch/ui/uBatchRename.h"
#include "batch/ui/uBatchRotate.h"
#include "batch/ui/uBatchStamp.h"
#include "batch/ui/uBatchWord.h"
#include "batch/ui/uExistPrompt.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "decorate/ui/uBatchFrameDialog.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The "淘宝压缩" presets, tags 101 to 103.
const char *const PresetLines[] = {
    "宽度500$#,t=101,Size=0,px=500/2,SaveQty=85,SaveExif=0",
    "宽度640$#,t=101,Size=0,px=640/2,SaveQty=85,SaveExif=0",
    "宽度720$#,t=101,Size=0,px=720/2,SaveQty=85,SaveExif=0",
};

constexpr int MaxSchemeEntries = 15;

QString DefaultActionText(int Tag, const QString &Sample)
{
    switch (Tag) {
    case 1: return ShowBatchCompressDialog(false);
    case 2: return ShowBatchConvertDialog();
    case 3: return ShowBatchRotateDialog(false);
    case 4: return ShowBatchWordDialog(Sample);
    case 5: return ShowBatchStampDialog(Sample);
    case 6: {
        AnsiString Line;
        ShowBatchFrameDialog(Sample, Line);
        return StoredTextToPath(Line);
    }
    case 101:
    case 102:
    case 103: return QString::fromUtf8(PresetLines[Tag - 101]);
    }
    return ShowBatchCombineDialog(Sample);
}

QString FolderOf(const QString &Path)
{
    return QFileInfo(Path).absolutePath();
}

void DrawCellBackground(QPainter *Canvas, const QRect &ImageRect, const QRect &DetailsRect)
{
    TColor Base, Light, Contrast;
    GetSkinPanelColors(Base, Light, Contrast);
    const QRect Cell = DetailsRect.isEmpty() ? ImageRect : ImageRect.united(DetailsRect);
    Canvas->fillRect(Cell, TColorToQColor(Light));
    Canvas->setPen(QPen(TColorToQColor(Contrast), 1, Qt::DotLine));
    Canvas->drawLine(Cell.left(), Cell.top(), Cell.right() - 2, Cell.top());
}

} // namespace

TfmBatchOperate::TfmBatchOperate(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchOperate"));
    SetCaption(QStringLiteral("批量处理"));
    resize(960, 640);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);

    // Toolbar.
    ToolBar1 = Named(new QToolBar(Client), "ToolBar1");
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto Tool = [this](const char *Name, const char *Caption, int Tag) {
        auto *B = Named(new QToolButton(ToolBar1), Name);
        B->setText(QString::fromUtf8(Caption));
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        B->setAutoRaise(true);
        ::SetTag(B, Tag);
        ToolBar1->addWidget(B);
        return B;
    };
    tBtnAdvance = Tool("tBtnAdvance", "高级设置", 0);
    Bevel = ToolBar1->addSeparator();
    tBtn5 = Tool("tBtn5", "水印", 5);
    tBtn6 = Tool("tBtn6", "相框", 6);
    tBtn2 = Tool("tBtn2", "转格式", 2);
    tBtnView = Tool("tBtnView", "查看", 0);
    tBtn0 = Tool("tBtn0", "组合处理", 0);
    tBtnRename = Tool("tBtnRename", "更名", 0);
    tBtn1 = Tool("tBtn1", "压缩", 1);
    tBtnWW = Tool("tBtnWW", "淘宝压缩", 0);
    tBtn3 = Tool("tBtn3", "旋转", 3);
    tBtn4 = Tool("tBtn4", "文字", 4);
    tBtnCancel = Tool("tBtnCancel", "返回", 0);
    PopView = Named(new QMenu(this), "PopView");
    NView5 = Named(PopView->addAction(QStringLiteral("简单缩略图")), "NView5");
    NView0 = Named(PopView->addAction(QStringLiteral("缩略图")), "NView0");
    NView4 = Named(PopView->addAction(QStringLiteral("详细资料")), "NView4");
    for (auto [Item, Mode] : {std::pair{NView5, 5}, {NView0, 0}, {NView4, 4}}) {
        Item->setCheckable(true);
        ::SetTag(Item, Mode);
        connect(Item, &QAction::triggered, this, [this, Mode = Mode] { SetViewMode(Mode); });
    }
    tBtnView->setMenu(PopView);
    tBtnView->setPopupMode(QToolButton::MenuButtonPopup);
    PopProject = Named(new QMenu(this), "PopProject");
    tBtn0->setMenu(PopProject);
    tBtn0->setPopupMode(QToolButton::MenuButtonPopup);
    PopWW = Named(new QMenu(this), "PopWW");
    N5201 = Named(PopWW->addAction(QStringLiteral("小尺寸(宽不超过500)")), "N5201");
    N6401 = Named(PopWW->addAction(QStringLiteral("中尺寸(宽不超过640)")), "N6401");
    N7201 = Named(PopWW->addAction(QStringLiteral("大尺寸(宽不超过720)")), "N7201");
    for (auto [Item, Tag] : {std::pair{N5201, 101}, {N6401, 102}, {N7201, 103}}) {
        ::SetTag(Item, Tag);
        connect(Item, &QAction::triggered, this, [this, Tag = Tag] { StartAction(Tag); });
    }
    Column->addWidget(ToolBar1);

    auto *Splitter = Named(new QSplitter(Qt::Horizontal, Client), "Splitter1");
    Splitter->setChildrenCollapsible(false);
    // Left: the tree and the output folder.
    PanelLeft = Named(new QWidget(Splitter), "PanelLeft");
    auto *LeftColumn = new QVBoxLayout(PanelLeft);
    LeftColumn->setContentsMargins(0, 0, 0, 0);
    VET = Named(new TVirtualExplorerTree(PanelLeft), "VET");
    LeftColumn->addWidget(VET, 1);
    auto *Output = new QGroupBox(PanelLeft);
    auto *OL = new QVBoxLayout(Output);
    rbOriPath = Named(new QRadioButton(QStringLiteral("处理后图片保存到原图文件夹"), Output), "rbOriPath");
    rbFreePath = Named(new QRadioButton(QStringLiteral("处理后图片保存到指定文件夹"), Output), "rbFreePath");
    EditDesPath = Named(new QLineEdit(Output), "EditDesPath");
    btnSelPath = Named(new QPushButton(QStringLiteral("选择文件夹"), Output), "btnSelPath");
    Label2 = Named(new QLabel(QStringLiteral("批量更名只修改原文件名，不做另存操作"), Output), "Label2");
    Label2->setWordWrap(true);
    OL->addWidget(rbOriPath);
    OL->addWidget(rbFreePath);
    auto *PathRow = new QHBoxLayout;
    PathRow->addWidget(EditDesPath, 1);
    PathRow->addWidget(btnSelPath);
    OL->addLayout(PathRow);
    OL->addWidget(Label2);
    LeftColumn->addWidget(Output);

    // Right: the folder's pictures above the to-do list.
    PanelRight = Named(new QWidget(Splitter), "PanelRight");
    auto *RightColumn = new QVBoxLayout(PanelRight);
    RightColumn->setContentsMargins(0, 0, 0, 0);
    auto *SelBar = new QHBoxLayout;
    lblWaitSel = Named(new QLabel(PanelRight), "lblWaitSel");
    SelBar->addWidget(lblWaitSel);
    SelBar->addStretch(1);
    BtnSelAll = Named(new QPushButton(QStringLiteral("全选"), PanelRight), "BtnSelAll");
    BtnSelNo = Named(new QPushButton(QStringLiteral("全不选"), PanelRight), "BtnSelNo");
    BtnSelInvert = Named(new QPushButton(QStringLiteral("反选"), PanelRight), "BtnSelInvert");
    int Tag = 0;
    for (QPushButton *B : {BtnSelAll, BtnSelNo, BtnSelInvert}) {
        ::SetTag(B, Tag++);
        SelBar->addWidget(B);
        connect(B, &QPushButton::clicked, this, [this, B] { BtnSelAllClick(GetTag(B)); });
    }
    RightColumn->addLayout(SelBar);
    MyFileLB = Named(new TVirtualExplorerListviewEx(PanelRight), "MyFileLB");
    MyFileLB->SetActive(false);
    MyFileLB->EnumOptions().Folders = false;
    MyFileLB->SetOptions(toMultiSelect);
    RightColumn->addWidget(MyFileLB, 3);
    auto *ToDoBar = new QHBoxLayout;
    lblSelCount = Named(new QLabel(PanelRight), "lblSelCount");
    ToDoBar->addWidget(lblSelCount);
    ToDoBar->addStretch(1);
    BtnRemoveSel = Named(new QPushButton(QStringLiteral("去除选中"), PanelRight), "BtnRemoveSel");
    SpeedButton5 = Named(new QPushButton(QStringLiteral("清空列表"), PanelRight), "SpeedButton5");
    ToDoBar->addWidget(BtnRemoveSel);
    ToDoBar->addWidget(SpeedButton5);
    RightColumn->addLayout(ToDoBar);
    ListSelFile = Named(new TVirtualExplorerListviewEx(PanelRight), "ListSelFile");
    ListSelFile->SetActive(false);
    ListSelFile->SetOptions(toMultiSelect);
    RightColumn->addWidget(ListSelFile, 2);
    Splitter->addWidget(PanelLeft);
    Splitter->addWidget(PanelRight);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({260, 700});
    Column->addWidget(Splitter, 1);

    // Progress of a run.
    PanelProgress = Named(new QWidget(Client), "PanelProgress");
    auto *PL = new QGridLayout(PanelProgress);
    Label1 = Named(new QLabel(QStringLiteral("正在批量处理图片，请稍候..."), PanelProgress), "Label1");
    lblCurrOperate = Named(new QLabel(PanelProgress), "lblCurrOperate");
    lblCurrFile = Named(new QLabel(PanelProgress), "lblCurrFile");
    Progress = Named(new QProgressBar(PanelProgress), "Progress");
    Progress->setRange(0, 100);
    Progress->setTextVisible(false);
    lblProgress = Named(new QLabel(PanelProgress), "lblProgress");
    BtnStop = Named(new QPushButton(QStringLiteral("中断处理"), PanelProgress), "BtnStop");
    PL->addWidget(Label1, 0, 0, 1, 3);
    PL->addWidget(lblCurrOperate, 1, 0, 1, 3);
    PL->addWidget(lblCurrFile, 2, 0, 1, 3);
    PL->addWidget(Progress, 3, 0);
    PL->addWidget(lblProgress, 3, 1);
    PL->addWidget(BtnStop, 3, 2);
    PL->setColumnStretch(0, 1);
    PanelProgress->hide();
    Column->addWidget(PanelProgress);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(50);
    Timer1->setSingleShot(true);

    // Handlers.
    for (QToolButton *B : {tBtn1, tBtn2, tBtn3, tBtn4, tBtn5, tBtn6, tBtn0})
        connect(B, &QToolButton::clicked, this, [this, B] { StartAction(GetTag(B) == 0 ? -1 : GetTag(B)); });
    connect(tBtnWW, &QToolButton::clicked, this, [this] { PopWW->popup(tBtnWW->mapToGlobal(QPoint(0, tBtnWW->height()))); });
    connect(tBtnView, &QToolButton::clicked, this, [this] { tBtnViewClick(); });
    connect(tBtnAdvance, &QToolButton::clicked, this, [this] { tBtnAdvanceClick(); });
    connect(tBtnRename, &QToolButton::clicked, this, [this] { tBtnRenameClick(); });
    connect(tBtnCancel, &QToolButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(BtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(BtnRemoveSel, &QPushButton::clicked, this, [this] { BtnRemoveSelClick(); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(rbOriPath, &QRadioButton::toggled, this, [this] { rbPathClick(); });
    connect(rbFreePath, &QRadioButton::toggled, this, [this] { rbPathClick(); });
    connect(btnSelPath, &QPushButton::clicked, this, [this] { btnSelPathClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { BtnRemoveSelClick(); });
    EditDesPath->installEventFilter(this);

    // A click makes the item current before it selects it: read the folder after the click.
    VET->OnChange = [this](TVirtualExplorerTree *) {
        QTimer::singleShot(0, this, [this] {
            const QString Folder = VET->SelectedPath();
            if (!Folder.isEmpty() && QDir::cleanPath(Folder) != CurrentFolder())
                OpenFolder(Folder);
        });
    };
    VET->OnKeyAction = [](TVirtualExplorerTree *, int Key, bool &DoDefault) {
        if (Key == Qt::Key_Delete)
            DoDefault = false;
    };
    MyFileLB->OnEnumFolder = [](TCustomVirtualExplorerListviewEx *, const TNamespace &NS, bool &Allow) {
        Allow = !NS.Folder && IsPictureFile(WideToAnsiPath(NS.NameInFolder));
    };
    MyFileLB->OnInitNode = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *N) { MyFileLBInitNode(N); };
    MyFileLB->OnChange = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { MyFileLBSelectionChanged(); };
    MyFileLB->OnChecked = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { SyncToDoList(); };
    for (TVirtualExplorerListviewEx *List : {MyFileLB, ListSelFile}) {
        List->OnShellExecute = [](TCustomVirtualExplorerListviewEx *, TExplorerNode *, bool &Allow) { Allow = false; };
        List->OnThumbsDrawBefore = [](TCustomVirtualExplorerListviewEx *, QPainter *P, int, PThumbnailData,
                                      const QRect &Image, const QRect &Details,
                                      bool &) { DrawCellBackground(P, Image, Details); };
    }
    MyFileLB->OnKeyAction = [](TCustomVirtualExplorerListviewEx *, int &Key, Qt::KeyboardModifiers, bool &DoDefault) {
        if (Key == Qt::Key_Delete)
            DoDefault = false;
    };
    ListSelFile->OnDblClick = [this](TCustomVirtualExplorerListviewEx *) { ListSelFileDblClick(); };
    for (QWidget *W : {static_cast<QWidget *>(MyFileLB->Tree()), static_cast<QWidget *>(MyFileLB->ListView())})
        static_cast<QAbstractScrollArea *>(W)->viewport()->installEventFilter(this);
    MyFileLB->Tree()->installEventFilter(this);
    MyFileLB->ListView()->installEventFilter(this);

    GetActionText = [](int Tag, const QString &Sample) { return DefaultActionText(Tag, Sample); };
    RenameFiles = [](const QStringList &Files) { return ShowBatchRenameDialog(Files); };
    ShowMessage = [](const QString &Text) { ShowEffectMessage(Text); };
    AskExist = [](const QString &Source, const QString &Target, bool All) {
        return ShowBatchExistPrompt(Source, Target, All);
    };

    // Creation.
    VET->SetShowHidden(OvixConfig.BrowHideFile);
    MyFileLB->EnumOptions().HiddenFiles = OvixConfig.BrowHideFile;
    for (TVirtualExplorerListviewEx *List : {MyFileLB, ListSelFile})
        List->ThumbsOptions().CacheOptions().SetCentralFolder(AnsiToWide(GetThumbCacheFolder()));
    MyFileLB->ThumbsOptions().SetThumbSize(96);
    ListSelFile->ThumbsOptions().SetDetails(false);
    ListSelFile->SetViewStyle(vsxThumbs);
    rbOriPath->setChecked(true);
    rbPathClick();
    SetViewMode(0);
    ShowToDoCount();
    ShowWaitCount();
    ApplySkin(this, true);
}

TfmBatchOperate::~TfmBatchOperate()
{
    if (FThread.joinable()) {
        if (FRunner)
            FRunner->Stop = true;
        FThread.join();
    }
}

bool TfmBatchOperate::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditDesPath) {
        if (Event->type() == QEvent::MouseButtonDblClick && EditDesPath->isEnabled())
            btnSelPathClick();
    } else if (Event->type() == QEvent::MouseButtonRelease || Event->type() == QEvent::KeyRelease) {
        // After the list has handled the release itself.
        QTimer::singleShot(0, this, [this] { SyncToDoList(); });
    }
    return TForm::eventFilter(Watched, Event);
}

void TfmBatchOperate::FormCloseQuery(bool &CanClose)
{
    // A run ends first: closing asks it to stop.
    if (Running()) {
        FRunner->Stop = true;
        CanClose = false;
        return;
    }
    TForm::FormCloseQuery(CanClose);
}

bool TfmBatchOperate::ApplyTask(int Task)
{
    struct TTask {
        const char *Caption;
        QToolButton *Button;
        const char *ButtonCaption;
    };
    const TTask Tasks[] = {
        {"批量处理", nullptr, nullptr},           {"批量压缩", tBtn1, nullptr},
        {"批量转换图片格式", tBtn2, "开始转换"},  {"批量旋转", tBtn3, "开始处理"},
        {"批量文字", tBtn4, "开始处理"},          {"批量水印", tBtn5, "开始处理"},
        {"批量相框合成", tBtn6, "开始合成"},
    };
    if (Task < 0 || Task > 6)
        return false;
    SetCaption(QString::fromUtf8(Tasks[Task].Caption));
    if (Task == 0) {
        BuildSchemeMenu();
        return true;
    }
    QSet<QToolButton *> Keep{tBtnAdvance, tBtnView, tBtnCancel, Tasks[Task].Button};
    if (Task == 1)
        Keep.insert(tBtnWW);
    for (QAction *A : ToolBar1->actions()) {
        auto *B = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(A));
        if (A == Bevel || (B && !Keep.contains(B)))
            A->setVisible(false);
    }
    if (const char *Caption = Tasks[Task].ButtonCaption) {
        Tasks[Task].Button->setText(QString::fromUtf8(Caption));
        Tasks[Task].Button->setFixedWidth(72);
    }
    return true;
}

void TfmBatchOperate::BuildSchemeMenu()
{
    PopProject->clear();
    const QStringList Entries = ListSchemes(TfmBatchCombine::SchemeFolder());
    QStringList Supplied, User;
    for (const QString &E : Entries)
        (E.endsWith(QStringLiteral("/用户")) ? User : Supplied) << E;
    int Count = 0;
    auto Add = [this, &Count](const QString &Entry) {
        QAction *A = PopProject->addAction(Entry);
        ::SetTag(A, 51);
        connect(A, &QAction::triggered, this, [this, Entry] { StartAction(51, Entry); });
        ++Count;
    };
    for (const QString &E : Supplied)
        if (Count < MaxSchemeEntries)
            Add(E);
    if (Count < MaxSchemeEntries) {
        PopProject->addSeparator();
        ++Count;
    }
    for (const QString &E : User)
        if (Count < MaxSchemeEntries)
            Add(E);
}

void TfmBatchOperate::ReadSettings(TmhQuickIni &Ini)
{
    EditDesPath->setText(AnsiToWide(Ini.ReadString("Batch", "SaveTo", "")));
    (Ini.ReadBool("Batch", "SaveToSelf", false) ? rbOriPath : rbFreePath)->setChecked(true);
    Info.CompressFunc = Ini.ReadInteger("Batch", "CompressFunc1", 0);
    if (Info.CompressFunc > 1 || Info.CompressFunc < 0)
        Info.CompressFunc = 0;
    Info.SaveQuality = Ini.ReadInteger("Batch", "SaveQuality", 3);
    Info.SaveToJpeg = Ini.ReadBool("Batch", "aSaveToJpeg", false);
    Info.SaveExif = Ini.ReadBool("Batch", "SaveExif", true);
    Info.OverSaveType = Ini.ReadInteger("Batch", "OverSaveType", 1);
    rbPathClick();
}

void TfmBatchOperate::WriteSettings(TmhQuickIni &Ini)
{
    Ini.WriteString("Batch", "SaveTo", PathToStoredText(EditDesPath->text()));
    Ini.WriteBool("Batch", "SaveToSelf", rbOriPath->isChecked());
    Ini.WriteInteger("Batch", "CompressFunc1", Info.CompressFunc);
    Ini.WriteInteger("Batch", "SaveQuality", Info.SaveQuality);
    Ini.WriteBool("Batch", "aSaveToJpeg", Info.SaveToJpeg);
    Ini.WriteBool("Batch", "SaveExif", Info.SaveExif);
    Ini.WriteInteger("Batch", "OverSaveType", Info.OverSaveType);
}

// ---------------------------------------------------------------- lists

QString TfmBatchOperate::CurrentFolder() const
{
    const QString Root = MyFileLB->RootFolder();
    return Root.isEmpty() ? QString() : QDir::cleanPath(Root);
}

void TfmBatchOperate::OpenFolder(const QString &Folder)
{
    // Ticks of a folder opened again come from the to-do list.
    FileList = ToDo;
    FSelectedBefore.clear();
    MyFileLB->SetActive(true);
    if (!Folder.isEmpty() && QFileInfo(Folder).isDir()) {
        MyFileLB->BrowseTo(QDir::cleanPath(Folder));
        const QSignalBlocker Quiet(VET);
        if (QDir::cleanPath(VET->SelectedPath()) != QDir::cleanPath(Folder))
            VET->BrowseTo(QDir::cleanPath(Folder));
    }
    ShowWaitCount();
}

void TfmBatchOperate::AddToDo(const QStringList &Files)
{
    for (const QString &F : Files)
        if (!ToDo.contains(F))
            ToDo << F;
    FillToDoView();
    SyncToDoList();
}

void TfmBatchOperate::MyFileLBInitNode(TExplorerNode *Node)
{
    // A name that is not text cannot be ticked: no path reaches its file.
    Node->CheckBox = !Node->NS.Folder && !Node->NS.UnreadableName();
    Node->Checked = Node->CheckBox && FileList.contains(Node->NS.FullPath);
}

void TfmBatchOperate::MyFileLBSelectionChanged()
{
    const QStringList Now = MyFileLB->SelectedPaths();
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *N = MyFileLB->GetChildByIndex(i);
        const bool Selected = Now.contains(N->NS.FullPath);
        if (Selected && !FSelectedBefore.contains(N->NS.FullPath))
            MyFileLB->SetChecked(N, true);
        else if (!Selected && FSelectedBefore.contains(N->NS.FullPath))
            MyFileLB->SetChecked(N, false);
    }
    FSelectedBefore = Now;
}

void TfmBatchOperate::SyncToDoList()
{
    QSet<QString> Ticked;
    bool Changed = false;
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *N = MyFileLB->GetChildByIndex(i);
        if (!N->Checked)
            continue;
        Ticked.insert(N->NS.FullPath);
        if (!ToDo.contains(N->NS.FullPath)) {
            ToDo << N->NS.FullPath;
            Changed = true;
        }
    }
    const QString Folder = CurrentFolder();
    if (!Folder.isEmpty())
        for (qsizetype i = ToDo.size() - 1; i >= 0; --i)
            if (FolderOf(ToDo[i]) == Folder && !Ticked.contains(ToDo[i])) {
                ToDo.removeAt(i);
                Changed = true;
            }
    if (Changed)
        FillToDoView();
    ShowToDoCount();
}

void TfmBatchOperate::FillToDoView()
{
    ListSelFile->Clear();
    for (const QString &F : ToDo)
        ListSelFile->AddCustomItem(TNamespace::FromPath(F));
    ListSelFile->RepaintList();
}

void TfmBatchOperate::ShowToDoCount()
{
    lblSelCount->setText(QStringLiteral("待处理图片\r\n%1 张").arg(ToDo.size()));
}

void TfmBatchOperate::ShowWaitCount()
{
    lblWaitSel->setText(QStringLiteral("可选择图片\r\n%1 张").arg(MyFileLB->RootChildCount()));
}

void TfmBatchOperate::BtnSelAllClick(int Tag)
{
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *N = MyFileLB->GetChildByIndex(i);
        MyFileLB->SetChecked(N, Tag == 0 ? true : Tag == 1 ? false : !N->Checked);
    }
    SyncToDoList();
    MyFileLB->RepaintList();
    ListSelFile->RepaintList();
}

void TfmBatchOperate::BtnRemoveSelClick()
{
    Timer1->stop();
    const QString Folder = CurrentFolder();
    const QStringList Selected = ListSelFile->SelectedPaths();
    for (const QString &Path : Selected) {
        if (FolderOf(Path) == Folder)
            for (int i = 0; i < MyFileLB->RootChildCount(); ++i)
                if (TExplorerNode *N = MyFileLB->GetChildByIndex(i); N->NS.FullPath == Path)
                    MyFileLB->SetChecked(N, false);
        ToDo.removeAll(Path);
    }
    FillToDoView();
    SyncToDoList();
    MyFileLB->RepaintList();
}

void TfmBatchOperate::ListSelFileDblClick()
{
    Timer1->start();
}

void TfmBatchOperate::SpeedButton5Click()
{
    ToDo.clear();
    FillToDoView();
    ShowToDoCount();
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i)
        MyFileLB->SetChecked(MyFileLB->GetChildByIndex(i), false);
    MyFileLB->RepaintList();
}

void TfmBatchOperate::SetViewMode(int Mode)
{
    if (Mode == 4) {
        MyFileLB->SetViewStyle(vsxReport);
    } else {
        Mode = Mode == 5 ? 5 : 0;
        MyFileLB->ThumbsOptions().SetDetails(Mode == 0);
        MyFileLB->SetViewStyle(vsxThumbs);
    }
    ViewMode = Mode;
    NView0->setChecked(Mode == 0);
    NView4->setChecked(Mode == 4);
    NView5->setChecked(Mode == 5);
}

void TfmBatchOperate::tBtnViewClick()
{
    SetViewMode(ViewMode == 0 ? 4 : ViewMode == 4 ? 5 : 0);
}

// ---------------------------------------------------------------- output folder

void TfmBatchOperate::rbPathClick()
{
    const bool Free = rbFreePath->isChecked();
    EditDesPath->setEnabled(Free);
    btnSelPath->setEnabled(Free);
}

void TfmBatchOperate::btnSelPathClick()
{
    QString Folder;
    if (SelectFolder(EditDesPath->text(), QStringLiteral("选择图片存放文件夹："), Folder))
        EditDesPath->setText(Folder);
}

// ---------------------------------------------------------------- tasks and the run

void TfmBatchOperate::StartAction(int Tag, const QString &SchemeEntry)
{
    if (Running())
        return;
    if (ToDo.isEmpty()) {
        ShowMessage(QStringLiteral("请选择准备处理的图片！"));
        return;
    }
    if (rbFreePath->isChecked()) {
        const QString Folder = EditDesPath->text().trimmed();
        if (Folder.isEmpty()) {
            ShowMessage(QStringLiteral("请选择需要保存的指定文件夹！"));
            return;
        }
        if (!QFileInfo(Folder).isDir()) {
            ShowMessage(QStringLiteral("指定的文件夹“%1”不存在，请选择需要保存的指定文件夹！").arg(Folder));
            return;
        }
    }
    const QString Sample = ToDo.first();
    QString Text;
    if (Tag == 51) {
        QList<TBatchSchemeRow> Rows;
        if (!ConfirmScheme(SchemeEntry, Rows))
            return;
        Text = SchemeActions(Rows);
    } else if (GetActionText)
        Text = GetActionText(Tag, Sample);
    // Display texts go line by line: a "$#," inside a value stays.
    ActionLines = SplitActionList(EscapeActionMinus(Text.trimmed()));
    if (ActionLines.isEmpty())
        return;
    StartRun();
}

bool TfmBatchOperate::ConfirmScheme(const QString &SchemeEntry, QList<TBatchSchemeRow> &Rows)
{
    // A scheme from the menu runs on the user's pictures at once: its steps are
    // shown first.
    const QString Name = SchemeEntry.section(QLatin1Char('/'), 0, 0);
    if (!QFileInfo::exists(TfmBatchCombine::SchemeFolder() + SchemeEntryToFileName(SchemeEntry))) {
        ShowMessage(QStringLiteral("方案“%1”的文件已不存在！").arg(Name));
        // The menu whose item ran this is rebuilt once it has finished.
        QMetaObject::invokeMethod(this, [this] { BuildSchemeMenu(); }, Qt::QueuedConnection);
        return false;
    }
    QString Error;
    Rows = LoadSchemeRows(TfmBatchCombine::SchemeFolder() + SchemeEntryToFileName(SchemeEntry), &Error);
    if (!Error.isEmpty()) {
        ShowMessage(QStringLiteral("无法读取方案“%1”：%2").arg(Name, Error));
        return false;
    }
    QStringList Steps;
    for (const TBatchSchemeRow &Row : Rows)
        if (Row.Ticked)
            Steps << QStringLiteral("%1. %2").arg(Steps.size() + 1).arg(Row.Caption);
    if (Steps.isEmpty()) {
        ShowMessage(QStringLiteral("方案“%1”中没有可执行的动作！").arg(Name));
        return false;
    }
    return ConfirmOkCancel(QStringLiteral("即将按方案“%1”处理 %2 张图片，依次执行：\r\n%3\r\n\r\n请确定是否开始处理？")
                               .arg(Name)
                               .arg(ToDo.size())
                               .arg(Steps.join(QStringLiteral("\r\n")))) == QMessageBox::Ok;
}

void TfmBatchOperate::SetPicking(bool Picking)
{
    PanelLeft->setEnabled(Picking);
    PanelRight->setEnabled(Picking);
    ToolBar1->setEnabled(Picking);
    PanelProgress->setVisible(!Picking);
}

void TfmBatchOperate::StartRun()
{
    FileList = ToDo;
    Info.SaveToSelf = rbOriPath->isChecked() ? 1 : 0;
    Info.SaveTo = EditDesPath->text().trimmed();
    if (!Info.SaveTo.isEmpty() && !Info.SaveTo.endsWith(QLatin1Char('/')))
        Info.SaveTo += QLatin1Char('/');
    FRunner = std::make_unique<TBatchRunner>();
    FRunner->Actions = ActionLines;
    FRunner->Files = ToDo;
    FRunner->Info = Info;
    FRunner->OnProgress = [this](const TBatchProgress &P) {
        QMetaObject::invokeMethod(this, [this, P] {
            Progress->setValue(P.Percent);
            lblProgress->setText(QStringLiteral("整体进度：%1%").arg(P.Percent));
            lblCurrFile->setText(P.FileName);
            lblCurrOperate->setText(P.Operation);
        }, Qt::QueuedConnection);
    };
    FRunner->OnExistPrompt = [this](const QString &Source, const QString &Target, bool All) {
        int Answer = eaCancel;
        QMetaObject::invokeMethod(this, [&] { Answer = AskExist ? AskExist(Source, Target, All) : eaSkip; },
                                  Qt::BlockingQueuedConnection);
        return Answer;
    };
    SetPicking(false);
    Label1->setText(QStringLiteral("批量处理操作：%1 个   处理图片数：%2 个").arg(ActionLines.size()).arg(ToDo.size()));
    lblCurrOperate->setText(QStringLiteral("当前正在进行：批量处理"));
    Progress->setValue(0);
    lblProgress->setText(QStringLiteral("整体进度：0%"));
    TBatchRunner *Runner = FRunner.get();
    FThread = std::thread([this, Runner] {
        const TBatchReport Report = Runner->Run();
        QMetaObject::invokeMethod(this, [this, Report] { RunDone(Report); }, Qt::QueuedConnection);
    });
}

void TfmBatchOperate::RunDone(const TBatchReport &Report)
{
    if (FThread.joinable())
        FThread.join();
    FRunner.reset();
    LastReport = Report;
    Progress->setValue(100);
    lblProgress->setText(QStringLiteral("整体进度：100%"));
    if (ShowMessage)
        ShowMessage(Report.Summary());
    emit RunFinished();
    // One window serves one run.
    SetModalResult(mrOk);
}

void TfmBatchOperate::BtnStopClick()
{
    if (FRunner)
        FRunner->Stop = true;
}

void TfmBatchOperate::tBtnAdvanceClick()
{
    ShowBatchAdvanceDialog(Info);
}

void TfmBatchOperate::tBtnRenameClick()
{
    if (RenameFiles && RenameFiles(ToDo))
        SetModalResult(mrOk);
}

bool ShowBatchOperateDialog(QWidget *View, TColor BackColor, QString &LastFolder, int Task, QStringList &Files)
{
    TfmBatchOperate Form;
    if (!Form.ApplyTask(Task))
        return false;
    Form.MyFileLB->SetColor(BackColor);
    Form.ListSelFile->SetColor(BackColor);
    for (TVirtualExplorerListviewEx *List : {Form.MyFileLB, Form.ListSelFile}) {
        List->Colors.FileTextColor = SkinLabelColor;
        List->Colors.FolderTextColor = SkinLabelColor;
        List->Colors.CompressedTextColor = SkinLabelColor;
    }
    QPalette P = Form.VET->palette();
    P.setColor(QPalette::Base, TColorToQColor(BackColor));
    P.setColor(QPalette::Text, TColorToQColor(SkinLabelColor));
    Form.VET->setPalette(P);
    Form.View = View;
    Form.FileList = Files;
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    Form.ToDo.clear();
    for (const QString &F : Files)
        if (!Form.ToDo.contains(F))
            Form.ToDo << F;
    Form.OpenFolder(LastFolder);
    Form.FillToDoView();
    Form.SyncToDoList();
    Form.ShowModal();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.WriteSettings(Ini);
    }
    Form.MyFileLB->ThumbsOptions().RestoreThumbSize();
    if (!Form.CurrentFolder().isEmpty())
        LastFolder = Form.CurrentFolder();
    Files = Form.FileList;
    if (View)
        View->show();
    return Form.LastReport.Total > 0;
}
