#include "dialogs/uPromptSave.h"

#include "core/mhQuickIni.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmPromptSave::TfmPromptSave(int Mode) : TLibForm(QStringLiteral("fmPromptSave"), QString())
{
    lblText = new QLabel(QStringLiteral("该图像已经修改，请确定是否保存或取消当前操作？"), Body);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    auto Line = [this](const char *Name, const QString &Text) {
        auto *L = new QLabel(Text, Body);
        L->setObjectName(QString::fromLatin1(Name));
        return L;
    };
    BtnCopy = NewButton(QStringLiteral("BtnCopy"), QStringLiteral("保存副本"));
    lblCopy = Line("lblCopy", QStringLiteral("将修改保存为原图副本，并继续下一操作"));
    BtnOverwrite = NewButton(QStringLiteral("BtnOverwrite"), QStringLiteral("覆盖原图"));
    lblOverwrite = Line("lblOverwrite", QStringLiteral("保存修改时覆盖原图，并继续下一操作"));
    cbKeepOri = new QCheckBox(QStringLiteral("覆盖原图时将原图删除到回收站(推荐)"), Body);
    cbKeepOri->setObjectName(QStringLiteral("cbKeepOri"));
    BtnNoSave = NewButton(QStringLiteral("BtnNoSave"), QStringLiteral("不保存(&N)"));
    lblNoSave = Line("lblNoSave", QStringLiteral("不保存当前修改并继续下一操作"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    lblCancel = Line("lblCancel", QStringLiteral("取消当前操作"));
    auto *Grid = new QGridLayout;
    Grid->setHorizontalSpacing(12);
    Grid->addWidget(BtnCopy, 0, 0);
    Grid->addWidget(lblCopy, 0, 1);
    Grid->addWidget(BtnOverwrite, 1, 0);
    Grid->addWidget(lblOverwrite, 1, 1);
    Grid->addWidget(cbKeepOri, 2, 1);
    Grid->addWidget(BtnNoSave, 3, 0);
    Grid->addWidget(lblNoSave, 3, 1);
    Grid->addWidget(BtnCancel, 4, 0);
    Grid->addWidget(lblCancel, 4, 1);
    Grid->setColumnStretch(1, 1);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(lblText);
    Layout->addSpacing(8);
    Layout->addLayout(Grid);
    Layout->addStretch();
    connect(BtnCopy, &QPushButton::clicked, this, &TfmPromptSave::BtnCopyClick);
    connect(BtnOverwrite, &QPushButton::clicked, this, &TfmPromptSave::BtnOverwriteClick);
    connect(BtnNoSave, &QPushButton::clicked, this, [this] {
        Answer = 7;
        SetModalResult(mrOk);
    });
    if (Mode == 0) {
        for (QWidget *W : {static_cast<QWidget *>(BtnCopy), static_cast<QWidget *>(lblCopy),
                           static_cast<QWidget *>(cbKeepOri)})
            W->hide();
        BtnOverwrite->setText(QStringLiteral("保存(&S)"));
        lblOverwrite->setText(QStringLiteral("保存当前修改后，继续下一操作"));
    } else if (Mode == 2) {
        BtnOverwrite->setText(QStringLiteral("另存为"));
        lblOverwrite->setText(QStringLiteral("另存图片后继续下一操作"));
    }
    ApplySkin(false);
    adjustSize();
}

void TfmPromptSave::BtnCopyClick()
{
    Answer = 20;
    SetModalResult(mrOk);
}

void TfmPromptSave::BtnOverwriteClick()
{
    Answer = (!cbKeepOri->isHidden() && cbKeepOri->isChecked()) ? 1 : 6;
    SetModalResult(mrOk);
}

int ShowPromptSaveDialog(const QString &Caption, const QString &Text, int Mode)
{
    TfmPromptSave Form(Mode);
    const QString Ini = LibIniFile("Ovix2.ini");
    Form.cbKeepOri->setChecked(TmhQuickIni(Ini).ReadBool("PromptSave", "KeepOri", true));
    Form.SetCaption(Caption);
    if (!Text.isEmpty())
        Form.lblText->setText(Text);
    if (Form.ShowModal() != mrOk)
        Form.Answer = 2;
    TmhQuickIni(Ini).WriteBool("PromptSave", "KeepOri", Form.cbKeepOri->isChecked());
    return Form.Answer;
}
