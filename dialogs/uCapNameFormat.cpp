#include "dialogs/uCapNameFormat.h"

#include "core/ui/uZyMsgBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const AnsiString ForbiddenPrefixChars = ".,'\"\\/;:<>";

TfmCapNameFormat::TfmCapNameFormat(const QString &APrefix, const QString &Extension)
    : TLibForm(QStringLiteral("fmCapNameFormat"), QStringLiteral("命名格式设置")), Prefix(APrefix), FExtension(Extension)
{
    auto *Label = new QLabel(QStringLiteral("命名前缀"), Body);
    EditPrefix = new QLineEdit(APrefix, Body);
    EditPrefix->setObjectName(QStringLiteral("EditPrefix"));
    lblSample = new QLabel(Body);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    auto *Note = new QLabel(QStringLiteral("程序会自动在命名前缀后加上当次拍照序号作为文件名"), Body);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Row = new QHBoxLayout;
    Row->addWidget(Label);
    Row->addWidget(EditPrefix, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Row);
    Layout->addWidget(lblSample);
    Layout->addWidget(Note);
    Layout->addLayout(Buttons);
    connect(EditPrefix, &QLineEdit::textChanged, this, &TfmCapNameFormat::EditPrefixChange);
    connect(BtnOK, &QPushButton::clicked, this, &TfmCapNameFormat::BtnOKClick);
    EditPrefixChange();
    ApplySkin(false);
}

void TfmCapNameFormat::EditPrefixChange()
{
    const QString Text = EditPrefix->text().trimmed();
    if (!TextHasAnyChar(WideToAnsi(Text), ForbiddenPrefixChars))
        lblSample->setText(QStringLiteral("显示样例：") + Text + QStringLiteral("-00001") + FExtension);
}

void TfmCapNameFormat::BtnOKClick()
{
    const QString Text = EditPrefix->text().trimmed();
    if (TextHasAnyChar(WideToAnsi(Text), ForbiddenPrefixChars)) {
        QStringList Chars;
        for (char C : ForbiddenPrefixChars)
            Chars << QString(QLatin1Char(C));
        ShowInfoBox(QStringLiteral("命名前缀中含有非法字符，如：") + Chars.join(QLatin1Char(' ')));
        return;
    }
    Prefix = Text;
    SetModalResult(mrOk);
}

QString ShowCapNameFormatDialog(const QString &Prefix, const QString &Extension)
{
    TfmCapNameFormat Form(Prefix, Extension);
    Form.ShowModal();
    return Form.Prefix;
}
