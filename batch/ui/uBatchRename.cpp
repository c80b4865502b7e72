#include "batch/ui/uBatchRename.h"

#include "batch/ui/uBatchPosition.h"
#include "core/mhQuickIni.h"
#include "core/uRenameMeta.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uRenameMeta.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "pictures/exif/ExifInfoText.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/CommitSaveFile.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/rtl/DateTime.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int MaxTemplates = 30;

QLineEdit *TextEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *E = Named(new QLineEdit(Parent), Name);
    E->setMaxLength(MaxLength);
    // No quote and none of / : ; < > \ |.
    E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\"/:;<>\\\\|]*")), E));
    return E;
}

QLineEdit *DigitEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *E = Named(new QLineEdit(Parent), Name);
    E->setMaxLength(MaxLength);
    E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E));
    E->setMaximumWidth(90);
    return E;
}

QGroupBox *RadioGroup(QWidget *Parent, const char *Name, const QString &Caption, const QStringList &Items,
                      QList<QRadioButton *> &Buttons, bool Horizontal = false)
{
    auto *G = Named(new QGroupBox(Caption, Parent), Name);
    QBoxLayout *L = Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(G)) : new QVBoxLayout(G);
    for (const QString &Item : Items) {
        auto *R = new QRadioButton(Item, G);
        Buttons << R;
        L->addWidget(R);
    }
    Buttons[0]->setChecked(true);
    return G;
}

int Checked(const QList<QRadioButton *> &Buttons)
{
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons[i]->isChecked())
            return i;
    return 0;
}

void Check(const QList<QRadioButton *> &Buttons, int Index)
{
    Buttons[std::clamp(Index, 0, int(Buttons.size()) - 1)]->setChecked(true);
}

int NumberOr(const QString &Text, int Default)
{
    bool Ok = false;
    const int V = Text.toInt(&Ok);
    return Ok ? V : Default;
}

QString BaseName(const QString &Path)
{
    return QFileInfo(Path).completeBaseName();
}

// "name.ext" -> "name", keeping names without that extension whole.
QString WithoutExtension(const QString &Name, const QString &Ext)
{
    if (!Ext.isEmpty() && Name.endsWith(QLatin1Char('.') + Ext))
        return Name.left(Name.size() - Ext.size() - 1);
    return Name;
}

QString WithExtension(const QString &Name, const QString &Ext)
{
    return Ext.isEmpty() ? Name : Name + QLatin1Char('.') + Ext;
}

} // namespace

TfmBatchRename::TfmBatchRename(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchRename"));
    SetCaption(QStringLiteral("批量更名"));
    resize(860, 560);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);

    lvFileList = Named(new QTreeWidget(Client), "lvFileList");
    lvFileList->setHeaderLabels({QStringLiteral("原文件名"), QStringLiteral("扩展名"), QStringLiteral("EXIF"),
                                 QStringLiteral("新文件名")});
    lvFileList->setRootIsDecorated(false);
    lvFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFileList->header()->resizeSection(0, 305);
    lvFileList->header()->resizeSection(1, 60);
    lvFileList->header()->resizeSection(2, 36);
    lvFileList->header()->resizeSection(3, 235);
    Column->addWidget(lvFileList, 1);

    auto *ListBar = new QHBoxLayout;
    lblFileNum = Named(new QLabel(Client), "lblFileNum");
    ListBar->addWidget(lblFileNum);
    ListBar->addStretch(1);
    auto Button = [&](QLayout *L, const char *Name, const char *Caption) {
        auto *B = Named(new QPushButton(QString::fromUtf8(Caption), Client), Name);
        L->addWidget(B);
        return B;
    };
    BtnAdd = Button(ListBar, "BtnAdd", "添加");
    BtnDel = Button(ListBar, "BtnDel", "删除");
    BtnDelAll = Button(ListBar, "BtnDelAll", "全删");
    BtnUp = Button(ListBar, "BtnUp", "上移");
    BtnDown = Button(ListBar, "BtnDown", "下移");
    Column->addLayout(ListBar);

    auto *Schemes = new QHBoxLayout;
    rbEasyProj = Named(new QRadioButton(QStringLiteral("简易方案"), Client), "rbEasyProj");
    rbSelfProj = Named(new QRadioButton(QStringLiteral("自定义"), Client), "rbSelfProj");
    Schemes->addWidget(rbEasyProj);
    Schemes->addWidget(rbSelfProj);
    Schemes->addStretch(1);
    Column->addLayout(Schemes);

    PageControl = Named(new QTabWidget(Client), "PageControl");
    // The simple scheme.
    auto *Easy = new QWidget(PageControl);
    auto *EL = new QHBoxLayout(Easy);
    rgMode = RadioGroup(Easy, "rgMode", QStringLiteral("模式"),
                        {QStringLiteral("原文件名"), QStringLiteral("按日期"), QStringLiteral("流水号"), QStringLiteral("替换文本")},
                        ModeItems);
    EL->addWidget(rgMode);
    auto *ModeStack = new QStackedWidget(Easy);
    gbDate = Named(new QGroupBox(QStringLiteral("日期"), ModeStack), "gbDate");
    auto *DL = new QHBoxLayout(gbDate);
    DL->addWidget(RadioGroup(gbDate, "rgDateFormat", QStringLiteral("格式"),
                             {QStringLiteral("yyyy-mm-dd-hhmmss"), QStringLiteral("yyyy-mm-dd")}, DateFormatItems));
    DL->addWidget(RadioGroup(gbDate, "rgDateSel", QStringLiteral("获取"),
                             {QStringLiteral("EXIF日期"), QStringLiteral("文件日期"), QStringLiteral("系统日期")}, DateSelItems));
    gbIndex = Named(new QGroupBox(QStringLiteral("流水号"), ModeStack), "gbIndex");
    auto *IL = new QGridLayout(gbIndex);
    SpinIndex1 = NewSpin(gbIndex, "SpinIndex1", 0, 99999999, 1, 1);
    SpinIndex2 = NewSpin(gbIndex, "SpinIndex2", 1, 10, 1, 4);
    IL->addWidget(new QLabel(QStringLiteral("开始序号"), gbIndex), 0, 0);
    IL->addWidget(SpinIndex1, 0, 1);
    IL->addWidget(new QLabel(QStringLiteral("位数"), gbIndex), 1, 0);
    IL->addWidget(SpinIndex2, 1, 1);
    IL->setRowStretch(2, 1);
    gbReplace = Named(new QGroupBox(QStringLiteral("替换文本"), ModeStack), "gbReplace");
    auto *RL = new QGridLayout(gbReplace);
    EditReplace1 = TextEdit(gbReplace, "EditReplace1", 30);
    EditReplace2 = TextEdit(gbReplace, "EditReplace2", 30);
    RL->addWidget(new QLabel(QStringLiteral("将文本"), gbReplace), 0, 0);
    RL->addWidget(EditReplace1, 0, 1);
    RL->addWidget(new QLabel(QStringLiteral("替换为"), gbReplace), 1, 0);
    RL->addWidget(EditReplace2, 1, 1);
    RL->setRowStretch(2, 1);
    ModeStack->addWidget(new QWidget(ModeStack));
    ModeStack->addWidget(gbDate);
    ModeStack->addWidget(gbIndex);
    ModeStack->addWidget(gbReplace);
    EL->addWidget(ModeStack, 1);
    auto *Add = new QGroupBox(QStringLiteral("附加文本"), Easy);
    auto *AL = new QGridLayout(Add);
    EditAddText1 = TextEdit(Add, "EditAddText1", 30);
    EditAddText2 = TextEdit(Add, "EditAddText2", 30);
    AL->addWidget(new QLabel(QStringLiteral("开头文本"), Add), 0, 0);
    AL->addWidget(EditAddText1, 0, 1);
    AL->addWidget(new QLabel(QStringLiteral("结尾文本"), Add), 1, 0);
    AL->addWidget(EditAddText2, 1, 1);
    AL->setRowStretch(2, 1);
    EL->addWidget(Add, 1);
    PageControl->addTab(Easy, QStringLiteral("简易方案"));

    // The template.
    auto *Self = new QWidget(PageControl);
    auto *SL = new QGridLayout(Self);
    cbTemplate = Named(new TComboBoxZy(Self), "cbTemplate");
    cbTemplate->setEditable(true);
    cbTemplate->setInsertPolicy(QComboBox::NoInsert);
    cbTemplate->setMinimumWidth(300);
    SL->addWidget(new QLabel(QStringLiteral("模板"), Self), 0, 0);
    SL->addWidget(cbTemplate, 0, 1, 1, 3);
    BtnInsIndex = Named(new QPushButton(QStringLiteral("流水号"), Self), "BtnInsIndex");
    BtnInsName = Named(new QPushButton(QStringLiteral("原文件名"), Self), "BtnInsName");
    BtnInsMore = Named(new QPushButton(QStringLiteral("更多插入项"), Self), "BtnInsMore");
    auto *Ins = new QHBoxLayout;
    Ins->addWidget(BtnInsIndex);
    Ins->addWidget(BtnInsName);
    Ins->addWidget(BtnInsMore);
    Ins->addStretch(1);
    SL->addLayout(Ins, 1, 1, 1, 3);
    auto *Help = new QLabel(QStringLiteral("# 表示插入格式化序号，和 <序号> 相同\r\n* 表示插入原文件名，和 <原文件名> 相同"), Self);
    SL->addWidget(Help, 2, 1, 1, 3);
    auto *Num = new QGroupBox(QStringLiteral("流水号配置"), Self);
    auto *NL = new QHBoxLayout(Num);
    EditNumBegin = DigitEdit(Num, "EditNumBegin", 8);
    EditNumLength = DigitEdit(Num, "EditNumLength", 2);
    NL->addWidget(new QLabel(QStringLiteral("开始序号"), Num));
    NL->addWidget(EditNumBegin);
    NL->addWidget(new QLabel(QStringLiteral("位数"), Num));
    NL->addWidget(EditNumLength);
    NL->addStretch(1);
    SL->addWidget(Num, 3, 0, 1, 4);
    SL->setRowStretch(4, 1);
    PageControl->addTab(Self, QStringLiteral("自定义"));

    // Clashes.
    auto *Clash = new QWidget(PageControl);
    auto *CL = new QVBoxLayout(Clash);
    auto *CG = new QGroupBox(QStringLiteral("重名时自动在末尾增加序号"), Clash);
    auto *CGL = new QHBoxLayout(CG);
    EditDiv = TextEdit(CG, "EditDiv", 2);
    EditDiv->setText(QStringLiteral("_"));
    EditDiv->setMaximumWidth(50);
    SpinReDivLen = NewSpin(CG, "SpinReDivLen", 1, 10, 1, 4);
    CGL->addWidget(new QLabel(QStringLiteral("分隔符"), CG));
    CGL->addWidget(EditDiv);
    CGL->addWidget(new QLabel(QStringLiteral("序号长度"), CG));
    CGL->addWidget(SpinReDivLen);
    CGL->addStretch(1);
    CL->addWidget(CG);
    CL->addStretch(1);
    PageControl->addTab(Clash, QStringLiteral("重名时处理方式"));
    Column->addWidget(PageControl);

    auto *Bottom = new QHBoxLayout;
    Bottom->addStretch(1);
    BtnOK = Named(new QPushButton(QStringLiteral("开始更名"), Client), "BtnOK");
    BtnOK->setDefault(true);
    BtnCancel = Named(new QPushButton(QStringLiteral("取消(&C)"), Client), "BtnCancel");
    SetCancelButton(BtnCancel);
    Bottom->addWidget(BtnOK);
    Bottom->addWidget(BtnCancel);
    Column->addLayout(Bottom);

    // Handlers.
    auto Recompute = [this] {
        if (!FLoading)
            RecomputeNames();
    };
    for (QRadioButton *R : ModeItems)
        connect(R, &QRadioButton::toggled, this, [this, Recompute, ModeStack](bool On) {
            if (!On)
                return;
            ShowModeGroup();
            ModeStack->setCurrentIndex(Mode());
            Recompute();
        });
    for (QRadioButton *R : DateFormatItems + DateSelItems)
        connect(R, &QRadioButton::toggled, this, [Recompute](bool On) {
            if (On)
                Recompute();
        });
    for (QRadioButton *R : {rbEasyProj, rbSelfProj})
        connect(R, &QRadioButton::toggled, this, [this, Recompute](bool On) {
            if (!On)
                return;
            ShowSchemePages();
            Recompute();
        });
    connect(SpinIndex1, &QSpinBox::valueChanged, this, [this] { NumberStartChanged(false); });
    connect(EditNumBegin, &QLineEdit::textEdited, this, [this] { NumberStartChanged(true); });
    for (QSpinBox *S : {SpinIndex2, SpinReDivLen})
        connect(S, &QSpinBox::valueChanged, this, Recompute);
    for (QLineEdit *E : {EditReplace1, EditReplace2, EditAddText1, EditAddText2, EditNumLength, EditDiv})
        connect(E, &QLineEdit::textEdited, this, Recompute);
    connect(cbTemplate, &QComboBox::editTextChanged, this, Recompute);
    connect(BtnInsIndex, &QPushButton::clicked, this, [this] { InsertToken(QStringLiteral("<序号>")); });
    connect(BtnInsName, &QPushButton::clicked, this, [this] { InsertToken(QStringLiteral("<原文件名>")); });
    connect(BtnInsMore, &QPushButton::clicked, this, [this] {
        const QString Token = ChooseToken ? ChooseToken() : QString();
        if (!Token.isEmpty())
            InsertToken(Token);
    });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnDelAll, &QPushButton::clicked, this, [this] { BtnDelAllClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnMoveClick(-1); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnMoveClick(1); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    cbTemplate->lineEdit()->installEventFilter(this);

    ChooseToken = [] { return ChooseRenameToken(); };
    PickFiles = [] {
        TStringList Files;
        QStringList Paths;
        if (SelectPictureFiles(QString(), OpenPictureFilter, true, Files, 2))
            for (int i = 0; i < Files.Count(); ++i)
                Paths << AnsiToWide(Files[i]);
        return Paths;
    };

    FLoading = true;
    rbEasyProj->setChecked(true);
    EditNumBegin->setText(QStringLiteral("1"));
    EditNumLength->setText(QStringLiteral("4"));
    ShowModeGroup();
    ShowSchemePages();
    FLoading = false;
    ShowCount();
    ApplySkin(this, true);
}

bool TfmBatchRename::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == cbTemplate->lineEdit() &&
        (Event->type() == QEvent::KeyRelease || Event->type() == QEvent::MouseButtonRelease)) {
        QLineEdit *E = cbTemplate->lineEdit();
        FCaret = E->cursorPosition();
        FSelStart = E->hasSelectedText() ? E->selectionStart() : -1;
        FSelLength = E->hasSelectedText() ? int(E->selectedText().size()) : 0;
    }
    return TForm::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- settings

void TfmBatchRename::ReadSettings(TmhQuickIni &Ini)
{
    FLoading = true;
    EditNumBegin->setText(QString::number(Ini.ReadInteger("BatRename", "NumBegin", 1)));
    EditNumLength->setText(QString::number(Ini.ReadInteger("BatRename", "NumLength", 4)));
    SetMode(Ini.ReadInteger("BatRename", "Mode", 0));
    EditAddText1->setText(Ini.ReadWideString("BatRename", "AddText1", QString()));
    EditAddText2->setText(Ini.ReadWideString("BatRename", "AddText2", QString()));
    Check(DateFormatItems, Ini.ReadInteger("BatRename", "DateF", 0));
    Check(DateSelItems, Ini.ReadInteger("BatRename", "DateType", 0));
    SpinIndex1->setValue(Ini.ReadInteger("BatRename", "ModeIdx1", 1));
    SpinIndex2->setValue(Ini.ReadInteger("BatRename", "ModeIdx2", 4));
    EditReplace1->setText(Ini.ReadWideString("BatRename", "Replace1", QString()));
    EditReplace2->setText(Ini.ReadWideString("BatRename", "Replace2", QString()));
    EditDiv->setText(Ini.ReadWideString("BatRename", "ReDiv", QStringLiteral("_")));
    SpinReDivLen->setValue(Ini.ReadInteger("BatRename", "ReDivLen", 4));
    (Ini.ReadInteger("BatRename", "ProjMode", 0) == 1 ? rbSelfProj : rbEasyProj)->setChecked(true);
    ShowModeGroup();
    ShowSchemePages();
    FLoading = false;
}

void TfmBatchRename::WriteSettings(TmhQuickIni &Ini)
{
    Ini.WriteInteger("BatRename", "NumBegin", NumberOr(EditNumBegin->text(), 1));
    Ini.WriteInteger("BatRename", "NumLength", NumberOr(EditNumLength->text(), 4));
    Ini.WriteInteger("BatRename", "Mode", Mode());
    Ini.WriteWideString("BatRename", "AddText1", EditAddText1->text());
    Ini.WriteWideString("BatRename", "AddText2", EditAddText2->text());
    Ini.WriteInteger("BatRename", "DateF", DateFormat());
    Ini.WriteInteger("BatRename", "DateType", DateSource());
    Ini.WriteInteger("BatRename", "ModeIdx1", SpinIndex1->value());
    Ini.WriteInteger("BatRename", "ModeIdx2", SpinIndex2->value());
    Ini.WriteWideString("BatRename", "Replace1", EditReplace1->text());
    Ini.WriteWideString("BatRename", "Replace2", EditReplace2->text());
    Ini.WriteWideString("BatRename", "ReDiv", EditDiv->text());
    Ini.WriteInteger("BatRename", "ReDivLen", SpinReDivLen->value());
    Ini.WriteInteger("BatRename", "ProjMode", rbSelfProj->isChecked() ? 1 : 0);
}

QString TfmBatchRename::TemplateFile()
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + QStringLiteral("brTemplate.ovct");
}

void TfmBatchRename::LoadTemplates()
{
    cbTemplate->clear();
    // One checked open: a pipe under the name is never waited on.
    QByteArray Bytes;
    if (ReadSmallFile(TemplateFile(), 1024 * 1024, Bytes) != 0)
        return;
    const QList<QByteArray> Lines = Bytes.split('\n');
    QStringList List;
    for (QByteArray Line : Lines) {
        if (Line.endsWith('\r'))
            Line.chop(1);
        if (!Line.isEmpty() && List.size() < MaxTemplates)
            List << StoredTextToPath(Line.toStdString());
    }
    FLoading = true;
    const QString Text = cbTemplate->currentText();
    cbTemplate->addItems(List);
    cbTemplate->setEditText(Text);
    FLoading = false;
}

QStringList TfmBatchRename::Templates() const
{
    QStringList List;
    for (int i = 0; i < cbTemplate->count(); ++i)
        List << cbTemplate->itemText(i);
    return List;
}

bool TfmBatchRename::SaveTemplates() const
{
    QByteArray Data;
    for (const QString &T : Templates()) {
        const AnsiString A = PathToStoredText(T);
        Data.append(A.data(), qsizetype(A.size()));
        Data.append("\r\n");
    }
    QSaveFile F(TemplateFile());
    return F.open(QIODevice::WriteOnly) && F.write(Data) == Data.size() && CommitSaveFile(F);
}

// ---------------------------------------------------------------- scheme controls

int TfmBatchRename::Mode() const
{
    return Checked(ModeItems);
}

void TfmBatchRename::SetMode(int Value)
{
    Check(ModeItems, Value);
}

int TfmBatchRename::DateFormat() const
{
    return Checked(DateFormatItems);
}

int TfmBatchRename::DateSource() const
{
    return Checked(DateSelItems);
}

void TfmBatchRename::ShowModeGroup()
{
    const int M = Mode();
    if (auto *Stack = qobject_cast<QStackedWidget *>(gbDate->parentWidget()))
        Stack->setCurrentIndex(M);
}

void TfmBatchRename::ShowSchemePages()
{
    const bool Self = rbSelfProj->isChecked();
    PageControl->setTabVisible(0, !Self);
    PageControl->setTabVisible(1, Self);
    PageControl->setCurrentIndex(Self ? 1 : 0);
}

// ---------------------------------------------------------------- rows

int TfmBatchRename::RowCount() const
{
    return lvFileList->topLevelItemCount();
}

QString TfmBatchRename::RowPath(int Row) const
{
    QTreeWidgetItem *Item = lvFileList->topLevelItem(Row);
    return Item ? Item->text(0) : QString();
}

QString TfmBatchRename::NewName(int Row) const
{
    QTreeWidgetItem *Item = lvFileList->topLevelItem(Row);
    return Item ? Item->text(3) : QString();
}

void TfmBatchRename::SetNewName(int Row, const QString &Name)
{
    if (QTreeWidgetItem *Item = lvFileList->topLevelItem(Row))
        Item->setText(3, Name);
}

QString TfmBatchRename::RowExtension(int Row) const
{
    // The whole extension: a cut one would rename the file to another type.
    QTreeWidgetItem *Item = lvFileList->topLevelItem(Row);
    return Item ? Item->text(1) : QString();
}

QString TfmBatchRename::NameExtension(int Row) const
{
    if (rbSelfProj->isChecked())
        return QFileInfo(RowPath(Row)).suffix();
    return RowExtension(Row);
}

bool TfmBatchRename::AddFile(const QString &Path)
{
    for (int i = 0; i < RowCount(); ++i)
        if (RowPath(i).compare(Path, Qt::CaseInsensitive) == 0)
            return false;
    const bool Exif = HasExifData(Path);
    auto *Item = new QTreeWidgetItem({Path, QFileInfo(Path).suffix().toLower(), Exif ? QStringLiteral("有") : QStringLiteral("无"), QString()});
    lvFileList->addTopLevelItem(Item);
    SetNewName(RowCount() - 1, SchemeName(RowCount() - 1));
    return true;
}

void TfmBatchRename::ShowCount()
{
    lblFileNum->setText(QStringLiteral("文件数：%1个").arg(RowCount()));
}

void TfmBatchRename::SelectRow(int Row)
{
    lvFileList->clearSelection();
    if (QTreeWidgetItem *Item = lvFileList->topLevelItem(Row)) {
        lvFileList->setCurrentItem(Item);
        Item->setSelected(true);
    }
}

// ---------------------------------------------------------------- names

QString TfmBatchRename::EasyName(int Row)
{
    for (QLineEdit *E : {EditAddText1, EditAddText2})
        if (E->text() != E->text().trimmed())
            E->setText(E->text().trimmed());
    const QString Path = RowPath(Row);
    QString Core;
    switch (Mode()) {
    case 1: {
        TDateTime Date = 0;
        const int Source = DateSource();
        if (Source == 2) {
            Date = Now();
        } else {
            // Every type whose reader gives EXIF has its date there.
            bool FromExif = false;
            if (Source == 0 && lvFileList->topLevelItem(Row)->text(2) == QStringLiteral("有"))
                FromExif = GetExifDateTime(Path, Date);
            if (!FromExif)
                Date = FileDateOrNow(WideToAnsiPath(Path));
            if (Source == 0 && !FromExif)
                FFileTimeNamed.insert(Path);
            else
                FFileTimeNamed.remove(Path);
        }
        Core = FormatDateTime(DateFormat() == 0 ? QStringLiteral("yyyy-mm-dd-hhnnss") : QStringLiteral("yyyy-mm-dd"), Date);
        break;
    }
    case 2:
        Core = IntToZeroPadded(int64_t(SpinIndex1->value()) + Row, SpinIndex2->value());
        break;
    case 3: {
        Core = BaseName(Path);
        const QString From = EditReplace1->text().trimmed();
        if (!From.isEmpty())
            Core.replace(From, EditReplace2->text().trimmed(), Qt::CaseSensitive);
        break;
    }
    default:
        Core = BaseName(Path);
        break;
    }
    return WithExtension(EditAddText1->text() + Core + EditAddText2->text(), RowExtension(Row));
}

QString TfmBatchRename::TemplateName(int Row)
{
    const QString Template = cbTemplate->currentText().trimmed();
    if (Template.isEmpty())
        return QString();
    const QString Path = RowPath(Row);
    const QString Base = BaseName(Path);
    const int64_t N = int64_t(NumberOr(EditNumBegin->text(), 0)) + Row;
    const int W = NumberOr(EditNumLength->text(), 1);
    QString Text;
    for (QChar C : Template) {
        if (C == QLatin1Char('#'))
            Text += IntToZeroPadded(N, W);
        else if (C == QLatin1Char('*'))
            Text += Base;
        else
            Text += C;
    }
    QString Expanded;
    ExpandRenameTemplate(Text, Path, Base, int(N), W, nullptr, Expanded);
    const QString Ext = QFileInfo(Path).suffix();
    QString Name = WithExtension(Expanded, Ext);
    Name.replace(QLatin1Char(':'), QLatin1Char('-'));
    Name.replace(QLatin1Char('<'), QLatin1Char('('));
    Name.replace(QLatin1Char('>'), QLatin1Char(')'));
    for (QChar C : {QLatin1Char('"'), QLatin1Char('/'), QLatin1Char(';'), QLatin1Char('\\'), QLatin1Char('|')})
        Name.replace(C, QLatin1Char(' '));
    return Name;
}

QString TfmBatchRename::SchemeName(int Row)
{
    return rbSelfProj->isChecked() ? TemplateName(Row) : EasyName(Row);
}

void TfmBatchRename::RecomputeNames(int From)
{
    for (int i = std::max(0, From); i < RowCount(); ++i)
        SetNewName(i, SchemeName(i));
    NumberNameClashes(std::max(1, From));
}

void TfmBatchRename::NumberNameClashes(int From)
{
    // A candidate is checked against every earlier row again after each
    // change, so no two rows end with the same name.
    const QString Div = EditDiv->text();
    const int Len = SpinReDivLen->value();
    for (int r = std::max(1, From); r < RowCount(); ++r) {
        const QString Ext = NameExtension(r);
        const QString Base = WithoutExtension(NewName(r), Ext);
        QString Candidate = NewName(r);
        int k = 0;
        for (bool Clash = true; Clash;) {
            Clash = false;
            for (int i = 0; i < r; ++i)
                if (NewName(i) == Candidate) {
                    ++k;
                    Candidate = WithExtension(Base + Div + IntToZeroPadded(k, Len), Ext);
                    Clash = true;
                    break;
                }
        }
        if (k > 0)
            SetNewName(r, Candidate);
    }
}

void TfmBatchRename::InsertToken(const QString &Token)
{
    QString Text = cbTemplate->currentText();
    int At = std::clamp(FCaret, 0, int(Text.size()));
    if (FSelStart >= 0 && FSelStart <= Text.size()) {
        Text.remove(FSelStart, FSelLength);
        At = FSelStart;
    }
    Text.insert(At, Token);
    FCaret = At + int(Token.size());
    FSelStart = -1;
    FSelLength = 0;
    cbTemplate->setEditText(Text);
    cbTemplate->lineEdit()->setCursorPosition(FCaret);
    RecomputeNames();
}

void TfmBatchRename::NumberStartChanged(bool Template)
{
    if (Template) {
        const int Digits = int(EditNumBegin->text().trimmed().size());
        if (Digits > NumberOr(EditNumLength->text(), 0))
            EditNumLength->setText(QString::number(Digits));
    } else {
        const int Digits = int(QString::number(SpinIndex1->value()).size());
        if (Digits > SpinIndex2->value()) {
            QSignalBlocker Block(SpinIndex2);
            SpinIndex2->setValue(Digits);
        }
    }
    if (!FLoading)
        RecomputeNames();
}

// ---------------------------------------------------------------- buttons

void TfmBatchRename::BtnAddClick()
{
    const QStringList Files = PickFiles ? PickFiles() : QStringList();
    const int First = RowCount();
    for (const QString &F : Files)
        AddFile(F);
    if (RowCount() > First)
        NumberNameClashes(std::max(1, First));
    ShowCount();
}

void TfmBatchRename::BtnDelClick()
{
    QList<int> Rows;
    for (QTreeWidgetItem *Item : lvFileList->selectedItems())
        Rows << lvFileList->indexOfTopLevelItem(Item);
    if (Rows.isEmpty())
        return;
    std::sort(Rows.begin(), Rows.end());
    for (int i = int(Rows.size()) - 1; i >= 0; --i)
        delete lvFileList->takeTopLevelItem(Rows[i]);
    RecomputeNames(Rows.first());
    ShowCount();
}

void TfmBatchRename::BtnDelAllClick()
{
    lvFileList->clear();
    ShowCount();
}

void TfmBatchRename::BtnMoveClick(int Direction)
{
    QTreeWidgetItem *Item = lvFileList->currentItem();
    if (!Item || !Item->isSelected())
        return;
    const int Row = lvFileList->indexOfTopLevelItem(Item);
    const int Other = Row + Direction;
    if (Other < 0 || Other >= RowCount())
        return;
    QTreeWidgetItem *B = lvFileList->topLevelItem(Other);
    for (int c = 0; c < 3; ++c) {
        const QString T = Item->text(c);
        Item->setText(c, B->text(c));
        B->setText(c, T);
    }
    SetNewName(Row, SchemeName(Row));
    SetNewName(Other, SchemeName(Other));
    SelectRow(Other);
    NumberNameClashes(1);
}

bool TfmBatchRename::RenameListedFiles()
{
    // A clash with a file outside the list is numbered; a failure puts the
    // files not yet placed back.
    const QString Div = EditDiv->text();
    const int Len = SpinReDivLen->value();
    std::vector<TRenameItem> Items;
    std::vector<int> Rows;
    int FailRow = -1;
    Renamed = 0;
    for (int r = 0; r < RowCount() && FailRow < 0; ++r) {
        const QString Path = RowPath(r);
        const QString Name = NewName(r);
        const QString Folder = QFileInfo(Path).path() + QLatin1Char('/');
        // A name must stay in the file's folder.
        if (SchemeName(r).isEmpty() || Name.isEmpty() || Name.contains(QLatin1Char('/')) ||
            Name == QStringLiteral(".") || Name == QStringLiteral(".."))
            FailRow = r;
        else if ((Folder + Name).compare(Path, Qt::CaseInsensitive) != 0)
            Rows.push_back(r);
    }
    for (const int Row : Rows) {
        const QString Path = RowPath(Row);
        const QString Folder = QFileInfo(Path).path() + QLatin1Char('/');
        const QString Ext = NameExtension(Row);
        const QString Base = WithoutExtension(SchemeName(Row), Ext);
        const QString First = Folder + NewName(Row);
        Items.push_back({Path, [=](int Try) {
                             if (Try == 0)
                                 return First;
                             const QString Target = Folder + WithExtension(Base + Div + IntToZeroPadded(Try, Len), Ext);
                             // Numbering came back to the file's own name: it keeps it.
                             return Target.compare(Path, Qt::CaseInsensitive) == 0 ? Path : Target;
                         }});
    }
    auto Fail = [&](int Row, const QString &Target, const QStringList &Said) {
        QString Text = QStringLiteral("更名文件 %1 出现错误\r\n将要更名为：%2").arg(RowPath(Row), Target);
        for (const QString &Line : Said)
            Text += QStringLiteral("\r\n") + Line;
        ShowInfoBox(Text);
        return false;
    };
    const TRenameOutcome Outcome = RenameFilesInTwoSteps(Items);
    Renamed = Outcome.Renamed;
    if (!Outcome.Ok)
        return Fail(Rows[size_t(Outcome.Failed)], Outcome.Target, Outcome.Said);
    return FailRow < 0 ||
           Fail(FailRow, QFileInfo(RowPath(FailRow)).path() + QLatin1Char('/') + NewName(FailRow), QStringList());
}

QStringList TfmBatchRename::WithoutExifItems() const
{
    QStringList Paths;
    if (!rbSelfProj->isChecked() || !cbTemplate->currentText().contains(QStringLiteral("<EXIF:")))
        return Paths;
    for (int r = 0; r < RowCount(); ++r)
        if (lvFileList->topLevelItem(r)->text(2) != QStringLiteral("有"))
            Paths << RowPath(r);
    return Paths;
}

QStringList TfmBatchRename::FileTimeNamed() const
{
    QStringList Paths;
    if (rbSelfProj->isChecked() || Mode() != 1 || DateSource() != 0)
        return Paths;
    for (int r = 0; r < RowCount(); ++r)
        if (FFileTimeNamed.contains(RowPath(r)))
            Paths << RowPath(r);
    return Paths;
}

void TfmBatchRename::BtnOKClick()
{
    // Nothing to rename: the window stays for "添加".
    if (RowCount() == 0) {
        ShowInfoBox(QStringLiteral("请选择准备处理的图片！"));
        return;
    }
    RecomputeNames();
    // Pictures the scheme could not name from their EXIF are listed after the count.
    const QStringList FileTimed = FileTimeNamed(), NoExif = WithoutExifItems();
    if (RenameListedFiles()) {
        QString Text = QStringLiteral("批量更名完成：已更名 %1 个文件。").arg(Renamed);
        auto List = [&Text](const QString &Heading, const QStringList &Paths) {
            if (Paths.isEmpty())
                return;
            Text += QStringLiteral("\r\n\r\n") + Heading.arg(Paths.size());
            for (int i = 0; i < Paths.size() && i < 20; ++i)
                Text += QStringLiteral("\r\n") + Paths[i];
            if (Paths.size() > 20)
                Text += QStringLiteral("\r\n……");
        };
        List(QStringLiteral("以下 %1 个文件没有EXIF拍摄日期，已按文件日期命名："), FileTimed);
        List(QStringLiteral("以下 %1 个文件没有EXIF信息，模板中的EXIF项为空："), NoExif);
        ShowInfoBox(Text);
    }
    if (rbSelfProj->isChecked()) {
        const QString T = cbTemplate->currentText();
        if (!T.isEmpty() && cbTemplate->findText(T, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            FLoading = true;
            cbTemplate->insertItem(0, T);
            while (cbTemplate->count() > MaxTemplates)
                cbTemplate->removeItem(cbTemplate->count() - 1);
            cbTemplate->setEditText(T);
            FLoading = false;
        }
    }
    SetModalResult(mrOk);
}

bool ShowBatchRenameDialog(const QStringList &Files)
{
    TfmBatchRename Form;
    SetDateSeparator(QLatin1Char('-'));
    SetShortDateFormat(QStringLiteral("yyyy-m-d"));
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    Form.LoadTemplates();
    QString Template;
    if (!Files.isEmpty()) {
        QString Base = QFileInfo(Files.first()).completeBaseName();
        while (!Base.isEmpty() && Base.back().isDigit() && Base.back() <= QLatin1Char('9'))
            Base.chop(1);
        Template = Base + QStringLiteral("<序号>");
    } else if (Form.cbTemplate->count() > 0) {
        Template = Form.cbTemplate->itemText(0);
    }
    Form.cbTemplate->setEditText(Template);
    for (const QString &F : Files)
        Form.AddFile(F);
    Form.RecomputeNames();
    Form.ShowCount();
    if (Form.ShowModal() != mrOk || Form.RowCount() == 0)
        return false;
    Form.SaveTemplates();
    TmhQuickIni Ini(BatchActionIniFile());
    Form.WriteSettings(Ini);
    return true;
}
