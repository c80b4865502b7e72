#include "batch/ui/uBatchCombine.h"

#include "batch/ui/uBatchCompress.h"
#include "batch/ui/uBatchConvert.h"
#include "batch/ui/uBatchPosition.h"
#include "batch/ui/uBatchRotate.h"
#include "batch/ui/uBatchStamp.h"
#include "batch/ui/uBatchWord.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "decorate/ui/uBatchFrameDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum { RoleType = Qt::UserRole + 1, RoleAction, RoleMirror };

struct TButtonDef {
    int Page;
    const char *Caption;
    const char *Hint;
    int Tag;
};
const TButtonDef Buttons[] = {
    {0, "缩放", "", 11},         {0, "转换格式", "", 12},   {0, "旋转", "", 13},
    {0, "添加文字", "", 14},     {0, "添加水印", "", 15},   {0, "添加相框", "", 16},
    {0, "JPG限制大小", "限制JPEG文件大小", 17},               {0, "自动裁剪", "", 18},
    {0, "自动锐化", "", 31},     {0, "自动补光", "", 51},   {1, "经典怀旧", "", 36},
    {1, "黑白照片", "", 37},     {1, "底片", "", 38},       {1, "去噪", "", 32},
    {1, "去雾", "", 33},         {1, "曝光修复", "", 34},   {1, "过曝修复", "", 35},
    {2, "数码补光", "", 52},     {2, "数码减光", "", 53},   {2, "自动色阶", "", 54},
    {2, "白平衡", "", 56},       {2, "均衡化", "", 55},     {2, "自动对比度", "", 57},
};

const char *const CropItems[][2] = {
    {"1：1 比例裁剪", "1:1"},        {"3：2 比例裁剪", "3:2"},         {"4：3 比例裁剪", "4:3"},
    {"16：9 比例裁剪", "16:9"},      {nullptr, nullptr},               {"1R/1寸照片裁剪", "35:25"},
    {"2R/2寸照片裁剪", "53:35"},     {"3R/5寸照片裁剪", "127:89"},     {"4R/6寸照片裁剪", "152:102"},
    {"5R/7寸照片裁剪", "178:127"},   {"6R/8寸照片裁剪", "203:152"},    {"8R/10寸照片裁剪", "254:203"},
    {nullptr, nullptr},              {"2代身份证", "26:32"},           {"护照/港澳通行证", "33:48"},
    {"驾驶执照", "22:32"},           {"QQ/MSN/论坛头像", "1:1"},
};

bool IsResizeType(int Type)
{
    return Type == batResize || Type == batResizePreset;
}

bool IsOutput(int Type)
{
    return Type == batConvert || Type == batSizeLimit;
}

int CombineNumberOr(const QString &Text, int Default)
{
    bool Ok = false;
    const int V = Text.toInt(&Ok);
    return Ok ? V : Default;
}

// A scheme name becomes a file name: no separators, no "..", no control characters.
bool IsSafeSchemeName(const QString &Name)
{
    if (Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) || Name.contains(QStringLiteral("..")))
        return false;
    for (QChar C : Name)
        if (C.category() == QChar::Other_Control)
            return false;
    return true;
}

QString DefaultActionLine(int Number, const QString &SampleFile)
{
    switch (Number) {
    case 1: return ShowBatchCompressDialog(true);
    case 2: return ShowBatchConvertDialog();
    case 3: return ShowBatchRotateDialog(true);
    case 4: return ShowBatchWordDialog(SampleFile);
    case 5: return ShowBatchStampDialog(SampleFile);
    case 6: {
        AnsiString Line;
        ShowBatchFrameDialog(SampleFile, Line);
        return StoredTextToPath(Line);
    }
    case 7: return ShowBatchPageDialog(1, SampleFile, QStringLiteral("JPEG限制大小"));
    case 56: return ShowBatchPageDialog(3, SampleFile, QStringLiteral("白平衡"));
    }
    return FormatCorrectionAction(Number);
}

} // namespace

TfmBatchCombine::TfmBatchCombine(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchCombine"));
    SetCaption(QStringLiteral("批量组合处理"));
    resize(640, 480);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    auto *Top = new QHBoxLayout;
    Column->addLayout(Top, 1);

    // Left: the action pages above the scheme list.
    auto *Left = new QVBoxLayout;
    Top->addLayout(Left);
    PageControl1 = Named(new QTabWidget(Client), "PageControl1");
    QGridLayout *Grids[3];
    int Counts[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        auto *Page = new QWidget(PageControl1);
        Grids[p] = new QGridLayout(Page);
        PageControl1->addTab(Page, QString::fromUtf8(p == 0 ? "常用" : p == 1 ? "数码后期" : "色彩"));
    }
    for (const TButtonDef &D : Buttons) {
        auto *B = new QToolButton(PageControl1->widget(D.Page));
        B->setObjectName(QStringLiteral("btnAct%1").arg(D.Tag));
        B->setText(QString::fromUtf8(D.Caption));
        B->setToolTip(QString::fromUtf8(D.Hint));
        B->setMinimumWidth(88);
        ::SetTag(B, D.Tag);
        const int N = Counts[D.Page]++;
        Grids[D.Page]->addWidget(B, N / 2, N % 2);
        ActionButtons << B;
        if (D.Tag == 18) {
            BtnCrop = B;
            connect(B, &QToolButton::clicked, this,
                    [this, B] { PopCrop->popup(B->mapToGlobal(QPoint(0, B->height()))); });
        } else {
            connect(B, &QToolButton::clicked, this, [this, B] {
                ActionButtonClick(GetTag(B), B->toolTip().isEmpty() ? B->text() : B->toolTip());
            });
        }
    }
    for (QGridLayout *G : Grids)
        G->setRowStretch(G->rowCount(), 1);
    PopCrop = Named(new QMenu(this), "PopCrop");
    for (const auto &Item : CropItems) {
        if (!Item[0]) {
            PopCrop->addSeparator();
            continue;
        }
        QAction *A = PopCrop->addAction(QString::fromUtf8(Item[0]));
        const QString Ratio = QString::fromUtf8(Item[1]);
        A->setToolTip(Ratio);
        connect(A, &QAction::triggered, this, [this, Ratio] { CropItemClick(Ratio); });
    }
    Left->addWidget(PageControl1);
    auto *Schemes = new QGroupBox(QStringLiteral("选择方案"), Client);
    auto *SL = new QVBoxLayout(Schemes);
    ListICB = Named(new QListWidget(Schemes), "ListICB");
    SL->addWidget(ListICB);
    Left->addWidget(Schemes, 1);

    // Right: the action list and its buttons.
    auto *Acts = new QGroupBox(QStringLiteral("动作列表 (按顺序执行打勾选取动作)"), Client);
    auto *AL = new QHBoxLayout(Acts);
    lvActList = Named(new QTreeWidget(Acts), "lvActList");
    lvActList->setHeaderLabels({QStringLiteral("动作名称")});
    lvActList->setRootIsDecorated(false);
    lvActList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvActList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AL->addWidget(lvActList, 1);
    auto *Side = new QVBoxLayout;
    auto Btn = [&](const char *Name, const char *Caption, const char *Hint) {
        auto *B = Named(new QPushButton(QString::fromUtf8(Caption), Acts), Name);
        B->setToolTip(QString::fromUtf8(Hint));
        Side->addWidget(B);
        return B;
    };
    BtnDelete = Btn("BtnDelete", "删除", "删除选中动作");
    BtnDeleteAll = Btn("BtnDeleteAll", "全部删除", "");
    BtnUp = Btn("BtnUp", "上移", "上移动作");
    BtnDown = Btn("BtnDown", "下移", "下移动作");
    ::SetTag(BtnUp, -2);
    ::SetTag(BtnDown, -3);
    Side->addStretch(1);
    BtnSave = Btn("BtnSave", "保存方案", "");
    AL->addLayout(Side);
    Top->addWidget(Acts, 1);

    auto *Bottom = new QHBoxLayout;
    Bottom->addStretch(1);
    btnOK = Named(new QPushButton(QStringLiteral("确定(&O)"), Client), "btnOK");
    btnOK->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("取消(&C)"), Client), "btnCancel");
    SetCancelButton(btnCancel);
    Bottom->addWidget(btnOK);
    Bottom->addWidget(btnCancel);
    Column->addLayout(Bottom);

    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnDeleteAll, &QPushButton::clicked, this, [this] { BtnDeleteAllClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnMoveClick(-2); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnMoveClick(-3); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(ListICB, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) { SchemeEntryClick(Item->text()); });
    connect(lvActList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Item) { RowTickChanged(Item); });

    GetActionLine = [this](int Number) { return DefaultActionLine(Number, SampleFile); };
    AskSchemeName = [this](QString &Name) {
        bool Ok = false;
        Name = QInputDialog::getText(this, QStringLiteral("保存方案"), QStringLiteral("请输入批量处理的方案名称："),
                                     QLineEdit::Normal, QString(), &Ok);
        return Ok;
    };
    PageControl1->setCurrentIndex(0);
    ApplySkin(this, true);
}

QString TfmBatchCombine::SchemeFolder()
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + QStringLiteral("Batch/");
}

void TfmBatchCombine::FillSchemeList()
{
    ListICB->clear();
    ListICB->addItems(ListSchemes(SchemeFolder()));
}

int TfmBatchCombine::RowCount() const
{
    return lvActList->topLevelItemCount();
}

TBatchSchemeRow TfmBatchCombine::Row(int Index) const
{
    TBatchSchemeRow R;
    if (QTreeWidgetItem *Item = lvActList->topLevelItem(Index)) {
        R.Ticked = Item->checkState(0) == Qt::Checked;
        R.Caption = Item->text(0);
        R.TypeText = Item->data(0, RoleType).toString();
        R.Action = Item->data(0, RoleAction).toString();
    }
    return R;
}

QList<TBatchSchemeRow> TfmBatchCombine::Rows() const
{
    QList<TBatchSchemeRow> List;
    for (int i = 0; i < RowCount(); ++i)
        List << Row(i);
    return List;
}

void TfmBatchCombine::SetTicked(int Index, bool Ticked)
{
    if (QTreeWidgetItem *Item = lvActList->topLevelItem(Index))
        Item->setCheckState(0, Ticked ? Qt::Checked : Qt::Unchecked);
}

int TfmBatchCombine::SelectedRow() const
{
    QTreeWidgetItem *Item = lvActList->currentItem();
    return Item && Item->isSelected() ? lvActList->indexOfTopLevelItem(Item) : -1;
}

void TfmBatchCombine::SelectRow(int Index)
{
    if (QTreeWidgetItem *Item = lvActList->topLevelItem(Index)) {
        lvActList->setCurrentItem(Item);
        Item->setSelected(true);
    }
}

int TfmBatchCombine::TypeOf(int Index) const
{
    QTreeWidgetItem *Item = lvActList->topLevelItem(Index);
    return Item ? CombineNumberOr(Item->data(0, RoleType).toString(), -1) : -1;
}

bool TfmBatchCombine::IsOutputType(int Index) const
{
    return IsOutput(TypeOf(Index));
}

void TfmBatchCombine::AddAction(const QString &Caption, const QString &Type, bool Ticked, const QString &Line)
{
    FChanging = true;
    auto *Item = new QTreeWidgetItem;
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Item->setText(0, Caption);
    Item->setData(0, RoleType, Type);
    Item->setData(0, RoleAction, Line);
    Item->setCheckState(0, Ticked ? Qt::Checked : Qt::Unchecked);
    Item->setData(0, RoleMirror, Ticked ? QStringLiteral("1") : QStringLiteral("0"));
    lvActList->addTopLevelItem(Item);
    const int Last = RowCount() - 1;
    if (Last > 0 && IsOutputType(Last) && IsOutputType(Last - 1)) {
        QTreeWidgetItem *Before = lvActList->topLevelItem(Last - 1);
        Before->setCheckState(0, Qt::Unchecked);
        Before->setData(0, RoleMirror, QStringLiteral("0"));
    }
    FChanging = false;
    Modified = true;
}

int TfmBatchCombine::MoveAction(int Index, int Target)
{
    const int Count = RowCount();
    if (Index < 0 || Index >= Count)
        return -1;
    int To;
    if (IsOutputType(Index)) {
        To = Count - 1;
    } else {
        int Tail = 0;
        for (int i = Count - 1; i >= 0; --i) {
            if (i == Index)
                continue;
            if (!IsOutputType(i))
                break;
            ++Tail;
        }
        const int H = (Count - 1) - Tail;
        const int Lo = IsResizeType(TypeOf(0)) && Index != 0 ? 1 : 0;
        if (Target == -1)
            To = IsResizeType(TypeOf(Index)) ? std::min(std::max(Lo, 0), H) : H;
        else if (Target == -2) {
            if (Index == 0)
                return -1;
            To = std::max(Lo, Index - 1);
        } else if (Target == -3)
            To = std::min(H, Index + 1);
        else
            To = Target;
    }
    To = std::clamp(To, 0, Count - 1);
    if (To == Index)
        return -1;
    FChanging = true;
    QTreeWidgetItem *Item = lvActList->takeTopLevelItem(Index);
    lvActList->insertTopLevelItem(To, Item);
    FChanging = false;
    return To;
}

void TfmBatchCombine::KeepOneOutputAction(int Index)
{
    const int Count = RowCount();
    if (!IsOutputType(Index) || !Row(Index).Ticked)
        return;
    FChanging = true;
    for (int i = std::max(0, Count - 2); i < Count; ++i)
        if (i != Index && IsOutputType(i)) {
            SetTicked(i, false);
            lvActList->topLevelItem(i)->setData(0, RoleMirror, QStringLiteral("0"));
        }
    FChanging = false;
}

void TfmBatchCombine::RowTickChanged(QTreeWidgetItem *Item)
{
    if (FChanging || !Item)
        return;
    const bool Ticked = Item->checkState(0) == Qt::Checked;
    const QString Mirror = Ticked ? QStringLiteral("1") : QStringLiteral("0");
    if (Item->data(0, RoleMirror).toString() == Mirror)
        return;
    FChanging = true;
    Item->setData(0, RoleMirror, Mirror);
    FChanging = false;
    KeepOneOutputAction(lvActList->indexOfTopLevelItem(Item));
    Modified = true;
}

void TfmBatchCombine::PlaceNewRow()
{
    const int Place = MoveAction(RowCount() - 1, -1);
    if (Place >= 0) {
        KeepOneOutputAction(Place);
        SelectRow(Place);
    }
}

void TfmBatchCombine::ActionButtonClick(int Tag, const QString &Caption)
{
    const int Number = Tag >= 11 && Tag <= 30 ? Tag - 10 : Tag;
    if (Number == batConvert || Number == batSizeLimit) {
        for (int i = std::max(0, RowCount() - 2); i < RowCount(); ++i)
            if (TypeOf(i) == Number) {
                ShowInfoBox(Number == batConvert ? QStringLiteral("一个组合方案中只能加入一个“转换格式”动作！")
                                                 : QStringLiteral("一个组合方案中只能加入一个“JPG限制大小”动作！"));
                return;
            }
    }
    QString Line = GetActionLine ? GetActionLine(Number).trimmed() : QString();
    if (Line.isEmpty())
        return;
    QString RowCaption = Caption;
    const QString Prefix = ActionDisplayPrefix(Line);
    if (Line.contains(QLatin1String(ActionPrefixEnd)) && !Prefix.isEmpty()) {
        RowCaption += QStringLiteral(" (") + Prefix + QStringLiteral(")");
        Line = StripActionPrefix(Line);
    }
    AddAction(RowCaption, QString::number(Number), true, Line);
    PlaceNewRow();
}

void TfmBatchCombine::CropItemClick(const QString &Ratio)
{
    const qsizetype Colon = Ratio.indexOf(QLatin1Char(':'));
    const int W = CombineNumberOr(Ratio.left(Colon).trimmed(), 10000);
    const int H = CombineNumberOr(Ratio.mid(Colon + 1, 6).trimmed(), 10000);
    TCropAction A;
    A.W = W;
    A.H = H;
    AddAction(QStringLiteral("自动裁剪"), QStringLiteral("8"), true, A.Format());
    const int Place = MoveAction(RowCount() - 1, -1);
    const int At = Place >= 0 ? Place : RowCount() - 1;
    KeepOneOutputAction(At);
    SelectRow(At);
}

void TfmBatchCombine::BtnMoveClick(int Direction)
{
    const int Index = SelectedRow();
    if (Index < 0)
        return;
    const int Place = MoveAction(Index, Direction);
    SelectRow(Place >= 0 ? Place : Index);
    Modified = true;
}

void TfmBatchCombine::BtnDeleteClick()
{
    const int Index = SelectedRow();
    if (Index < 0)
        return;
    FChanging = true;
    delete lvActList->takeTopLevelItem(Index);
    FChanging = false;
    if (RowCount() > 0)
        SelectRow(std::max(0, Index - 1));
    Modified = true;
}

void TfmBatchCombine::BtnDeleteAllClick()
{
    if (RowCount() == 0)
        return;
    lvActList->clear();
    Modified = true;
}

void TfmBatchCombine::BtnSaveClick()
{
    if (RowCount() == 0) {
        ShowInfoBox(QStringLiteral("还没有设置批量处理动作！"));
        return;
    }
    QString Name;
    if (!AskSchemeName || !AskSchemeName(Name))
        return;
    Name = Name.trimmed();
    if (Name.isEmpty())
        return;
    if (!IsSafeSchemeName(Name)) {
        ShowInfoBox(QStringLiteral("方案名称不能包含“/”、“\\”、“..”或控制字符！"));
        return;
    }
    const QString File = SchemeFolder() + Name + QStringLiteral(".ovcbatu");
    if (QFileInfo::exists(File) && ConfirmYesNo(QStringLiteral("该方案已存在，请确定是否覆盖？")) != QMessageBox::Yes)
        return;
    QDir().mkpath(SchemeFolder());
    if (!SaveScheme(File)) {
        ShowInfoBox(QStringLiteral("保存方案“%1”时出现错误，请检查文件夹 %2 是否可写！").arg(Name, SchemeFolder()));
        return;
    }
    ListICB->addItem(Name + QStringLiteral("/用户"));
}

void TfmBatchCombine::SchemeEntryClick(const QString &Entry)
{
    if (RowCount() > 0 && Modified &&
        ConfirmYesNo(QStringLiteral("当前动作已更改，是否继续打开选择方案？")) != QMessageBox::Yes)
        return;
    const QString File = SchemeFolder() + SchemeEntryToFileName(Entry);
    // A scheme deleted meanwhile: said, taken off the list, the steps kept.
    if (!QFileInfo::exists(File)) {
        ShowInfoBox(QStringLiteral("方案“%1”的文件已不存在！").arg(Entry.section(QLatin1Char('/'), 0, 0)));
        // The list whose entry was clicked is filled again once the click is over.
        QMetaObject::invokeMethod(this, [this] { FillSchemeList(); }, Qt::QueuedConnection);
        return;
    }
    LoadScheme(File);
}

void TfmBatchCombine::LoadScheme(const QString &FileName)
{
    if (!QFileInfo::exists(FileName)) {
        lvActList->clear();
        return;
    }
    // A scheme that cannot be read is said, and the steps shown stay.
    QString Error;
    const QList<TBatchSchemeRow> Rows = LoadSchemeRows(FileName, &Error);
    if (!Error.isEmpty()) {
        ShowInfoBox(QStringLiteral("无法读取方案“%1”：%2").arg(QFileInfo(FileName).completeBaseName(), Error));
        return;
    }
    lvActList->clear();
    for (const TBatchSchemeRow &R : Rows)
        AddAction(R.Caption, R.TypeText, R.Ticked, R.Action);
    Modified = false;
}

bool TfmBatchCombine::SaveScheme(const QString &FileName)
{
    return SaveSchemeRows(FileName, Rows());
}

void TfmBatchCombine::BtnOKClick()
{
    for (int i = 0; i < RowCount(); ++i)
        if (Row(i).Ticked) {
            SetModalResult(mrOk);
            return;
        }
    ShowInfoBox(RowCount() == 0 ? QStringLiteral("还没有设置批量处理动作！") : QStringLiteral("请勾选需要执行的动作！"));
}

QString TfmBatchCombine::ResultText() const
{
    QString Text;
    for (int i = 0; i < RowCount(); ++i) {
        const TBatchSchemeRow R = Row(i);
        if (R.Ticked)
            Text += R.Action + QStringLiteral("\r\n");
    }
    return Text.trimmed();
}

QString ShowBatchCombineDialog(const QString &SampleFile)
{
    TfmBatchCombine Form;
    Form.FillSchemeList();
    Form.SampleFile = SampleFile;
    const QString Last = TfmBatchCombine::SchemeFolder() + QString::fromUtf8(LastSchemeBaseName) + QStringLiteral(".ovcbath");
    Form.LoadScheme(QFileInfo::exists(Last) ? Last : TfmBatchCombine::SchemeFolder() + QString::fromUtf8(DefaultSchemeFileName));
    Form.Modified = false;
    if (Form.ShowModal() != mrOk)
        return QString();
    QDir().mkpath(TfmBatchCombine::SchemeFolder());
    Form.SaveScheme(Last);
    return Form.ResultText();
}
