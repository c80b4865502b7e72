#include "dialogs/uPrompt.h"

#include "core/mhQuickIni.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmPrompt::TfmPrompt() : TLibForm(QStringLiteral("fmPrompt"), QString())
{
    lblText = new QLabel(Body);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setWordWrap(true);
    lblText->setMinimumSize(300, 60);
    cbNotPrompt = new QCheckBox(QStringLiteral("以后不再提示"), Body);
    cbNotPrompt->setObjectName(QStringLiteral("cbNotPrompt"));
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"), mrOk);
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(cbNotPrompt);
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(lblText, 1);
    Layout->addLayout(Buttons);
    ApplySkin(false);
}

int ShowPromptDialog(const QString &Caption, const QString &Text, int PromptId, int Kind)
{
    TfmPrompt Form;
    const QString Ini = LibIniFile("Ovix2.ini");
    const AnsiString NotKey = "NotPrompt" + std::to_string(PromptId), ResKey = "Res" + std::to_string(PromptId);
    bool NotPrompt;
    int Res;
    {
        TmhQuickIni Read(Ini);
        NotPrompt = Read.ReadBool("PromptSave", NotKey, false);
        Res = Read.ReadInteger("PromptSave", ResKey, 0);
    }
    if (NotPrompt && !(Kind == 1 && Res != 1))
        return Res;
    Form.SetCaption(Caption);
    Form.lblText->setText(Text);
    if (Kind == 4) {
        Form.BtnOK->setText(QStringLiteral("是(&Y)"));
        Form.BtnCancel->setText(QStringLiteral("否(&N)"));
    }
    const int Answer = Form.ShowModal();
    if (Form.cbNotPrompt->isChecked() && Answer != 0) {
        TmhQuickIni Write(Ini);
        Write.WriteBool("PromptSave", NotKey, true);
        Write.WriteInteger("PromptSave", ResKey, Answer);
    }
    return Answer;
}
