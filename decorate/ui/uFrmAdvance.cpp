#include "decorate/ui/uFrmAdvance.h"

#include "core/uZyDateTimeLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "decorate/uFrameCompose.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "platform/graphics/FontNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

enum { ssYear, ssMonth, ssWeekTitle, ssDay, ssHoliday, ssZodiac };
enum { ColType, ColDate, ColMemo };
constexpr int OneTimeRole = Qt::UserRole;

QString ColourSheet(TColor Colour)
{
    const TColor C = ColorToRGB(Colour);
    return QStringLiteral("background-color: #%1%2%3;")
        .arg(C & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((C >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((C >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// A colour button; its colour lives in the property "Colour".
QPushButton *ColourPanel(const QString &Name, QWidget *Parent)
{
    auto *Panel = new QPushButton(Parent);
    Panel->setObjectName(Name);
    Panel->setFixedSize(40, 20);
    Panel->setFlat(true);
    Panel->setAutoFillBackground(true);
    return Panel;
}

TColor PanelColour(const QPushButton *Panel) { return TColor(Panel->property("Colour").toUInt()); }

void SetPanelColour(QPushButton *Panel, TColor Colour)
{
    Panel->setProperty("Colour", uint(Colour));
    Panel->setStyleSheet(ColourSheet(Colour) + QStringLiteral(" border: 1px solid gray;"));
}

QLabel *Label(const QString &Text, QWidget *Parent) { return new QLabel(Text, Parent); }

// Digits (and backspace) only while typing.
void DigitsOnly(QLineEdit *Edit)
{
    Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), Edit));
}

QDate DateOf(const QString &Text, bool OneTime)
{
    const QStringList Parts = Text.split(QLatin1Char('-'));
    bool A = false, B = false, C = true;
    if (OneTime && Parts.size() == 3) {
        const int Y = Parts[0].toInt(&A), M = Parts[1].toInt(&B), D = Parts[2].toInt(&C);
        const QDate Date(Y, M, D);
        return A && B && C && Date.isValid() ? Date : QDate::currentDate();
    }
    if (!OneTime && Parts.size() == 2) {
        const int M = Parts[0].toInt(&A), D = Parts[1].toInt(&B);
        const QDate Date(QDate::currentDate().year(), M, D);
        return A && B && Date.isValid() ? Date : QDate::currentDate();
    }
    return QDate::currentDate();
}

} // namespace

std::vector<TSpecialDay> ReadSpecialDays(const TZyHoliday &Holidays)
{
    std::vector<TSpecialDay> Days;
    for (int M = 0; M < Holidays.SpecialDays.Count(); ++M)
        for (const QString &Entry : StoredTextToPath(Holidays.SpecialDays[M]).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            TSpecialDay Day;
            const qsizetype Comma = Entry.indexOf(QLatin1Char(','));
            const qsizetype Colon = Entry.indexOf(QLatin1Char(':'), Comma + 1);
            Day.Date = Entry.left(Comma);
            Day.Type = Comma < 0 ? 0 : Entry.mid(Comma + 1, Colon < 0 ? -1 : Colon - Comma - 1).toInt();
            Day.Memo = Colon < 0 ? QString() : Entry.mid(Colon + 1);
            Day.OneTime = Day.Date.size() > 5;
            Days.push_back(Day);
        }
    return Days;
}

void WriteSpecialDays(TZyHoliday &Holidays, const std::vector<TSpecialDay> &Days)
{
    QString Months[12];
    for (const TSpecialDay &Day : Days) {
        const QStringList Parts = Day.Date.split(QLatin1Char('-'));
        const int Month = Parts.value(Day.OneTime ? 1 : 0).toInt();
        if (Month < 1 || Month > 12)
            continue;
        QString &Text = Months[Month - 1];
        if (Text.isEmpty())
            Text = QStringLiteral("|");
        Text += Day.Date + QLatin1Char(',') + QString::number(Day.Type) + QLatin1Char(':') + Day.Memo +
                QLatin1Char('|');
    }
    Holidays.SpecialDays.Clear();
    for (const QString &Text : Months)
        Holidays.SpecialDays.Add(PathToStoredText(Text));
}

TfmFrmAdvance::TfmFrmAdvance(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmFrmAdvance"));
    SetCaption(QStringLiteral("日历高级设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ChooseColor = [](TColor Start, TColor &Chosen) { return PickColor(Start, Chosen); };

    auto *Client = new QWidget(this);
    auto *Outer = new QVBoxLayout(Client);
    PageControl = new QTabWidget(Client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    Outer->addWidget(PageControl);

    // ---- "我的日历" ----
    auto *Mine = new QWidget(PageControl);
    auto *MineLayout = new QGridLayout(Mine);
    rgCalType = new QGroupBox(QStringLiteral("日历类型"), Mine);
    rgCalType->setObjectName(QStringLiteral("rgCalType"));
    auto *TypeLayout = new QHBoxLayout(rgCalType);
    rbCalTypeCn = new QRadioButton(QStringLiteral("中文日历"), rgCalType);
    rbCalTypeEn = new QRadioButton(QStringLiteral("英文日历"), rgCalType);
    TypeLayout->addWidget(rbCalTypeCn);
    TypeLayout->addWidget(rbCalTypeEn);
    MineLayout->addWidget(rgCalType, 0, 0);

    auto *Options = new QVBoxLayout;
    cbCalLunar = new QCheckBox(QStringLiteral("使用中国农历"), Mine);
    cbCalLunar->setObjectName(QStringLiteral("cbCalLunar"));
    cbShengxiao = new QCheckBox(QStringLiteral("根据插件配置加入生肖"), Mine);
    cbShengxiao->setObjectName(QStringLiteral("cbShengxiao"));
    cbBgFrame = new QCheckBox(QStringLiteral("使用背景框"), Mine);
    cbBgFrame->setObjectName(QStringLiteral("cbBgFrame"));
    Options->addWidget(cbCalLunar);
    Options->addWidget(cbShengxiao);
    Options->addWidget(cbBgFrame);
    MineLayout->addLayout(Options, 0, 1);

    GroupBgFrame = new QGroupBox(Mine);
    GroupBgFrame->setObjectName(QStringLiteral("GroupBgFrame"));
    auto *Plate = new QGridLayout(GroupBgFrame);
    Plate->addWidget(Label(QStringLiteral("边框色"), GroupBgFrame), 0, 0);
    PanelBorderColor = ColourPanel(QStringLiteral("PanelBorderColor"), GroupBgFrame);
    Plate->addWidget(PanelBorderColor, 0, 1);
    Plate->addWidget(Label(QStringLiteral("边框宽"), GroupBgFrame), 0, 2);
    SpinBorderWidth = new QSpinBox(GroupBgFrame);
    SpinBorderWidth->setObjectName(QStringLiteral("SpinBorderWidth"));
    SpinBorderWidth->setRange(0, 10);
    Plate->addWidget(SpinBorderWidth, 0, 3);
    Plate->addWidget(Label(QStringLiteral("px"), GroupBgFrame), 0, 4);
    Plate->addWidget(Label(QStringLiteral("填充色"), GroupBgFrame), 1, 0);
    PanelFrmColor = ColourPanel(QStringLiteral("PanelFrmColor"), GroupBgFrame);
    Plate->addWidget(PanelFrmColor, 1, 1);
    cbFrmTrans = new QCheckBox(QStringLiteral("透明"), GroupBgFrame);
    cbFrmTrans->setObjectName(QStringLiteral("cbFrmTrans"));
    Plate->addWidget(cbFrmTrans, 1, 2);
    SpinFrmTrans = new QSpinBox(GroupBgFrame);
    SpinFrmTrans->setObjectName(QStringLiteral("SpinFrmTrans"));
    SpinFrmTrans->setRange(0, 100);
    SpinFrmTrans->setSingleStep(5);
    Plate->addWidget(SpinFrmTrans, 1, 3);
    Plate->addWidget(Label(QStringLiteral("%"), GroupBgFrame), 1, 4);
    Plate->setColumnStretch(5, 1);
    MineLayout->addWidget(GroupBgFrame, 1, 0, 1, 2);
    DigitsOnly(SpinBorderWidth->findChild<QLineEdit *>());
    DigitsOnly(SpinFrmTrans->findChild<QLineEdit *>());

    GroupFont = new QGroupBox(Mine);
    GroupFont->setObjectName(QStringLiteral("GroupFont"));
    auto *FontLayout = new QGridLayout(GroupFont);
    FontGroup = new QButtonGroup(this);
    const char *StyleNames[6][2] = {{"rbFontY", "年"}, {"rbFontM", "月"},  {"rbFontW", "星期"},
                                    {"rbFontD", "日"}, {"rbFontH", "节日"}, {"rbShengxiao", "生肖"}};
    QRadioButton **StyleButtons[6] = {&rbFontY, &rbFontM, &rbFontW, &rbFontD, &rbFontH, &rbShengxiao};
    auto *StyleRow = new QHBoxLayout;
    for (int I = 0; I < 6; ++I) {
        auto *B = new QRadioButton(QString::fromUtf8(StyleNames[I][1]), GroupFont);
        B->setObjectName(QString::fromLatin1(StyleNames[I][0]));
        ::SetTag(B, I);
        FontGroup->addButton(B, I);
        StyleRow->addWidget(B);
        *StyleButtons[I] = B;
    }
    StyleRow->addStretch(1);
    FontLayout->addLayout(StyleRow, 0, 0, 1, 4);
    FontLayout->addWidget(Label(QStringLiteral("字体"), GroupFont), 1, 0);
    cbFontName = new QComboBox(GroupFont);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    FontLayout->addWidget(cbFontName, 1, 1, 1, 3);
    FontLayout->addWidget(Label(QStringLiteral("字型"), GroupFont), 2, 0);
    cbFontStyle = new QComboBox(GroupFont);
    cbFontStyle->setObjectName(QStringLiteral("cbFontStyle"));
    cbFontStyle->addItems({QStringLiteral("正常"), QStringLiteral("粗体"), QStringLiteral("斜体"), QStringLiteral("粗斜体")});
    FontLayout->addWidget(cbFontStyle, 2, 1);
    FontLayout->addWidget(Label(QStringLiteral("大小"), GroupFont), 2, 2);
    auto *SizeRow = new QHBoxLayout;
    cbFontSize = new QComboBox(GroupFont);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    cbFontSize->setEditable(true);
    for (int Size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cbFontSize->addItem(QString::number(Size));
    DigitsOnly(cbFontSize->lineEdit());
    SizeRow->addWidget(cbFontSize);
    SizeRow->addWidget(Label(QStringLiteral("pt"), GroupFont));
    FontLayout->addLayout(SizeRow, 2, 3);
    cbSmooth = new QCheckBox(QStringLiteral("平滑字"), GroupFont);
    cbSmooth->setObjectName(QStringLiteral("cbSmooth"));
    FontLayout->addWidget(cbSmooth, 3, 1);
    FontLayout->addWidget(Label(QStringLiteral("颜色"), GroupFont), 3, 2);
    PanelFontColor = ColourPanel(QStringLiteral("PanelFontColor"), GroupFont);
    FontLayout->addWidget(PanelFontColor, 3, 3);
    PanelFontPreview = new QLabel(GroupFont);
    PanelFontPreview->setObjectName(QStringLiteral("PanelFontPreview"));
    PanelFontPreview->setAlignment(Qt::AlignCenter);
    PanelFontPreview->setMinimumHeight(60);
    PanelFontPreview->setFrameShape(QFrame::StyledPanel);
    FontLayout->addWidget(PanelFontPreview, 4, 0, 1, 4);
    FontLayout->setColumnStretch(1, 1);
    FontLayout->setColumnStretch(3, 1);
    MineLayout->addWidget(GroupFont, 2, 0, 1, 2);
    MineLayout->setRowStretch(3, 1);
    PageControl->addTab(Mine, QStringLiteral("我的日历"));

    // ---- "特殊日子" ----
    auto *SpecialPage = new QWidget(PageControl);
    auto *SpecialLayout = new QVBoxLayout(SpecialPage);
    auto *ColourRow = new QHBoxLayout;
    ColourRow->addWidget(Label(QStringLiteral("显示颜色"), SpecialPage));
    PanelSpecColor = ColourPanel(QStringLiteral("PanelSpecColor"), SpecialPage);
    ColourRow->addWidget(PanelSpecColor);
    ColourRow->addStretch(1);
    SpecialLayout->addLayout(ColourRow);
    lvSpecDay = new QTreeWidget(SpecialPage);
    lvSpecDay->setObjectName(QStringLiteral("lvSpecDay"));
    lvSpecDay->setRootIsDecorated(false);
    lvSpecDay->setHeaderLabels({QStringLiteral("类型"), QStringLiteral("日期"), QStringLiteral("描述")});
    lvSpecDay->header()->setStretchLastSection(true);
    lvSpecDay->setColumnWidth(ColType, 60);
    lvSpecDay->setColumnWidth(ColDate, 90);
    SpecialLayout->addWidget(lvSpecDay, 1);
    auto *Editor = new QGridLayout;
    Editor->addWidget(Label(QStringLiteral("类型"), SpecialPage), 0, 0);
    cbSpecType = new QComboBox(SpecialPage);
    cbSpecType->setObjectName(QStringLiteral("cbSpecType"));
    cbSpecType->addItems({QStringLiteral("公历"), QStringLiteral("农历")});
    Editor->addWidget(cbSpecType, 0, 1);
    Editor->addWidget(Label(QStringLiteral("日期"), SpecialPage), 0, 2);
    dtSpecDate = new QDateEdit(SpecialPage);
    dtSpecDate->setObjectName(QStringLiteral("dtSpecDate"));
    dtSpecDate->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    dtSpecDate->setCalendarPopup(true);
    Editor->addWidget(dtSpecDate, 0, 3);
    rbSpecYear = new QRadioButton(QStringLiteral("每年"), SpecialPage);
    rbSpecYear->setObjectName(QStringLiteral("rbSpecYear"));
    rbSpecOne = new QRadioButton(QStringLiteral("一次性"), SpecialPage);
    rbSpecOne->setObjectName(QStringLiteral("rbSpecOne"));
    rbSpecYear->setChecked(true);
    Editor->addWidget(rbSpecYear, 0, 4);
    Editor->addWidget(rbSpecOne, 0, 5);
    Editor->addWidget(Label(QStringLiteral("描述"), SpecialPage), 1, 0);
    EditSpecMemo = new QLineEdit(SpecialPage);
    EditSpecMemo->setObjectName(QStringLiteral("EditSpecMemo"));
    Editor->addWidget(EditSpecMemo, 1, 1, 1, 3);
    Editor->addWidget(Label(QStringLiteral("描述尽量简短"), SpecialPage), 1, 4, 1, 2);
    SpecialLayout->addLayout(Editor);
    auto *SpecialButtons = new QHBoxLayout;
    SpecialButtons->addStretch(1);
    BtnAdd = new QPushButton(QStringLiteral("添加"), SpecialPage);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnUpdate = new QPushButton(QStringLiteral("修改"), SpecialPage);
    BtnUpdate->setObjectName(QStringLiteral("BtnUpdate"));
    BtnDel = new QPushButton(QStringLiteral("删除"), SpecialPage);
    BtnDel->setObjectName(QStringLiteral("BtnDel"));
    SpecialButtons->addWidget(BtnAdd);
    SpecialButtons->addWidget(BtnUpdate);
    SpecialButtons->addWidget(BtnDel);
    SpecialLayout->addLayout(SpecialButtons);
    PageControl->addTab(SpecialPage, QStringLiteral("特殊日子"));

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("确定(&O)"), Client);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    SetCancelButton(BtnCancel);
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    Outer->addLayout(Buttons);
    setCentralWidget(Client);
    resize(460, 470);

    connect(FontGroup, &QButtonGroup::idClicked, this, [this](int Id) { FontStyleSelect(Id); });
    connect(cbFontName, &QComboBox::currentTextChanged, this, [this] { FontChange(); });
    connect(cbFontStyle, &QComboBox::currentIndexChanged, this, [this] { FontChange(); });
    connect(cbFontSize, &QComboBox::currentTextChanged, this, [this] { FontChange(); });
    connect(cbSmooth, &QCheckBox::toggled, this, [this] { FontChange(); });
    connect(cbBgFrame, &QCheckBox::toggled, this, [this] { EnableStates(); });
    connect(cbFrmTrans, &QCheckBox::toggled, this, [this] { EnableStates(); });
    for (QPushButton *Panel : {PanelBorderColor, PanelFrmColor, PanelFontColor, PanelSpecColor})
        connect(Panel, &QPushButton::clicked, this, [this, Panel] { PanelColorClick(Panel); });
    connect(lvSpecDay, &QTreeWidget::currentItemChanged, this, [this] { SpecDaySelect(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnUpdate, &QPushButton::clicked, this, [this] { BtnUpdateClick(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmFrmAdvance::Open(bool ZodiacAllowed)
{
    const TFrameProperty &P = FrameProperty;
    FReady = false;
    PageControl->setCurrentIndex(0);
    for (int I = 0; I < 6; ++I) {
        Fonts[I] = P.Fonts[I];
        Smooth[I] = P.FontSmooth[I];
    }
    cbShengxiao->setEnabled(ZodiacAllowed);
    cbFontName->clear();
    cbFontName->addItems(ScreenFontNames());
    (P.CalendarLanguage == 1 ? rbCalTypeEn : rbCalTypeCn)->setChecked(true);
    cbCalLunar->setChecked(P.LunarCalendar);
    cbShengxiao->setChecked(P.ZodiacSign);
    cbBgFrame->setChecked(P.BackgroundPlate);
    SpinBorderWidth->setValue(P.PlateBorderWidth);
    SetPanelColour(PanelBorderColor, P.PlateBorderColor);
    SetPanelColour(PanelFrmColor, P.PlateFillColor);
    cbFrmTrans->setChecked(P.PlateTransparent);
    SpinFrmTrans->setValue(P.PlateOpacity);
    EnableStates();

    const TZyHoliday &Holidays = FrameHolidays();
    SetPanelColour(PanelSpecColor, Holidays.SpecColor);
    lvSpecDay->clear();
    for (const TSpecialDay &Day : ReadSpecialDays(Holidays))
        SetItem(new QTreeWidgetItem(lvSpecDay), Day);
    if (lvSpecDay->topLevelItemCount() == 0)
        dtSpecDate->setDate(QDate::currentDate());
    else
        lvSpecDay->setCurrentItem(lvSpecDay->topLevelItem(0));

    rbFontY->setChecked(true);
    FontStyleSelect(ssYear);
    FReady = true;
}

void TfmFrmAdvance::Store()
{
    TFrameProperty &P = FrameProperty;
    for (int I = 0; I < 6; ++I) {
        P.Fonts[I] = Fonts[I];
        P.FontSmooth[I] = Smooth[I];
    }
    P.CalendarLanguage = rbCalTypeEn->isChecked() ? 1 : 0;
    P.LunarCalendar = cbCalLunar->isChecked();
    P.ZodiacSign = cbShengxiao->isChecked();
    P.BackgroundPlate = cbBgFrame->isChecked();
    P.PlateBorderWidth = SpinBorderWidth->value();
    P.PlateBorderColor = PanelColour(PanelBorderColor);
    P.PlateFillColor = PanelColour(PanelFrmColor);
    P.PlateTransparent = cbFrmTrans->isChecked();
    P.PlateOpacity = SpinFrmTrans->value();
    TZyHoliday &Holidays = FrameHolidays();
    Holidays.SpecColor = PanelColour(PanelSpecColor);
    WriteSpecialDays(Holidays, SpecialDays());
}

void TfmFrmAdvance::EnableStates()
{
    GroupBgFrame->setEnabled(cbBgFrame->isChecked());
    SpinFrmTrans->setEnabled(cbFrmTrans->isChecked());
}

void TfmFrmAdvance::FontStyleSelect(int Index)
{
    if (Index < 0 || Index > 5)
        return;
    const bool Ready = FReady;
    FReady = false;
    FStyle = Index;
    const bool English = rbCalTypeEn->isChecked();
    const QDate Today = QDate::currentDate();
    QString Sample;
    switch (Index) {
    case ssYear: Sample = QString::number(Today.year()); break;
    case ssMonth: Sample = FormatMonthLabel(English, Today.month(), false); break;
    case ssWeekTitle: Sample = GetWeekDayLabel(English, Today.dayOfWeek() % 7); break;
    case ssDay: Sample = QString::number(Today.day()); break;
    case ssHoliday: Sample = QStringLiteral("假期"); break;
    default: Sample = GetZodiacName(Date()); break;
    }
    PanelFontPreview->setText(Sample);
    cbFontName->setEnabled(Index != ssHoliday);
    cbFontStyle->setEnabled(Index != ssHoliday);
    cbFontSize->setEnabled(Index == ssYear || Index == ssMonth || Index == ssZodiac);
    cbSmooth->setChecked(Smooth[Index] >= 2 && Smooth[Index] <= 4);
    const TFont &F = Fonts[Index];
    // A stored font this system lacks stays the style's name.
    if (cbFontName->findText(F.Name) < 0)
        cbFontName->addItem(F.Name);
    cbFontName->setCurrentText(F.Name);
    const bool Bold = F.Style.Contains(fsBold), Italic = F.Style.Contains(fsItalic);
    cbFontStyle->setCurrentIndex(Bold && Italic ? 3 : Italic ? 2 : Bold ? 1 : 0);
    cbFontSize->setEditText(QString::number(F.Size()));
    SetPanelColour(PanelFontColor, F.Color);
    ShowSample();
    FReady = Ready;
}

void TfmFrmAdvance::FontChange()
{
    if (!FReady)
        return;
    TFont &F = Fonts[FStyle];
    Smooth[FStyle] = cbSmooth->isChecked() ? 3 : 0;
    F.Name = cbFontName->currentText();
    TFontStyles Styles;
    const int S = cbFontStyle->currentIndex();
    if (S == 1 || S == 3)
        Styles.Include(fsBold);
    if (S == 2 || S == 3)
        Styles.Include(fsItalic);
    F.Style = Styles;
    bool Number = false;
    const int Size = cbFontSize->currentText().trimmed().toInt(&Number);
    F.SetSize(Number ? Size : 16);
    F.Color = PanelColour(PanelFontColor);
    ShowSample();
}

void TfmFrmAdvance::ShowSample()
{
    const TFont &F = Fonts[FStyle];
    QFont Q = F.ToQFont();
    // The sample keeps to the panel's height.
    if (Q.pixelSize() > 48)
        Q.setPixelSize(48);
    PanelFontPreview->setFont(Q);
    const TColor Text = ColorToRGB(F.Color);
    const TColor Back = Text == 0xFFFFFF ? ColorToRGB(clBtnFace) : TColor(0xFFFFFF);
    PanelFontPreview->setStyleSheet(ColourSheet(Back) + QStringLiteral(" color: #%1%2%3;")
                                                            .arg(Text & 0xFF, 2, 16, QLatin1Char('0'))
                                                            .arg((Text >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                                            .arg((Text >> 16) & 0xFF, 2, 16, QLatin1Char('0')));
}

void TfmFrmAdvance::PanelColorClick(QPushButton *Panel)
{
    TColor Chosen = PanelColour(Panel);
    if (!ChooseColor || !ChooseColor(Chosen, Chosen))
        return;
    SetPanelColour(Panel, Chosen);
    if (Panel == PanelFontColor)
        FontChange();
}

std::vector<TSpecialDay> TfmFrmAdvance::SpecialDays() const
{
    std::vector<TSpecialDay> Days;
    for (int I = 0; I < lvSpecDay->topLevelItemCount(); ++I) {
        const QTreeWidgetItem *Item = lvSpecDay->topLevelItem(I);
        TSpecialDay Day;
        Day.Type = Item->text(ColType).toInt();
        Day.Date = Item->text(ColDate);
        Day.Memo = Item->text(ColMemo);
        Day.OneTime = Item->data(ColType, OneTimeRole).toBool();
        Days.push_back(Day);
    }
    return Days;
}

void TfmFrmAdvance::SetItem(QTreeWidgetItem *Item, const TSpecialDay &Day)
{
    Item->setText(ColType, QString::number(Day.Type));
    Item->setText(ColDate, Day.Date);
    Item->setText(ColMemo, Day.Memo);
    Item->setData(ColType, OneTimeRole, Day.OneTime);
}

void TfmFrmAdvance::SpecDaySelect()
{
    const QTreeWidgetItem *Item = lvSpecDay->currentItem();
    if (!Item)
        return;
    cbSpecType->setCurrentIndex(Item->text(ColType).toInt() == 1 ? 1 : 0);
    const bool OneTime = Item->data(ColType, OneTimeRole).toBool();
    (OneTime ? rbSpecOne : rbSpecYear)->setChecked(true);
    dtSpecDate->setDate(DateOf(Item->text(ColDate), OneTime));
    EditSpecMemo->setText(Item->text(ColMemo));
}

bool TfmFrmAdvance::EditorDay(TSpecialDay &Day)
{
    const QString Memo = EditSpecMemo->text().trimmed();
    if (Memo.isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入简短的描述！"));
        return false;
    }
    // "|" ends an entry and a line break ends the stored line: neither can be kept.
    if (Memo.contains(QLatin1Char('|')) || Memo.contains(QLatin1Char('\r')) || Memo.contains(QLatin1Char('\n'))) {
        ShowInfoBox(QStringLiteral("描述中不能使用“|”和换行符！"));
        return false;
    }
    const QDate D = dtSpecDate->date();
    Day.Type = cbSpecType->currentIndex() == 1 ? 1 : 0;
    Day.OneTime = !rbSpecYear->isChecked();
    Day.Date = Day.OneTime ? QStringLiteral("%1-%2-%3").arg(D.year()).arg(D.month()).arg(D.day())
                           : QStringLiteral("%1-%2").arg(D.month()).arg(D.day());
    Day.Memo = Memo;
    return true;
}

void TfmFrmAdvance::BtnAddClick()
{
    TSpecialDay Day;
    if (!EditorDay(Day))
        return;
    auto *Item = new QTreeWidgetItem(lvSpecDay);
    SetItem(Item, Day);
}

void TfmFrmAdvance::BtnUpdateClick()
{
    QTreeWidgetItem *Item = lvSpecDay->currentItem();
    TSpecialDay Day;
    if (!Item || !EditorDay(Day))
        return;
    SetItem(Item, Day);
}

void TfmFrmAdvance::BtnDelClick()
{
    QTreeWidgetItem *Item = lvSpecDay->currentItem();
    if (!Item)
        return;
    const int Index = lvSpecDay->indexOfTopLevelItem(Item);
    delete lvSpecDay->takeTopLevelItem(Index);
    const int Count = lvSpecDay->topLevelItemCount();
    if (Index > 0)
        lvSpecDay->setCurrentItem(lvSpecDay->topLevelItem(Index - 1));
    else if (Count > 1)
        lvSpecDay->setCurrentItem(lvSpecDay->topLevelItem(0));
    else
        lvSpecDay->setCurrentItem(nullptr);
}

bool ShowCalendarSettings(bool ZodiacAllowed)
{
    TfmFrmAdvance Form;
    ApplySkin(&Form, false);
    Form.Open(ZodiacAllowed);
    if (Form.ShowModal() != mrOk)
        return false;
    Form.Store();
    return true;
}
