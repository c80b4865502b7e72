// The local picture search of the search page: keywords, folders, types, dates
// and sizes; the walk runs on the search component's worker, the results fill
// the file list as they come. Settings live in "OvixSearch.ini".
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uMain.h"
#include "core/mhQuickIni.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/exif/ExifInfoText.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char *const TypeItems[] = {"常用图片格式", "BMP 位图", "GIF 图片",  "JPEG图形", "PNG 网络图形",
                                 "TIFF图形",     "PSD 图形", "RAW 图形", "ICON图标", "FLASH动画"};
const QList<QList<int>> TypeCodes = {{1, 2, 3, 4, 7, 21, 28}, {1}, {2}, {3}, {4}, {7}, {21}, {13, 14, 15, 16}, {26},
                                     {28}};

QString SearchIniName()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixSearch.ini");
}

TDateTime ToDateTime(const QDateTime &When)
{
    const QDateTime Local = When.toLocalTime();
    return double(QDate(1899, 12, 30).daysTo(Local.date())) + Local.time().msecsSinceStartOfDay() / double(MSecsPerDay);
}

// "true"/"false" or a number, as the settings store reads Booleans; false otherwise.
bool TextToBool(const QString &Text)
{
    const QString T = Text.trimmed().toLower();
    if (T == QLatin1String("true"))
        return true;
    bool Number = false;
    const int Value = T.toInt(&Number);
    return Number && Value != 0;
}

QListWidgetItem *CheckItem(QListWidget *List, const QString &Text, bool Checked, int Row = -1)
{
    auto *Item = new QListWidgetItem(Text);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    if (Row < 0)
        List->addItem(Item);
    else
        List->insertItem(Row, Item);
    return Item;
}

// Enter in the keyword box starts the search; no shortcut of the window takes it.
class TEnterKeyFilter : public QObject {
public:
    TEnterKeyFilter(QObject *Parent, std::function<void()> OnEnter) : QObject(Parent), FOnEnter(std::move(OnEnter)) {}
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress)
            return false;
        const int Key = static_cast<QKeyEvent *>(Event)->key();
        if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
            return false;
        Event->accept();
        if (Event->type() == QEvent::KeyPress)
            FOnEnter();
        return true;
    }

private:
    std::function<void()> FOnEnter;
};

bool IsChecked(const QListWidgetItem *Item)
{
    return Item->checkState() == Qt::Checked;
}

} // namespace

// ---------------------------------------------------------------- controls

void TfmMain::CreateSearchControls(QWidget *Page)
{
    auto *Column = new QVBoxLayout(Page);
    Column->setContentsMargins(2, 2, 2, 2);
    auto *KeyLabel = new QLabel(QStringLiteral("文件名包含关键字(多个关键字以空格分隔)"), Page);
    KeyLabel->setWordWrap(true);
    Column->addWidget(KeyLabel);
    EditSearchFilename = Named(new QLineEdit(Page), "EditSearchFilename");
    Column->addWidget(EditSearchFilename);
    auto *Buttons = new QHBoxLayout;
    btnSearchBegin = Named(new QPushButton(QStringLiteral("搜索(&B)"), Page), "btnSearchBegin");
    btnSearchClear = Named(new QPushButton(QStringLiteral("重置"), Page), "btnSearchClear");
    btnSearchClear->setToolTip(QStringLiteral("清除选项并恢复到初始状态"));
    Buttons->addWidget(btnSearchBegin);
    Buttons->addWidget(btnSearchClear);
    Buttons->addStretch(1);
    Column->addLayout(Buttons);

    PanelSearchSet = Named(new QWidget(Page), "PanelSearchSet");
    auto *Set = new QVBoxLayout(PanelSearchSet);
    Set->setContentsMargins(0, 0, 0, 0);
    Set->addWidget(new QLabel(QStringLiteral("包含文本"), PanelSearchSet));
    EditFileContent = Named(new QLineEdit(PanelSearchSet), "EditFileContent");
    Set->addWidget(EditFileContent);
    pcSearchSet = Named(new QTabWidget(PanelSearchSet), "pcSearchSet");
    Set->addWidget(pcSearchSet, 1);
    Column->addWidget(PanelSearchSet, 1);

    // Where.
    auto *Where = new QWidget(pcSearchSet);
    auto *WhereColumn = new QVBoxLayout(Where);
    clbSearchFolder = Named(new QListWidget(Where), "clbSearchFolder");
    clbSearchFolder->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WhereColumn->addWidget(clbSearchFolder, 1);
    auto *FolderButtons = new QHBoxLayout;
    btnSearchAddFolder = Named(new QPushButton(QStringLiteral("添加"), Where), "btnSearchAddFolder");
    btnSearchDelFolder = Named(new QPushButton(QStringLiteral("删除"), Where), "btnSearchDelFolder");
    BtnFolderSelAll = Named(new QPushButton(QStringLiteral("全选"), Where), "BtnFolderSelAll");
    btnFolderSelNot = Named(new QPushButton(QStringLiteral("全不选"), Where), "btnFolderSelNot");
    ::SetTag(BtnFolderSelAll, 0);
    ::SetTag(btnFolderSelNot, 1);
    for (QPushButton *B : {btnSearchAddFolder, btnSearchDelFolder, BtnFolderSelAll, btnFolderSelNot})
        FolderButtons->addWidget(B);
    WhereColumn->addLayout(FolderButtons);
    cbSearchSubFolder = Named(new QCheckBox(QStringLiteral("包含子文件夹"), Where), "cbSearchSubFolder");
    WhereColumn->addWidget(cbSearchSubFolder);
    pcSearchSet->addTab(Where, QStringLiteral("搜索位置"));

    // Formats.
    auto *Formats = new QWidget(pcSearchSet);
    auto *FormatColumn = new QVBoxLayout(Formats);
    cbSearchFileType = Named(new QCheckBox(QStringLiteral("搜索格式(不选表示任意格式)"), Formats), "cbSearchFileType");
    FormatColumn->addWidget(cbSearchFileType);
    gbSearchFileType = Named(new QWidget(Formats), "gbSearchFileType");
    auto *TypeColumn = new QVBoxLayout(gbSearchFileType);
    TypeColumn->setContentsMargins(0, 0, 0, 0);
    clbSearchFileType = Named(new QListWidget(gbSearchFileType), "clbSearchFileType");
    for (const char *Text : TypeItems)
        CheckItem(clbSearchFileType, QString::fromUtf8(Text), false);
    TypeColumn->addWidget(clbSearchFileType, 1);
    auto *TypeButtons = new QHBoxLayout;
    btnSearchTypeAll = Named(new QPushButton(QStringLiteral("全选"), gbSearchFileType), "btnSearchTypeAll");
    btnSearchTypeNo = Named(new QPushButton(QStringLiteral("全不选"), gbSearchFileType), "btnSearchTypeNo");
    btnSearchTypeNot = Named(new QPushButton(QStringLiteral("反选"), gbSearchFileType), "btnSearchTypeNot");
    for (QPushButton *B : {btnSearchTypeAll, btnSearchTypeNo, btnSearchTypeNot})
        TypeButtons->addWidget(B);
    TypeColumn->addLayout(TypeButtons);
    FormatColumn->addWidget(gbSearchFileType, 1);
    pcSearchSet->addTab(Formats, QStringLiteral("格式"));

    // Dates.
    auto *Dates = new QWidget(pcSearchSet);
    auto *DateColumn = new QVBoxLayout(Dates);
    cbSearchByDateTime = Named(new QCheckBox(QStringLiteral("按图片日期查找"), Dates), "cbSearchByDateTime");
    DateColumn->addWidget(cbSearchByDateTime);
    rgSearchDateType = Named(new QGroupBox(Dates), "rgSearchDateType");
    auto *Kinds = new QGridLayout(rgSearchDateType);
    const QString KindTexts[] = {QStringLiteral("拍摄日期"), QStringLiteral("创建日期"), QStringLiteral("修改日期"),
                                 QStringLiteral("访问日期")};
    for (int i = 0; i < 4; ++i) {
        rbSearchDateType[i] = new QRadioButton(KindTexts[i], rgSearchDateType);
        Kinds->addWidget(rbSearchDateType[i], i / 2, i % 2);
    }
    rbSearchDateType[0]->setChecked(true);
    DateColumn->addWidget(rgSearchDateType);
    PanelSearchDate = Named(new QWidget(Dates), "PanelSearchDate");
    auto *Range = new QGridLayout(PanelSearchDate);
    Range->setContentsMargins(0, 0, 0, 0);
    rbSearchDate0 = Named(new QRadioButton(QStringLiteral("一周以内"), PanelSearchDate), "rbSearchDate0");
    rbSearchDate1 = Named(new QRadioButton(QStringLiteral("一月以内"), PanelSearchDate), "rbSearchDate1");
    rbSearchDate2 = Named(new QRadioButton(QStringLiteral("一年以内"), PanelSearchDate), "rbSearchDate2");
    rbSearchDate3 = Named(new QRadioButton(QStringLiteral("指定范围"), PanelSearchDate), "rbSearchDate3");
    rbSearchDate0->setChecked(true);
    Range->addWidget(rbSearchDate0, 0, 0);
    Range->addWidget(rbSearchDate1, 0, 1);
    Range->addWidget(rbSearchDate2, 1, 0);
    Range->addWidget(rbSearchDate3, 1, 1);
    dtSearchDate1 = Named(new QDateEdit(QDate::currentDate(), PanelSearchDate), "dtSearchDate1");
    dtSearchDate2 = Named(new QDateEdit(QDate::currentDate(), PanelSearchDate), "dtSearchDate2");
    for (QDateEdit *D : {dtSearchDate1, dtSearchDate2}) {
        D->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        D->setCalendarPopup(true);
    }
    Range->addWidget(new QLabel(QStringLiteral("从"), PanelSearchDate), 2, 0);
    Range->addWidget(dtSearchDate1, 2, 1);
    Range->addWidget(new QLabel(QStringLiteral("至"), PanelSearchDate), 3, 0);
    Range->addWidget(dtSearchDate2, 3, 1);
    DateColumn->addWidget(PanelSearchDate);
    DateColumn->addStretch(1);
    pcSearchSet->addTab(Dates, QStringLiteral("时间"));

    // Sizes.
    auto *Sizes = new QWidget(pcSearchSet);
    auto *SizeColumn = new QVBoxLayout(Sizes);
    auto Spin = [](QWidget *Parent, const char *Name, const QString &Unit) {
        auto *S = Named(new QSpinBox(Parent), Name);
        S->setRange(0, 99999999);
        S->setSuffix(Unit);
        return S;
    };
    cbFileSize = Named(new QCheckBox(QStringLiteral("文件大小"), Sizes), "cbFileSize");
    SizeColumn->addWidget(cbFileSize);
    gbFileSize = Named(new QWidget(Sizes), "gbFileSize");
    auto *SizeRow = new QHBoxLayout(gbFileSize);
    SizeRow->setContentsMargins(16, 0, 0, 0);
    SpinSearchSizeMin = Spin(gbFileSize, "SpinSearchSizeMin", QStringLiteral(" KB"));
    SpinSearchSizeMax = Spin(gbFileSize, "SpinSearchSizeMax", QStringLiteral(" KB"));
    SizeRow->addWidget(SpinSearchSizeMin);
    SizeRow->addWidget(new QLabel(QStringLiteral("-"), gbFileSize));
    SizeRow->addWidget(SpinSearchSizeMax);
    SizeColumn->addWidget(gbFileSize);
    cbMaxBorder = Named(new QCheckBox(QStringLiteral("图像大小"), Sizes), "cbMaxBorder");
    SizeColumn->addWidget(cbMaxBorder);
    gbMaxBorder = Named(new QWidget(Sizes), "gbMaxBorder");
    auto *BorderColumn = new QVBoxLayout(gbMaxBorder);
    BorderColumn->setContentsMargins(16, 0, 0, 0);
    cbSearchBorderType = Named(new QComboBox(gbMaxBorder), "cbSearchBorderType");
    cbSearchBorderType->addItems({QStringLiteral("较长边"), QStringLiteral("较短边"), QStringLiteral("宽"),
                                  QStringLiteral("高"), QStringLiteral("宽+高")});
    BorderColumn->addWidget(cbSearchBorderType);
    auto *BorderRow = new QHBoxLayout;
    SpinSearchBorderMin = Spin(gbMaxBorder, "SpinSearchBorderMin", QStringLiteral(" px"));
    SpinSearchBorderMax = Spin(gbMaxBorder, "SpinSearchBorderMax", QStringLiteral(" px"));
    BorderRow->addWidget(SpinSearchBorderMin);
    BorderRow->addWidget(new QLabel(QStringLiteral("-"), gbMaxBorder));
    BorderRow->addWidget(SpinSearchBorderMax);
    BorderColumn->addLayout(BorderRow);
    SizeColumn->addWidget(gbMaxBorder);
    SizeColumn->addStretch(1);
    pcSearchSet->addTab(Sizes, QStringLiteral("大小"));

    lf = Named(new TLMDSearchFileGrep(this), "lf");
    lf->OnFound = [this](const QByteArray &Folder, const QByteArray &Name) { lfFound(Folder, Name); };
    lf->OnFinished = [this] { lfFinished(); };
    lf->OnCancel = [this] { lfCancel(); };
    PickSearchFolder = [](QString &Folder) {
        return SelectFolder(QString(), QStringLiteral("选择搜索图片的所在文件夹："), Folder);
    };

    connect(btnSearchBegin, &QPushButton::clicked, this, [this] { btnSearchBeginClick(); });
    EditSearchFilename->installEventFilter(
        new TEnterKeyFilter(EditSearchFilename, [this] { EditSearchFilenameKeyDown(13); }));
    connect(btnSearchClear, &QPushButton::clicked, this, [this] { btnSearchClearClick(); });
    connect(btnSearchAddFolder, &QPushButton::clicked, this, [this] { btnSearchAddFolderClick(); });
    connect(btnSearchDelFolder, &QPushButton::clicked, this, [this] { btnSearchDelFolderClick(); });
    for (QPushButton *B : {BtnFolderSelAll, btnFolderSelNot})
        connect(B, &QPushButton::clicked, this, [this, B] { BtnFolderSelAllClick(B); });
    connect(btnSearchTypeAll, &QPushButton::clicked, this, [this] { btnSearchTypeAllClick(); });
    connect(btnSearchTypeNo, &QPushButton::clicked, this, [this] { btnSearchTypeNoClick(); });
    connect(btnSearchTypeNot, &QPushButton::clicked, this, [this] { btnSearchTypeNotClick(); });
    connect(cbSearchFileType, &QCheckBox::toggled, this, [this] { cbSearchFileTypeClick(); });
    for (QCheckBox *B : {cbFileSize, cbMaxBorder})
        connect(B, &QCheckBox::toggled, this, [this] { cbFileSizeClick(); });
    connect(cbSearchByDateTime, &QCheckBox::toggled, this, [this] { cbSearchByDateTimeClick(); });
    for (QRadioButton *B : {rbSearchDate0, rbSearchDate1, rbSearchDate2, rbSearchDate3})
        connect(B, &QRadioButton::toggled, this, [this] { rgSearchDateSelClick(); });
    connect(dtSearchDate1, &QDateEdit::dateChanged, this, [this] { dtSearchDate1Change(); });
    connect(dtSearchDate2, &QDateEdit::dateChanged, this, [this] { dtSearchDate2Change(); });
    cbSearchFileTypeClick();
    cbFileSizeClick();
    cbSearchByDateTimeClick();
}

// ---------------------------------------------------------------- settings

void TfmMain::LoadSearchSettings(bool LocalOnly)
{
    if (::GetTag(rgSearchTypeWeb) > 10)
        return;
    ::SetTag(rgSearchTypeWeb, 100);
    TmhQuickIni Ini(SearchIniName());
    const AnsiString S = "Common";
    {
        const QSignalBlocker QuietA(rgSearchTypeWeb), QuietB(rgSearchTypeLocal);
        if (LocalOnly || Ini.ReadInteger(S, "SearchType", 0) == 1)
            rgSearchTypeLocal->setChecked(true);
        else
            rgSearchTypeWeb->setChecked(true);
    }
    EditSearchFilename->setText(Ini.ReadWideString(S, "Filename", QString()));
    clbSearchFolder->clear();
    const int Count = Ini.ReadInteger(S, "DirCount", 0);
    for (int i = 0; i < Count; ++i) {
        // "true," or "false," and the folder (in UTF-8 behind its mark when GBK cannot hold it).
        const AnsiString Value = Ini.ReadString(S, WideToAnsi(QStringLiteral("Dir_%1").arg(i)), "");
        const size_t Comma = Value.find(',');
        if (Comma == AnsiString::npos || Comma < 1)
            continue;
        const QString Folder = StoredTextToPath(Value.substr(Comma + 1));
        if (QFileInfo(Folder).isDir())
            CheckItem(clbSearchFolder, Folder, TextToBool(AnsiToWide(Value.substr(0, Comma))));
    }
    cbSearchSubFolder->setChecked(Ini.ReadBool(S, "bSub", false));
    cbSearchFileType->setChecked(Ini.ReadBool(S, "bFileType", false));
    for (int i = 0; i < clbSearchFileType->count(); ++i)
        clbSearchFileType->item(i)->setCheckState(
            Ini.ReadBool(S, WideToAnsi(QStringLiteral("FT_%1").arg(i)), false) ? Qt::Checked : Qt::Unchecked);
    cbSearchByDateTime->setChecked(Ini.ReadBool(S, "bDate", false));
    const int DateType = Ini.ReadInteger(S, "DateType", 0);
    rbSearchDateType[DateType >= 0 && DateType < 4 ? DateType : 0]->setChecked(true);
    switch (Ini.ReadInteger(S, "DateSel", 0)) {
    case 0: rbSearchDate0->setChecked(true); break;
    case 1: rbSearchDate1->setChecked(true); break;
    case 2: rbSearchDate2->setChecked(true); break;
    default: rbSearchDate3->setChecked(true); break;
    }
    TFormatSettings Dates = GetFormatSettings();
    Dates.ShortDateFormat = QStringLiteral("yyyy-m-d");
    Dates.DateSeparator = QLatin1Char('-');
    auto ReadDate = [&](const char *Key) {
        TDateTime Value = 0;
        if (!TryStrToDateTime(AnsiToWide(Ini.ReadString(S, Key, "")), Value, Dates))
            return QDate::currentDate();
        return QDate(1899, 12, 30).addDays(qint64(std::floor(Value)));
    };
    {
        const QSignalBlocker QuietA(dtSearchDate1), QuietB(dtSearchDate2);
        dtSearchDate1->setDate(ReadDate("Date1"));
        dtSearchDate2->setDate(ReadDate("Date2"));
    }
    cbFileSize->setChecked(Ini.ReadBool(S, "bFSize", false));
    SpinSearchSizeMin->setValue(Ini.ReadInteger(S, "FSize1", 0));
    SpinSearchSizeMax->setValue(Ini.ReadInteger(S, "FSize2", 0));
    cbMaxBorder->setChecked(Ini.ReadBool(S, "bMaxB", false));
    const int Border = Ini.ReadInteger(S, "BorderType", 0);
    cbSearchBorderType->setCurrentIndex(Border >= 0 && Border < cbSearchBorderType->count() ? Border : 0);
    SpinSearchBorderMin->setValue(Ini.ReadInteger(S, "Border1", 0));
    SpinSearchBorderMax->setValue(Ini.ReadInteger(S, "Border2", 0));

    if (!LocalOnly && clbSearchFolder->count() == 0 && VET) {
        const QString Selected = VET->SelectedPath();
        if (!Selected.isEmpty() && QFileInfo(Selected).isDir())
            AddSearchFolder(Selected);
    }
    cbSearchFileTypeClick();
    cbSearchByDateTimeClick();
    cbFileSizeClick();
}

void TfmMain::SaveSearchSettings()
{
    if (::GetTag(rgSearchTypeWeb) <= 9)
        return;
    try {
        TmhQuickIni Ini(SearchIniName());
        const AnsiString S = "Common";
        Ini.WriteInteger(S, "SearchType", rgSearchTypeWeb->isChecked() ? 0 : 1);
        Ini.WriteWideString(S, "Filename", EditSearchFilename->text());
        // Checked folders first, then the others, at most 6.
        QStringList Stored;
        for (bool Checked : {true, false})
            for (int i = 0; i < clbSearchFolder->count() && Stored.size() < 6; ++i)
                if (IsChecked(clbSearchFolder->item(i)) == Checked)
                    Stored << (Checked ? QStringLiteral("true,") : QStringLiteral("false,")) +
                                  clbSearchFolder->item(i)->text();
        Ini.WriteInteger(S, "DirCount", int(Stored.size()));
        for (int i = 0; i < Stored.size(); ++i)
            Ini.WriteString(S, WideToAnsi(QStringLiteral("Dir_%1").arg(i)),
                            WideToAnsi(Stored[i].left(Stored[i].indexOf(QLatin1Char(',')) + 1)) +
                                PathToStoredText(Stored[i].mid(Stored[i].indexOf(QLatin1Char(',')) + 1)));
        Ini.WriteBool(S, "bSub", cbSearchSubFolder->isChecked());
        Ini.WriteBool(S, "bFileType", cbSearchFileType->isChecked());
        for (int i = 0; i < clbSearchFileType->count(); ++i)
            Ini.WriteBool(S, WideToAnsi(QStringLiteral("FT_%1").arg(i)), IsChecked(clbSearchFileType->item(i)));
        Ini.WriteBool(S, "bDate", cbSearchByDateTime->isChecked());
        Ini.WriteInteger(S, "DateType", SearchDateType());
        Ini.WriteInteger(S, "DateSel", SearchDateSel());
        auto DateText = [](const QDate &D) { return WideToAnsi(D.toString(QStringLiteral("yyyy-M-d")) + " 0:0:0"); };
        Ini.WriteString(S, "Date1", DateText(dtSearchDate1->date()));
        Ini.WriteString(S, "Date2", DateText(dtSearchDate2->date()));
        Ini.WriteBool(S, "bFSize", cbFileSize->isChecked());
        Ini.WriteInteger(S, "FSize1", SpinSearchSizeMin->value());
        Ini.WriteInteger(S, "FSize2", SpinSearchSizeMax->value());
        Ini.WriteBool(S, "bMaxB", cbMaxBorder->isChecked());
        Ini.WriteInteger(S, "BorderType", cbSearchBorderType->currentIndex());
        Ini.WriteInteger(S, "Border1", SpinSearchBorderMin->value());
        Ini.WriteInteger(S, "Border2", SpinSearchBorderMax->value());
    } catch (...) {
    }
}

int TfmMain::SearchDateType() const
{
    for (int i = 0; i < 4; ++i)
        if (rbSearchDateType[i]->isChecked())
            return i;
    return 0;
}

int TfmMain::SearchDateSel() const
{
    return rbSearchDate0->isChecked() ? 0 : rbSearchDate1->isChecked() ? 1 : rbSearchDate2->isChecked() ? 2 : 3;
}

// ---------------------------------------------------------------- running

void TfmMain::btnSearchBeginClick()
{
    const int Was = ::GetTag(btnSearchBegin);
    ::SetTag(btnSearchBegin, 1 - Was);
    if (Was == 1) {
        lf->Cancel();
        return;
    }
    EditFileContent->setText(EditFileContent->text().trimmed());
    SearchMasks = SearchKeywordMasks(EditSearchFilename->text());
    SearchFolders.clear();
    for (int i = 0; i < clbSearchFolder->count(); ++i)
        if (IsChecked(clbSearchFolder->item(i)))
            SearchFolders << clbSearchFolder->item(i)->text();
    if (SearchFolders.isEmpty()) {
        ShowInfoBox(QStringLiteral("请至少选择一个搜索文件夹！"));
        ::SetTag(btnSearchBegin, 0);
        return;
    }
    SearchTypes.clear();
    if (cbSearchFileType->isChecked())
        for (int i = 0; i < clbSearchFileType->count(); ++i)
            if (IsChecked(clbSearchFileType->item(i)))
                for (int Code : TypeCodes[i])
                    SearchTypes.insert(Code);
    // Dates and size ranges are applied whether or not a format is ticked, so
    // they count as criteria either way.
    const bool Criterion =
        !SearchMasks.isEmpty() || !EditFileContent->text().isEmpty() || !SearchTypes.isEmpty() ||
        cbSearchByDateTime->isChecked() ||
        (cbFileSize->isChecked() && SpinSearchSizeMin->value() + SpinSearchSizeMax->value() != 0) ||
        (cbMaxBorder->isChecked() && SpinSearchBorderMin->value() + SpinSearchBorderMax->value() != 0);
    if (!Criterion) {
        ShowInfoBox(QStringLiteral("请至少选择一个搜索条件，如输入搜索文件名的关键字！"));
        ::SetTag(btnSearchBegin, 0);
        return;
    }
    if (SearchMasks.isEmpty())
        SearchMasks << QStringLiteral("*");
    PanelSearchSet->setEnabled(false);
    EditSearchFilename->setEnabled(false);
    btnSearchBegin->setText(QStringLiteral("停止(&Q)"));
    UnlinkAndClearFileList();
    FSearchListed.clear();
    SearchResultCount = 0;
    SetStatusCount(0);
    SearchMaskIndex = SearchFolderIndex = 0;
    RunSearchStep();
}

void TfmMain::EditSearchFilenameKeyDown(int Key)
{
    if (Key == 13 && btnSearchBegin->isEnabled())
        btnSearchBeginClick();
}

TSearchStep TfmMain::CurrentSearchStep() const
{
    TSearchStep Step;
    Step.Folder = SearchFolders.value(SearchFolderIndex);
    Step.Mask = SearchMasks.value(SearchMaskIndex, QStringLiteral("*"));
    Step.SubFolders = cbSearchSubFolder->isChecked();
    if (cbFileSize->isChecked()) {
        Step.SizeMin = qint64(SpinSearchSizeMin->value()) * 1024;
        Step.SizeMax = qint64(SpinSearchSizeMax->value()) * 1024;
    }
    if (cbSearchByDateTime->isChecked()) {
        const QDateTime Now = QDateTime::currentDateTime();
        QDateTime From, To = Now;
        switch (SearchDateSel()) {
        case 0: From = Now.addDays(-7); break;
        case 1: From = Now.addMonths(-1); break;
        case 2: From = Now.addYears(-1); break;
        default:
            From = QDateTime(dtSearchDate1->date(), QTime(0, 0, 0));
            To = QDateTime(dtSearchDate2->date(), QTime(23, 59, 59));
            break;
        }
        // "拍摄日期" is tested on the EXIF date after the walk.
        Step.DateKind = SearchDateType();
        Step.DateFrom = From.toMSecsSinceEpoch();
        Step.DateTo = To.toMSecsSinceEpoch();
    }
    Step.Content = WideFitsAnsi(EditFileContent->text()) ? QByteArray::fromStdString(WideToAnsi(EditFileContent->text()))
                                                         : EditFileContent->text().toUtf8();
    return Step;
}

void TfmMain::RunSearchStep()
{
    const TSearchStep Step = CurrentSearchStep();
    SearchDateFrom = ToDateTime(QDateTime::fromMSecsSinceEpoch(Step.DateFrom));
    SearchDateTo = ToDateTime(QDateTime::fromMSecsSinceEpoch(Step.DateTo));
    lf->Start(Step);
}

bool TfmMain::NextSearchStep()
{
    if (++SearchMaskIndex >= SearchMasks.size()) {
        SearchMaskIndex = 0;
        ++SearchFolderIndex;
    }
    return SearchFolderIndex < SearchFolders.size();
}

bool TfmMain::MatchesSearchFilters(const QString &FileName) const
{
    const int Code = GetFileTypeCode(WideToAnsiPath(FileName));
    if (cbSearchFileType->isChecked() && !SearchTypes.isEmpty() && !SearchTypes.contains(Code))
        return false;
    if (cbSearchByDateTime->isChecked() && SearchDateType() == 0) {
        TDateTime Taken = 0;
        if (Code != 3 || !GetExifDateTime(FileName, Taken) || Taken < SearchDateFrom || Taken > SearchDateTo)
            return false;
    }
    const int Min = SpinSearchBorderMin->value(), Max = SpinSearchBorderMax->value();
    if (cbMaxBorder->isChecked() && Min + Max != 0) {
        int W = 0, H = 0;
        if (!GetPictureDimensions(FileName, W, H))
            return false;
        int Measure = 0;
        switch (cbSearchBorderType->currentIndex()) {
        case 0: Measure = std::max(W, H); break;
        case 1: Measure = std::min(W, H); break;
        case 2: Measure = W; break;
        case 3: Measure = H; break;
        default: Measure = W + H; break;
        }
        if (Measure < Min || Measure > Max)
            return false;
    }
    return true;
}

void TfmMain::lfFound(const QByteArray &Folder, const QByteArray &FileName)
{
    // The list went on to show a folder: the search has nowhere to put its results.
    if (!MyFileLB->RootFolder().isEmpty()) {
        lf->Cancel();
        return;
    }
    const QByteArray Bytes = Folder.endsWith('/') ? Folder + FileName : Folder + '/' + FileName;
    // Results are known by their bytes: a name that is not text and its look-alike are two.
    const QString Key = QString::fromLatin1(Bytes);
    if (FSearchListed.contains(Key))
        return;
    TNamespace Found = TNamespace::FromPathBytes(Bytes);
    // A name that is not text is listed marked, as the list shows one: the
    // filters that read the picture cannot reach it.
    if (GetFileTypeCode(WideToAnsiPath(Found.NameInFolder)) != 0 &&
        (Found.UnreadableName() || MatchesSearchFilters(Found.FullPath))) {
        try {
            MyFileLB->AddCustomItem(Found);
            FSearchListed.insert(Key);
        } catch (...) {
        }
    }
    SearchResultCount = MyFileLB->RootChildCount();
    SetStatusCount(SearchResultCount);
}

void TfmMain::lfFinished()
{
    if (NextSearchStep()) {
        RunSearchStep();
        return;
    }
    lfCancel();
    if (SearchResultCount == 0)
        ShowInfoBox(QStringLiteral("搜索已完成，没有搜索到满足条件的图片！"));
}

void TfmMain::lfCancel()
{
    ::SetTag(btnSearchBegin, 0);
    PanelSearchSet->setEnabled(true);
    EditSearchFilename->setEnabled(true);
    btnSearchBegin->setText(QStringLiteral("搜索(&B)"));
    if (MyFileLB->RootFolder().isEmpty())
        SetStatusCount(SearchResultCount);
}

// ---------------------------------------------------------------- the other controls

void TfmMain::btnSearchClearClick()
{
    EditSearchFilename->clear();
    clbSearchFolder->clear();
    cbSearchSubFolder->setChecked(false);
    cbSearchFileType->setChecked(false);
    btnSearchTypeNoClick();
    cbFileSize->setChecked(false);
    cbMaxBorder->setChecked(false);
    for (QSpinBox *S : {SpinSearchSizeMin, SpinSearchSizeMax, SpinSearchBorderMin, SpinSearchBorderMax})
        S->setValue(0);
    rbSearchDateType[0]->setChecked(true);
    rbSearchDate0->setChecked(true);
    dtSearchDate1->setDate(QDate::currentDate());
    dtSearchDate2->setDate(QDate::currentDate());
    cbSearchByDateTime->setChecked(false);
    cbSearchFileTypeClick();
    cbFileSizeClick();
    cbSearchByDateTimeClick();
}

void TfmMain::btnSearchAddFolderClick()
{
    QString Folder;
    if (PickSearchFolder && PickSearchFolder(Folder))
        AddSearchFolder(Folder);
}

void TfmMain::AddSearchFolder(const QString &Folder)
{
    for (int i = 0; i < clbSearchFolder->count(); ++i)
        if (clbSearchFolder->item(i)->text() == Folder) {
            clbSearchFolder->item(i)->setCheckState(Qt::Checked);
            return;
        }
    CheckItem(clbSearchFolder, Folder, true, 0);
}

void TfmMain::btnSearchDelFolderClick()
{
    qDeleteAll(clbSearchFolder->selectedItems());
}

void TfmMain::BtnFolderSelAllClick(QObject *Sender)
{
    const bool All = ::GetTag(Sender) == 0;
    for (int i = 0; i < clbSearchFolder->count(); ++i) {
        clbSearchFolder->item(i)->setCheckState(All ? Qt::Checked : Qt::Unchecked);
        clbSearchFolder->item(i)->setSelected(All);
    }
}

void TfmMain::btnSearchTypeAllClick()
{
    for (int i = 0; i < clbSearchFileType->count(); ++i)
        clbSearchFileType->item(i)->setCheckState(Qt::Checked);
}

void TfmMain::btnSearchTypeNoClick()
{
    for (int i = 0; i < clbSearchFileType->count(); ++i)
        clbSearchFileType->item(i)->setCheckState(Qt::Unchecked);
}

void TfmMain::btnSearchTypeNotClick()
{
    for (int i = 0; i < clbSearchFileType->count(); ++i) {
        QListWidgetItem *Item = clbSearchFileType->item(i);
        Item->setCheckState(IsChecked(Item) ? Qt::Unchecked : Qt::Checked);
    }
}

void TfmMain::cbSearchFileTypeClick()
{
    gbSearchFileType->setEnabled(cbSearchFileType->isChecked());
}

void TfmMain::cbFileSizeClick()
{
    gbFileSize->setEnabled(cbFileSize->isChecked());
    gbMaxBorder->setEnabled(cbMaxBorder->isChecked());
}

void TfmMain::cbSearchByDateTimeClick()
{
    rgSearchDateType->setEnabled(cbSearchByDateTime->isChecked());
    PanelSearchDate->setEnabled(cbSearchByDateTime->isChecked());
    rgSearchDateSelClick();
}

void TfmMain::rgSearchDateSelClick()
{
    const bool Range = cbSearchByDateTime->isChecked() && rbSearchDate3->isChecked();
    dtSearchDate1->setEnabled(Range);
    dtSearchDate2->setEnabled(Range);
}

void TfmMain::dtSearchDate1Change()
{
    if (dtSearchDate1->date() > dtSearchDate2->date())
        dtSearchDate2->setDate(dtSearchDate1->date());
}

void TfmMain::dtSearchDate2Change()
{
    if (dtSearchDate2->date() < dtSearchDate1->date())
        dtSearchDate1->setDate(dtSearchDate2->date());
}

void TfmMain::NSearchFolderClick()
{
    if (RefuseUnreadableFolder())
        return;
    QString Folder;
    GetCurrentFolder(Folder);
    if (Folder.isEmpty())
        return;
    {
        const QSignalBlocker Quiet(PageFolder);
        PageFolder->setCurrentIndex(1);
    }
    PageFolderChange(nullptr);
    for (int i = 0; i < clbSearchFolder->count(); ++i) {
        clbSearchFolder->item(i)->setCheckState(Qt::Unchecked);
        clbSearchFolder->item(i)->setSelected(false);
    }
    AddSearchFolder(Folder);
}
