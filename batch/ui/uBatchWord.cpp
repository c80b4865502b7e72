#include "batch/ui/uBatchWord.h"

#include "batch/uBatchCompose.h"
#include "batch/ui/uBatchPosition.h"
#include "core/mhQuickIni.h"
#include "core/uRenameMeta.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/ui/uRenameMeta.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "platform/rtl/SysUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *Toggle(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *B = Named(new QToolButton(Parent), Name);
    B->setText(Text);
    B->setToolTip(Hint);
    B->setCheckable(true);
    return B;
}

// Reads that raise on a stored value that is not readable.
int ReadInt(TmhQuickIni &Ini, const char *Key, int Default)
{
    const AnsiString Text = Ini.ReadString("BatchWord", Key, "");
    return Text.empty() ? Default : StrToInt(Text);
}

bool ReadBool(TmhQuickIni &Ini, const char *Key, bool Default)
{
    return ReadInt(Ini, Key, Default ? 1 : 0) != 0;
}

TColor ReadColor(TmhQuickIni &Ini, const char *Key, TColor Default)
{
    const AnsiString Text = Ini.ReadString("BatchWord", Key, "");
    return Text.empty() ? Default : StringToColor(Text);
}

} // namespace

TfmBatchWord::TfmBatchWord(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchWord"));
    SetCaption(QStringLiteral("批量添加文字"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    FontList = BatchFontList();
    auto *Client = new QWidget(this);
    auto *Row = new QHBoxLayout(Client);

    PanelImage = NewSamplePanel(Client, Image1);
    Row->addWidget(PanelImage, 1);

    auto *Right = new QVBoxLayout;
    auto *TextBox = Named(new QGroupBox(QStringLiteral("文字"), Client), "gbText");
    auto *TL = new QGridLayout(TextBox);
    MemoTemplate = Named(new QPlainTextEdit(TextBox), "MemoTemplate");
    MemoTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoTemplate->setFixedHeight(80);
    btnInsert = Named(new QPushButton(QStringLiteral("插入内容"), TextBox), "btnInsert");
    cbFontName = Named(new QComboBox(TextBox), "cbFontName");
    cbFontName->addItems(FontList);
    cbFontSize = Named(new QComboBox(TextBox), "cbFontSize");
    cbFontSize->setEditable(true);
    for (int S : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 100, 120, 150, 200})
        cbFontSize->addItem(QString::number(S));
    cbFontSize->setCurrentText(QStringLiteral("24"));
    PanelFontColor = Named(new QPushButton(TextBox), "PanelFontColor");
    TL->addWidget(MemoTemplate, 0, 0, 1, 4);
    TL->addWidget(btnInsert, 1, 3);
    TL->addWidget(cbFontName, 2, 0, 1, 2);
    TL->addWidget(cbFontSize, 2, 2);
    TL->addWidget(PanelFontColor, 2, 3);
    auto *Styles = new QHBoxLayout;
    Styles->setSpacing(1);
    btnBold = Toggle(TextBox, "btnBold", QStringLiteral("B"), QStringLiteral("粗体"));
    btnItalic = Toggle(TextBox, "btnItalic", QStringLiteral("I"), QStringLiteral("斜体"));
    btnUnderline = Toggle(TextBox, "btnUnderline", QStringLiteral("U"), QStringLiteral("下划线"));
    btnStrikeOut = Toggle(TextBox, "btnStrikeOut", QStringLiteral("S"), QStringLiteral("删除线"));
    for (QToolButton *B : {btnBold, btnItalic, btnUnderline, btnStrikeOut})
        Styles->addWidget(B);
    Styles->addSpacing(8);
    auto *Group = new QButtonGroup(this);
    const char *const AlignNames[5] = {"btnAlignLeft", "btnAlignCenter", "btnAlignRight", "btnVertLeft", "btnVertRight"};
    const char *const AlignTexts[5] = {"左", "中", "右", "竖左", "竖右"};
    const char *const AlignHints[5] = {"水平向左对齐", "水平居中对齐", "水平向右对齐", "垂直左起排列", "垂直右起排列"};
    for (int I = 0; I < 5; ++I) {
        btnAlign[I] = Toggle(TextBox, AlignNames[I], QString::fromUtf8(AlignTexts[I]), QString::fromUtf8(AlignHints[I]));
        ::SetTag(btnAlign[I], I);
        Group->addButton(btnAlign[I], I);
        Styles->addWidget(btnAlign[I]);
    }
    btnAlign[1]->setChecked(true);
    Styles->addStretch(1);
    TL->addLayout(Styles, 3, 0, 1, 4);
    cbSmooth = Named(new QCheckBox(QStringLiteral("平滑字体"), TextBox), "cbSmooth");
    cbSmooth->setChecked(true);
    TL->addWidget(cbSmooth, 4, 0, 1, 4);
    Right->addWidget(TextBox);

    auto *EffBox = Named(new QGroupBox(QStringLiteral("文字效果"), Client), "gbEffect");
    auto *EL = new QGridLayout(EffBox);
    cbTransparency = Named(new QCheckBox(QStringLiteral("透明字"), EffBox), "cbTransparency");
    SpinCalTransparency = NewSpin(EffBox, "SpinCalTransparency", 0, 100, 5, 50);
    cbRotate = Named(new QCheckBox(QStringLiteral("旋转字"), EffBox), "cbRotate");
    SpinRotateDegree = NewSpin(EffBox, "SpinRotateDegree", -360, 360, 1, 0);
    cbCenterBlank = Named(new QCheckBox(QStringLiteral("空心字"), EffBox), "cbCenterBlank");
    cbShadow = Named(new QCheckBox(QStringLiteral("阴影字"), EffBox), "cbShadow");
    SpinShadowOfsX = NewSpin(EffBox, "SpinShadowOfsX", -50, 50, 1, 1);
    SpinShadowOfsY = NewSpin(EffBox, "SpinShadowOfsY", -50, 50, 1, 1);
    PanelShadowColor = Named(new QPushButton(EffBox), "PanelShadowColor");
    PanelShadowColor->setToolTip(QStringLiteral("颜色"));
    EL->addWidget(cbTransparency, 0, 0);
    EL->addWidget(SpinCalTransparency, 0, 1);
    EL->addWidget(cbRotate, 1, 0);
    EL->addWidget(SpinRotateDegree, 1, 1);
    EL->addWidget(cbCenterBlank, 2, 0);
    EL->addWidget(cbShadow, 3, 0);
    EL->addWidget(SpinShadowOfsX, 3, 1);
    EL->addWidget(SpinShadowOfsY, 3, 2);
    EL->addWidget(PanelShadowColor, 3, 3);
    Right->addWidget(EffBox);

    auto *PosBox = NewPositionGroup(Client, -200, ImgPos, lblPos, SpinOffsetX, SpinOffsetY);
    lblPos->setText(PositionCellCaption(8));
    Right->addWidget(PosBox);

    auto *Other = Named(new QGroupBox(QStringLiteral("其它"), Client), "gbOther");
    auto *OL = new QVBoxLayout(Other);
    cbSizeType = Named(new QComboBox(Other), "cbSizeType");
    cbSizeType->addItems({QStringLiteral("其它图片用相对大小"), QStringLiteral("其它图片用绝对大小")});
    OL->addWidget(cbSizeType);
    Right->addWidget(Other);
    Right->addStretch(1);
    AddOkCancel(Client, Right, btnOK, btnCancel);
    Row->addLayout(Right);
    setCentralWidget(Client);
    SetColor(PanelFontColor, FontColor);
    SetColor(PanelShadowColor, ShadowColor);
    cbFontName->setCurrentIndex(DefaultFontIndex());

    const QSize Screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    resize(Screen.width() > 1000 ? 920 : 800, Screen.height() > 700 ? 660 : 560);

    auto Refresh = [this] { RefreshPreview(); };
    connect(MemoTemplate, &QPlainTextEdit::textChanged, this, Refresh);
    connect(cbFontName, &QComboBox::currentIndexChanged, this, Refresh);
    connect(cbFontSize, &QComboBox::currentTextChanged, this, Refresh);
    for (QToolButton *B : {btnBold, btnItalic, btnUnderline, btnStrikeOut})
        connect(B, &QToolButton::toggled, this, [this, B](bool On) {
            ::SetTag(B, On ? 1 : 0);
            RefreshPreview();
        });
    for (QToolButton *B : btnAlign)
        connect(B, &QToolButton::toggled, this, [this](bool On) {
            if (On)
                RefreshPreview();
        });
    for (QCheckBox *B : {cbSmooth, cbTransparency, cbRotate, cbCenterBlank, cbShadow})
        connect(B, &QCheckBox::toggled, this, Refresh);
    for (QSpinBox *S : {SpinCalTransparency, SpinRotateDegree, SpinShadowOfsX, SpinShadowOfsY, SpinOffsetX, SpinOffsetY})
        connect(S, &QSpinBox::valueChanged, this, Refresh);
    connect(PanelFontColor, &QPushButton::clicked, this, [this] {
        TColor C = FontColor;
        if (PickColor(FontColor, C)) {
            FontColor = C;
            SetColor(PanelFontColor, C);
            RefreshPreview();
        }
    });
    connect(PanelShadowColor, &QPushButton::clicked, this, [this] {
        TColor C = ShadowColor;
        if (PickColor(ShadowColor, C)) {
            ShadowColor = C;
            SetColor(PanelShadowColor, C);
            RefreshPreview();
        }
    });
    ImgPos->OnCellChange = [this](int Cell) {
        lblPos->setText(PositionCellCaption(Cell));
        RefreshPreview();
    };
    connect(btnInsert, &QPushButton::clicked, this, [this] { BtnInsertClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmBatchWord::SetColor(QPushButton *Panel, TColor Color)
{
    Panel->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #808080; min-width: 24px; }")
                             .arg(TColorToQColor(Color).name()));
}

int TfmBatchWord::DefaultFontIndex() const
{
    return std::max(0, int(FontList.indexOf(QStringLiteral("Microsoft Sans Serif"))));
}

void TfmBatchWord::ReadSettings(TmhQuickIni &Ini)
{
    try {
        MemoTemplate->setPlainText(DecodeActionLineBreaks(Ini.ReadWideString("BatchWord", "Template", QString())));
        const int Cell = std::clamp(ReadInt(Ini, "TextPosition", 8), 0, 8);
        ImgPos->SetCell(Cell);
        lblPos->setText(PositionCellCaption(Cell));
        SpinOffsetX->setValue(ReadInt(Ini, "OffsetX", 0));
        SpinOffsetY->setValue(ReadInt(Ini, "OffsetY", 0));
        cbSizeType->setCurrentIndex(ReadInt(Ini, "SizeType", 0) == 1 ? 1 : 0);
        const int Font = ReadInt(Ini, "FontName", DefaultFontIndex());
        cbFontName->setCurrentIndex(Font >= 0 && Font < cbFontName->count() ? Font : DefaultFontIndex());
        const int Style = ReadInt(Ini, "FontStyle", 0);
        btnBold->setChecked(Style == 1 || Style == 3);
        btnItalic->setChecked(Style == 2 || Style == 3);
        cbFontSize->setCurrentText(AnsiToWide(Ini.ReadString("BatchWord", "FontSize", "24")));
        const int Align = ReadInt(Ini, "TextAlign", 1);
        btnAlign[Align >= 0 && Align <= 4 ? Align : 1]->setChecked(true);
        FontColor = ReadColor(Ini, "FontColor", clBlue);
        SetColor(PanelFontColor, FontColor);
        cbSmooth->setChecked(ReadBool(Ini, "Smooth", true));
        cbTransparency->setChecked(ReadBool(Ini, "Transparency", false));
        SpinCalTransparency->setValue(ReadInt(Ini, "CalTransparency", 50));
        cbRotate->setChecked(ReadBool(Ini, "Rotate", false));
        SpinRotateDegree->setValue(ReadInt(Ini, "RotateDegree", 0));
        btnUnderline->setChecked(ReadBool(Ini, "Underline", false));
        btnStrikeOut->setChecked(ReadBool(Ini, "StrikeOut", false));
        cbCenterBlank->setChecked(ReadBool(Ini, "CenterBlank", false));
        cbShadow->setChecked(ReadBool(Ini, "Shadow", false));
        SpinShadowOfsX->setValue(ReadInt(Ini, "ShadowOffSetX", 1));
        SpinShadowOfsY->setValue(ReadInt(Ini, "ShadowOffSetY", 1));
        ShadowColor = ReadColor(Ini, "ShadowColor", clBlack);
        SetColor(PanelShadowColor, ShadowColor);
    } catch (const std::exception &) {
        // The values from the unreadable one on keep their defaults.
    }
}

void TfmBatchWord::WriteSettings(TmhQuickIni &Ini)
{
    Ini.WriteWideString("BatchWord", "Template",
                        EncodeActionLineBreaks(GetMemoText(MemoTemplate->toPlainText().split('\n'))));
    Ini.WriteInteger("BatchWord", "TextPosition", ImgPos->Cell());
    Ini.WriteInteger("BatchWord", "OffsetX", SpinOffsetX->value());
    Ini.WriteInteger("BatchWord", "OffsetY", SpinOffsetY->value());
    Ini.WriteInteger("BatchWord", "SizeType", cbSizeType->currentIndex());
    Ini.WriteInteger("BatchWord", "FontName", cbFontName->currentIndex());
    Ini.WriteInteger("BatchWord", "FontStyle", (btnBold->isChecked() ? 1 : 0) + (btnItalic->isChecked() ? 2 : 0));
    Ini.WriteString("BatchWord", "FontSize", WideToAnsi(cbFontSize->currentText()));
    int Align = 1;
    for (int I = 0; I < 5; ++I)
        if (btnAlign[I]->isChecked())
            Align = I;
    Ini.WriteInteger("BatchWord", "TextAlign", Align);
    Ini.WriteString("BatchWord", "FontColor", ColorToString(FontColor));
    Ini.WriteBool("BatchWord", "Smooth", cbSmooth->isChecked());
    Ini.WriteBool("BatchWord", "Transparency", cbTransparency->isChecked());
    Ini.WriteInteger("BatchWord", "CalTransparency", SpinCalTransparency->value());
    Ini.WriteBool("BatchWord", "Rotate", cbRotate->isChecked());
    Ini.WriteInteger("BatchWord", "RotateDegree", SpinRotateDegree->value());
    Ini.WriteBool("BatchWord", "Underline", btnUnderline->isChecked());
    Ini.WriteBool("BatchWord", "StrikeOut", btnStrikeOut->isChecked());
    Ini.WriteBool("BatchWord", "CenterBlank", cbCenterBlank->isChecked());
    Ini.WriteBool("BatchWord", "Shadow", cbShadow->isChecked());
    Ini.WriteInteger("BatchWord", "ShadowOffSetX", SpinShadowOfsX->value());
    Ini.WriteInteger("BatchWord", "ShadowOffSetY", SpinShadowOfsY->value());
    Ini.WriteString("BatchWord", "ShadowColor", ColorToString(ShadowColor));
}

void TfmBatchWord::LoadSample(const QString &FileName)
{
    SampleFile = FileName;
    LoadBatchSample(FileName, Sample);
}

void TfmBatchWord::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!Preview)
        FirstShow();
}

void TfmBatchWord::FirstShow()
{
    Preview = true;
    SrcW = Sample.Width();
    TBitmap Copy;
    MakeSamplePreview(Sample, PanelImage->size(), Copy);
    Sample.Assign(Copy);
    RefreshPreview();
}

TTextAction TfmBatchWord::Action() const
{
    TTextAction A;
    A.Word = GetMemoText(MemoTemplate->toPlainText().split(QLatin1Char('\n')));
    A.Cell = ImgPos->Cell();
    A.OffsetX = SpinOffsetX->value();
    A.OffsetY = SpinOffsetY->value();
    A.SizeMode = cbSizeType->currentIndex();
    A.SrcW = SrcW;
    A.FontName = cbFontName->currentText();
    bool Ok = false;
    A.FontSize = cbFontSize->currentText().trimmed().toInt(&Ok);
    if (!Ok)
        A.FontSize = 24;
    A.FontColor = FontColor;
    A.Smooth = cbSmooth->isChecked();
    for (int I = 0; I < 5; ++I)
        if (btnAlign[I]->isChecked())
            A.Align = I;
    A.Bold = btnBold->isChecked();
    A.Italic = btnItalic->isChecked();
    A.Underline = btnUnderline->isChecked();
    A.StrikeOut = btnStrikeOut->isChecked();
    A.Transparency = cbTransparency->isChecked() ? SpinCalTransparency->value() : 0;
    A.Rotation = cbRotate->isChecked() ? SpinRotateDegree->value() : 0;
    A.Hollow = cbCenterBlank->isChecked();
    A.Shadow = cbShadow->isChecked();
    A.ShadowDx = SpinShadowOfsX->value();
    A.ShadowDy = SpinShadowOfsY->value();
    A.ShadowColor = ShadowColor;
    return A;
}

QString TfmBatchWord::ActionLine() const
{
    return Action().Format();
}

void TfmBatchWord::RefreshPreview()
{
    if (!Preview)
        return;
    bool Ok = false;
    cbFontSize->currentText().trimmed().toInt(&Ok);
    if (!Ok)
        return;
    TTextAction A = Action();
    A.SizeMode = 0; // the preview always scales with the picture
    TBitmap Shown;
    Shown.Assign(Sample);
    Shown.SetPixelFormat(pf24bit);
    QString Text;
    ExpandRenameTemplate(A.Word, SampleFile, QFileInfo(SampleFile).completeBaseName(), 1, 2, &Shown, Text);
    DrawBatchText(Shown, A, Text);
    Image1->setPixmap(QPixmap::fromImage(Shown.ToQImage()));
}

void TfmBatchWord::BtnInsertClick()
{
    const QString Token = ChooseRenameToken();
    if (Token.isEmpty())
        return;
    const QString T = MemoTemplate->toPlainText();
    QTextCursor C = MemoTemplate->textCursor();
    const int Start = C.selectionStart(), End = C.selectionEnd();
    MemoTemplate->setPlainText(T.left(Start) + Token + T.mid(End));
    C = MemoTemplate->textCursor();
    C.setPosition(Start);
    MemoTemplate->setTextCursor(C);
}

QString ShowBatchWordDialog(const QString &SampleFile)
{
    TfmBatchWord Form;
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    Form.LoadSample(SampleFile);
    if (Form.ShowModal() != mrOk)
        return QString();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.WriteSettings(Ini);
    }
    return Form.ActionLine();
}
