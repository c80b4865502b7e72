#include "online/ui/uSelWebAlbum.h"

#include "animation/ui/uStatSlideInfo.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uWebUpload.h"
#include "online/ui/uFrameTravel.h"
#include "online/ui/uWebLogin.h"
#include "platform/classes/SmallFile.h"
#include "platform/forms/Named.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

TfmSelWebAlbum *fmSelWebAlbum = nullptr;

namespace {

constexpr int AlbumsPerPage = 20;
const int Widths[] = {2560, 2048, 1800, 1600, 1280, 1024, 800, 640};

QString Ovix2Ini()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
}

QPushButton *Button(const char *Name, const QString &Caption, int Tag = 0)
{
    auto *B = Named(new QPushButton(Caption), Name);
    SetTag(B, Tag);
    return B;
}

QHBoxLayout *Row(std::initializer_list<QWidget *> Widgets, bool StretchFirst = true)
{
    auto *L = new QHBoxLayout;
    if (StretchFirst)
        L->addStretch();
    for (QWidget *W : Widgets)
        L->addWidget(W);
    return L;
}

bool IsHttp(const QString &Address)
{
    return Address.toLower().startsWith(QLatin1String("http://")) ||
           Address.toLower().startsWith(QLatin1String("https://"));
}

} // namespace

QStringList LoadLinkFormats(const QString &FileName, const QString &Default)
{
    QStringList Formats;
    // A list of a few dozen lines; anything far larger is not one.
    constexpr int64_t LinkFormatsLimit = 1 << 20;
    QByteArray Bytes;
    if (ReadSmallFile(FileName, LinkFormatsLimit, Bytes) == 0) {
        const QString Text = AnsiToWide(Bytes.toStdString());
        for (const QString &Line : Text.split(QLatin1Char('\n')))
            if (Line.contains(QLatin1Char(',')))
                Formats << Line.trimmed();
    }
    if (Formats.isEmpty())
        Formats << (Default.isEmpty() ? QStringLiteral("图片URL地址:http://..,[地址]") : Default);
    return Formats;
}

QString MakeLinkCode(const QString &Template, const QString &Title, const QString &Address)
{
    QString Code = Template;
    Code.replace(QStringLiteral("[标题]"), Title);
    Code.replace(QStringLiteral("[地址]"), Address);
    return Code;
}

// ---- the wizard

TfmSelWebAlbum::TfmSelWebAlbum(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmSelWebAlbum"));
    SetCaption(QStringLiteral("上传相片"));
    setWindowModality(Qt::ApplicationModal);
    fmSelWebAlbum = this;
    PageControl = Named(new QTabWidget, "PageControl1");
    setCentralWidget(PageControl);

    // page 0: the album
    Page0 = new QWidget;
    LabelStatus = Named(new QLabel, "LabelStatus");
    lvWebAlbum = Named(new QTreeWidget, "lvWebAlbum");
    lvWebAlbum->setRootIsDecorated(false);
    lvWebAlbum->setHeaderLabels({QStringLiteral("相册名称"), QStringLiteral("相片数"), QStringLiteral("尺寸"),
                                 QStringLiteral("创建时间"), QStringLiteral("更新时间"), QString()});
    lvWebAlbum->setColumnHidden(5, true);
    lvWebAlbum->header()->resizeSection(0, 140);
    BtnPrev = Button("BtnPrev", QStringLiteral("上一页"), 0);
    BtnNext = Button("BtnNext", QStringLiteral("下一页"), 1);
    BtnNewFolder = Button("BtnNewFolder", QStringLiteral("新建"));
    BtnOK = Button("BtnOK", QStringLiteral("下一步(&N)"));
    BtnCancel = Button("BtnCancel", QStringLiteral("取消(&C)"));
    auto *L0 = new QVBoxLayout(Page0);
    L0->addWidget(LabelStatus);
    L0->addWidget(lvWebAlbum, 1);
    auto *Nav = Row({BtnPrev, BtnNext}, false);
    Nav->addStretch();
    Nav->addWidget(BtnNewFolder);
    Nav->addWidget(BtnOK);
    Nav->addWidget(BtnCancel);
    L0->addLayout(Nav);

    // page 1: the settings
    Page1 = new QWidget;
    rgUploadMode = Named(new QGroupBox(QStringLiteral("上传模式")), "rgUploadMode");
    rbForeground = new QRadioButton(QStringLiteral("前台上传（显示上传进度，完成立即获得外链地址，推荐使用）"));
    rbBackground = new QRadioButton(QStringLiteral("后台上传（上传同时可继续其它操作）"));
    auto *ModeL = new QVBoxLayout(rgUploadMode);
    ModeL->addWidget(rbForeground);
    ModeL->addWidget(rbBackground);
    cbSize = Named(new QCheckBox(QStringLiteral("上传图片大小设置（不选择将使用相册属性调节大小）")), "cbSize");
    gbSize = Named(new QGroupBox, "gbSize");
    cbWidth = Named(new QComboBox, "cbWidth");
    auto *SizeL = new QHBoxLayout(gbSize);
    SizeL->addWidget(new QLabel(QStringLiteral("宽度不超过")));
    SizeL->addWidget(cbWidth);
    SizeL->addWidget(new QLabel(QStringLiteral("px，高度将按比例自动调节")));
    SizeL->addStretch();
    Button4 = Button("Button4", QStringLiteral("确定(&O)"));
    Button5 = Button("Button5", QStringLiteral("取消(&C)"));
    BtnPrevStep = Button("BtnPrevStep", QStringLiteral("上一步(&P)"));
    auto *L1 = new QVBoxLayout(Page1);
    L1->addWidget(rgUploadMode);
    L1->addWidget(cbSize);
    L1->addWidget(gbSize);
    L1->addStretch();
    L1->addLayout(Row({BtnPrevStep, Button4, Button5}));

    // page 2: the progress
    Page2 = new QWidget;
    lblTotal = Named(new QLabel(QStringLiteral("上传相片：0 张")), "lblTotal");
    lblCurr = Named(new QLabel(QStringLiteral("正在上传：")), "lblCurr");
    lblProgress = Named(new QLabel(QStringLiteral("上传进度：0%")), "lblProgress");
    ProgressBar1 = Named(new QProgressBar, "ProgressBar1");
    Button1 = Button("Button1", QStringLiteral("取消上传(&C)"), 0);
    auto *L2 = new QVBoxLayout(Page2);
    for (QWidget *W : std::initializer_list<QWidget *>{lblTotal, lblCurr, lblProgress, ProgressBar1})
        L2->addWidget(W);
    L2->addStretch();
    L2->addLayout(Row({Button1}));

    // page 3: the link codes
    Page3 = new QWidget;
    lvFileUp = Named(new QTreeWidget, "lvFileUp");
    lvFileUp->setRootIsDecorated(false);
    lvFileUp->setHeaderLabels({QStringLiteral("原文件"), QStringLiteral("外链地址")});
    lvFileUp->header()->resizeSection(0, 160);
    cbPicType = Named(new QComboBox, "cbPicType");
    cbPicSize = Named(new QComboBox, "cbPicSize");
    cbPicSize->addItems({QStringLiteral("小图(不超过520)"), QStringLiteral("大图")});
    BtnCopyUrl = Button("BtnCopyUrl", QStringLiteral("复制选中代码"), 0);
    Button3 = Button("Button3", QStringLiteral("所有代码"), 1);
    Button2 = Button("Button2", QStringLiteral("返回(&X)"), 1);
    TntMemo1 = Named(new QPlainTextEdit, "TntMemo1");
    TntMemo1->setMaximumHeight(60);
    auto *L3 = new QVBoxLayout(Page3);
    L3->addWidget(lvFileUp, 1);
    auto *Fmt = new QHBoxLayout;
    Fmt->addWidget(new QLabel(QStringLiteral("格式")));
    Fmt->addWidget(cbPicType, 1);
    Fmt->addWidget(cbPicSize);
    L3->addLayout(Fmt);
    L3->addWidget(TntMemo1);
    L3->addLayout(Row({BtnCopyUrl, Button3, Button2}));

    PageControl->addTab(Page0, QStringLiteral("选择上传相册"));
    PageControl->addTab(Page1, QStringLiteral("上传设置"));
    PageControl->addTab(Page2, QStringLiteral("上传进度"));
    PageControl->addTab(Page3, QStringLiteral("获取外链代码"));
    RefreshTimer = new QTimer(this);
    RefreshTimer->setSingleShot(true);
    RefreshTimer->setInterval(20);

    connect(BtnPrev, &QPushButton::clicked, this, [this] { BtnPageClick(0); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { BtnPageClick(1); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    for (QPushButton *B : {BtnCancel, Button5, Button2})
        connect(B, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(Button1, &QPushButton::clicked, this, [this] { Cancelled = true; });
    connect(BtnPrevStep, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(BtnNewFolder, &QPushButton::clicked, this, [this] { BtnNewFolderClick(); });
    connect(cbSize, &QCheckBox::toggled, gbSize, &QWidget::setEnabled);
    connect(BtnCopyUrl, &QPushButton::clicked, this, [this] { CopyCodes(0); });
    connect(Button3, &QPushButton::clicked, this, [this] { CopyCodes(1); });
    connect(lvWebAlbum, &QTreeWidget::itemDoubleClicked, this, [this] { BtnOKClick(); });
    connect(RefreshTimer, &QTimer::timeout, this, [this] { LoadAlbumList(); });
    Net = std::make_unique<TZyNet>(TZyNet::TStatusEvent{}, TZyNet::TProgressEvent{},
                                   [this](int64_t Sent, int64_t Total) { UploadProgress(Sent, Total); });
    BtnOK->setDefault(true);
    resize(680, 460);
}

TfmSelWebAlbum::~TfmSelWebAlbum()
{
    if (fmSelWebAlbum == this)
        fmSelWebAlbum = nullptr;
}

void TfmSelWebAlbum::ReadSettings()
{
    TmhQuickIni Ini(Ovix2Ini());
    (Ini.ReadInteger("SelWAlbum", "bgUp2", 0) == 1 ? rbBackground : rbForeground)->setChecked(true);
    cbPicSize->setCurrentIndex(std::clamp(Ini.ReadInteger("SelWAlbum", "pSize1", 1), 0, 1));
    cbSize->setChecked(Ini.ReadBool("SelWAlbum", "chkSize", false));
    gbSize->setEnabled(cbSize->isChecked());
    const int Max = UserInfo().MaxWidth;
    cbWidth->clear();
    for (int W : Widths)
        if (Max <= 500 || W <= Max)
            cbWidth->addItem(QString::number(W));
    cbWidth->setCurrentIndex(0);
    const int Remembered = cbWidth->findText(AnsiToWide(Ini.ReadString("SelWAlbum", "Width", "0")));
    if (Remembered >= 0)
        cbWidth->setCurrentIndex(Remembered);
}

void TfmSelWebAlbum::WriteSettings()
{
    TmhQuickIni Ini(Ovix2Ini());
    Ini.WriteInteger("SelWAlbum", "bgUp2", rbBackground->isChecked() ? 1 : 0);
    if (PageControl->currentWidget() == Page3) {
        Ini.WriteInteger("SelWAlbum", "pSize1", cbPicSize->currentIndex());
        Ini.WriteInteger("SelWAlbum", "pType", cbPicType->currentIndex());
    }
    Ini.WriteBool("SelWAlbum", "chkSize", cbSize->isChecked());
    if (cbWidth->currentIndex() >= 0)
        Ini.WriteString("SelWAlbum", "Width", WideToAnsi(cbWidth->currentText()));
}

void TfmSelWebAlbum::LoadAlbumList()
{
    const TUserInfo Info = UserInfo();
    TZyNet ListNet;
    const QString Reply = NetGetText(ListNet, AlbumListUrl(Info.UserID, Info.Pass));
    QStringList Lines;
    for (const QString &Line : Reply.split(QLatin1Char('\n')))
        if (!Line.trimmed().isEmpty())
            Lines << Line.trimmed();
    SetAlbumLines(Lines);
}

void TfmSelWebAlbum::SetAlbumLines(const QStringList &Lines)
{
    Albums = Lines;
    PageCount = int((Albums.size() + AlbumsPerPage - 1) / AlbumsPerPage);
    ShowAlbumPage(Albums.isEmpty() ? 0 : 1);
}

void TfmSelWebAlbum::ShowAlbumPage(int Page)
{
    AlbumPage = Page;
    const int Row = lvWebAlbum->indexOfTopLevelItem(lvWebAlbum->currentItem());
    lvWebAlbum->clear();
    if (Page >= 1) {
        const int Last = std::min<int>(int(Albums.size()) - 1, Page * AlbumsPerPage - 1);
        for (int I = (Page - 1) * AlbumsPerPage; I <= Last; ++I) {
            const TCommaFields F(Albums[I]);
            const QString Width = F.Item(5).trimmed();
            const QString Size = Width == QLatin1String("0")
                                     ? QStringLiteral("最大尺寸")
                                     : QStringLiteral("%1*%2").arg(Width).arg(Width.toInt() * 5);
            lvWebAlbum->addTopLevelItem(
                new QTreeWidgetItem({F.Item(1), F.Item(2), Size, F.Item(3), F.Item(4), F.Item(0)}));
        }
    }
    if (lvWebAlbum->topLevelItemCount() > 0)
        lvWebAlbum->setCurrentItem(lvWebAlbum->topLevelItem(std::clamp(Row, 0, lvWebAlbum->topLevelItemCount() - 1)));
    LabelStatus->setText(QStringLiteral("相册目录 %1 个，当前页 %2/%3").arg(Albums.size()).arg(AlbumPage).arg(PageCount));
    BtnPrev->setEnabled(AlbumPage > 1);
    BtnNext->setEnabled(AlbumPage < PageCount);
}

void TfmSelWebAlbum::BtnPageClick(int Tag)
{
    if (Tag == 0 && AlbumPage > 1)
        ShowAlbumPage(AlbumPage - 1);
    else if (Tag == 1 && AlbumPage < PageCount)
        ShowAlbumPage(AlbumPage + 1);
}

int TfmSelWebAlbum::SelectedAlbum() const
{
    const QTreeWidgetItem *Item = lvWebAlbum->currentItem();
    return Item ? Item->text(5).toInt() : 0;
}

int TfmSelWebAlbum::SelectedAlbumWidth() const
{
    const QTreeWidgetItem *Item = lvWebAlbum->currentItem();
    return Item ? Item->text(2).section(QLatin1Char('*'), 0, 0).toInt() : 0;
}

void TfmSelWebAlbum::ShowPage(int Index)
{
    QWidget *Pages[] = {Page0, Page1, Page2, Page3};
    for (int I = 0; I < 4; ++I)
        PageControl->setTabVisible(I, I == Index);
    PageControl->setCurrentWidget(Pages[Index]);
    if (Index == 0 && !lvWebAlbum->currentItem() && lvWebAlbum->topLevelItemCount() > 0)
        lvWebAlbum->setCurrentItem(lvWebAlbum->topLevelItem(0));
}

void TfmSelWebAlbum::BtnOKClick()
{
    if (PageControl->currentWidget() == Page0) {
        if (!lvWebAlbum->currentItem()) {
            ShowInfoBox(QStringLiteral("请选择相册目录！"));
            return;
        }
        ChosenAlbum = SelectedAlbum();
        if (ChosenAlbum < 1)
            SetModalResult(mrCancel);
        else
            ShowPage(1);
        return;
    }
    if (PageControl->currentWidget() != Page1)
        return;
    if (cbSize->isChecked()) {
        const TUserInfo Info = UserInfo();
        TZyNet SetNet;
        if (NetGetText(SetNet, SetAlbumWidthUrl(Info.UserID, Info.Pass, ChosenAlbum, cbWidth->currentText())) !=
            QLatin1String("1")) {
            ShowInfoBox(QStringLiteral("无法设置上传图片的大小！"));
            return;
        }
    }
    if (rbBackground->isChecked()) {
        SetModalResult(mrOk);
        return;
    }
    lblTotal->setText(QStringLiteral("上传相片：%1 张").arg(Files.size()));
    ForegroundUpload();
}

void TfmSelWebAlbum::ForegroundUpload()
{
    ShowPage(2);
    const QString Width = cbSize->isChecked() ? cbWidth->currentText()
                                              : QString::number(std::max(0, SelectedAlbumWidth()));
    const TUserInfo Info = UserInfo();
    const int N = int(Files.size());
    for (int I = 1; I <= N && !Cancelled; ++I) {
        CurrentFile = I;
        const QString &File = Files[I - 1];
        lblCurr->setText(QStringLiteral("正在上传：第%1张，%2").arg(I).arg(File));
        QCoreApplication::processEvents();
        if (Cancelled)
            break;
        QString Result;
        const bool Ok = UploadPictureNow(*Net, QString::number(Info.UserID), Info.Pass, false, File, Result, Width,
                                         QString::number(ChosenAlbum));
        lvFileUp->addTopLevelItem(new QTreeWidgetItem({QFileInfo(File).fileName(), Result}));
        if (!Ok) {
            lvFileUp->addTopLevelItem(
                new QTreeWidgetItem({QStringLiteral("..."), QStringLiteral("上传时出现错误，请检查问题后重新上传！")}));
            break;
        }
        if (Cancelled)
            break;
        ProgressBar1->setValue(int(std::lround(I * 100.0 / N)));
        lblProgress->setText(QStringLiteral("上传进度：%1%").arg(ProgressBar1->value()));
    }
    if (Cancelled) {
        SetModalResult(mrCancel);
        return;
    }
    Formats = LoadLinkFormats(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Extend/EffLib/LinkCode.txt"));
    cbPicType->clear();
    for (const QString &F : Formats)
        cbPicType->addItem(F.section(QLatin1Char(','), 0, 0));
    int Type = 0;
    try {
        TmhQuickIni Ini(Ovix2Ini());
        Type = Ini.ReadInteger("SelWAlbum", "pType", 0);
    } catch (...) {
    }
    cbPicType->setCurrentIndex(Type >= 0 && Type < Formats.size() ? Type : 0);
    ShowPage(3);
}

void TfmSelWebAlbum::UploadProgress(int64_t Sent, int64_t Total)
{
    if (Cancelled) {
        Net->CloseConnection(true);
        return;
    }
    if (Total <= 0 || Files.isEmpty())
        return;
    const int N = int(Files.size()), I = CurrentFile;
    const long Base = std::lround((I * 100.0 - 100) / N);
    const long Pos = Base + std::lround((std::lround(I * 100.0 / N) - Base) * double(Sent) / double(Total));
    ProgressBar1->setValue(int(Pos));
    lblProgress->setText(QStringLiteral("上传进度：%1%").arg(Pos));
    QCoreApplication::processEvents();
}

void TfmSelWebAlbum::CopyCodes(int Tag)
{
    if (lvFileUp->topLevelItemCount() == 0)
        return;
    QList<QTreeWidgetItem *> Rows;
    if (Tag == 0) {
        QTreeWidgetItem *Item = lvFileUp->currentItem();
        if (!Item) {
            ShowInfoBox(QStringLiteral("请选择要复制的地址！"));
            return;
        }
        if (!IsHttp(Item->text(1))) {
            ShowInfoBox(QStringLiteral("该图片上传失败，请另行选择！"));
            return;
        }
        Rows << Item;
    } else {
        for (int I = 0; I < lvFileUp->topLevelItemCount(); ++I)
            Rows << lvFileUp->topLevelItem(I);
    }
    TntMemo1->clear();
    const QString Template = Formats.value(cbPicType->currentIndex()).section(QLatin1Char(','), 1).trimmed();
    QStringList Codes;
    for (QTreeWidgetItem *Item : Rows) {
        QString Address = Item->text(1);
        if (!IsHttp(Address))
            continue;
        if (cbPicSize->currentIndex() == 0)
            Address.replace(QStringLiteral("/3/"), QStringLiteral("/2/"));
        Codes << MakeLinkCode(Template, QFileInfo(Item->text(0)).completeBaseName(), Address);
    }
    const QString Text = Codes.join(QLatin1Char('\n')).trimmed();
    TntMemo1->setPlainText(Text);
    if (Text.isEmpty()) {
        ShowInfoBox(QStringLiteral("没有满足要求的外链地址，请返回重新上传！"));
        return;
    }
    TntMemo1->selectAll();
    QApplication::clipboard()->setText(Text);
    ShowInfoBox(QStringLiteral("外链地址已复制到剪贴板，请在使用的输入框中粘贴地址！"));
}

void TfmSelWebAlbum::BtnNewFolderClick()
{
    QString Name, Pass;
    int Access = 0;
    if (ShowNewWebAlbumDialog(Name, Pass, Access))
        QueueNewAlbum(Name, QString::number(Access), Pass);
}

void TfmSelWebAlbum::closeEvent(QCloseEvent *Event)
{
    Cancelled = true;
    TForm::closeEvent(Event);
}

bool ShowSelWebAlbumDialog(const QStringList &Files, int &AlbumID, int &MaxWidth)
{
    if (Files.isEmpty())
        return false;
    TfmSelWebAlbum Wizard;
    Wizard.Files = Files;
    try {
        Wizard.ReadSettings();
    } catch (...) {
    }
    Wizard.LoadAlbumList();
    Wizard.SetCaption(QStringLiteral("上传相片 %1 张 ").arg(Files.size()));
    if (AlbumID < 1) {
        Wizard.ShowPage(0);
    } else {
        Wizard.ChosenAlbum = AlbumID;
        Wizard.ShowPage(1);
    }
    const bool Ok = Wizard.ShowModal() == mrOk;
    bool Background = false;
    if (Ok && Wizard.rbBackground->isChecked() && Wizard.ChosenAlbum > 0) {
        AlbumID = Wizard.ChosenAlbum;
        MaxWidth = Wizard.cbSize->isChecked() ? Wizard.cbWidth->currentText().toInt() : Wizard.SelectedAlbumWidth();
        Background = AlbumID > 0;
    }
    try {
        Wizard.WriteSettings();
    } catch (...) {
    }
    return Background;
}

// ---- new album

TfmNewWebAlbum::TfmNewWebAlbum(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmNewWebAlbum"));
    SetCaption(QStringLiteral("新建相册目录"));
    setWindowModality(Qt::ApplicationModal);
    auto *Body = new QWidget(this);
    setCentralWidget(Body);
    GroupBox1 = Named(new QGroupBox, "GroupBox1");
    EditAlbumName = Named(new QLineEdit, "EditAlbumName");
    cbAccess = Named(new QComboBox, "cbAccess");
    cbAccess->addItems({QStringLiteral("公开相册"), QStringLiteral("半公开相册"), QStringLiteral("私有相册")});
    EditAccessPass = Named(new QLineEdit, "EditAccessPass");
    EditAccessPass->setEnabled(false);
    auto *Form = new QFormLayout(GroupBox1);
    Form->addRow(QStringLiteral("目录名称"), EditAlbumName);
    Form->addRow(QStringLiteral("目录属性"), cbAccess);
    Form->addRow(QStringLiteral("访问密码"), EditAccessPass);
    BtnOK = Button("BtnOK", QStringLiteral("确定(&O)"));
    BtnCancel = Button("BtnCancel", QStringLiteral("取消(&C)"));
    BtnOK->setDefault(true);
    SetCancelButton(BtnCancel);
    auto *L = new QVBoxLayout(Body);
    L->addWidget(GroupBox1);
    L->addLayout(Row({BtnOK, BtnCancel}));
    resize(320, 200);
    connect(cbAccess, &QComboBox::currentIndexChanged, this,
            [this](int Index) { EditAccessPass->setEnabled(Index == 1); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmNewWebAlbum::BtnOKClick()
{
    EditAlbumName->setText(EditAlbumName->text().trimmed());
    EditAccessPass->setText(EditAccessPass->text().trimmed());
    if (EditAlbumName->text().isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入添加相册的目录名称！"));
        EditAlbumName->setFocus();
        return;
    }
    if (cbAccess->currentIndex() == 1 && EditAccessPass->text().isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入半公开相册的访问密码！"));
        EditAccessPass->setFocus();
        return;
    }
    SetModalResult(mrOk);
}

bool ShowNewWebAlbumDialog(QString &Name, QString &Pass, int &Access)
{
    TfmNewWebAlbum Dialog;
    if (Dialog.ShowModal() != mrOk)
        return false;
    Name = Dialog.EditAlbumName->text();
    Access = Dialog.cbAccess->currentIndex();
    Pass = Access == 1 ? Dialog.EditAccessPass->text() : QString();
    return true;
}

void CopyTextToClipboard(QWidget *, const QString &Text, const QString &DoneMessage)
{
    QClipboard *Clipboard = QApplication::clipboard();
    if (!Clipboard) {
        ShowInfoBox(QStringLiteral("复制到剪贴板错误，请联系Ovix客服！"));
        return;
    }
    Clipboard->setText(Text);
    if (!DoneMessage.isEmpty())
        ShowInfoBox(DoneMessage);
}

void UploadPictureToWebAlbum(TPortalHost &Host, const QString &FileName, int Tag, QWidget *View)
{
    if (UserInfo().UserID == 0) {
        if (OpenSignedPortalPage(Host, Tag, View) || UserInfo().UserID == 0)
            return;
    }
    int Album = 0, Width = UploadMaxWidth;
    if (!PortalDialogs.ShowSelWebAlbumDialog({FileName}, Album, Width))
        return;
    UploadMaxWidth = Width;
    ShowStatSlideInfo(QStringLiteral("正在后台自动上传 1 张图片！\r\n可以继续其它操作，无须等待。"), QStringLiteral("关闭"),
                      true);
    QueueUploadPicture(Album, 0, Width, FileName);
    QueuePortalCommand(UploadQueue, QStringLiteral("type=%1,\"URL=%2\",Num=1").arg(22).arg(QString()), false);
}
