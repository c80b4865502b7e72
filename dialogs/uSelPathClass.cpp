#include "dialogs/uSelPathClass.h"

#include "core/ui/uZyMsgBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

QString FreeClassFilePath(const QString &Folder, const QString &Type, const QString &FileName, const QString &Ext)
{
    const int Dot = FileName.lastIndexOf(QLatin1Char('.'));
    const QString Base = Dot > 0 ? FileName.left(Dot) : FileName;
    const QString Dir = Folder + Type + QLatin1Char('/');
    QString Path = Dir + Base + QLatin1Char('.') + Ext;
    for (int N = 1; QFileInfo::exists(Path); ++N)
        Path = Dir + Base + QString::number(N) + QLatin1Char('.') + Ext;
    return Path;
}

TfmSelPathClass::TfmSelPathClass(const QString &Caption, const QString &Prompt, const QString &Folder,
                                 const QString &FileName, const QString &ExtList)
    : TLibForm(QStringLiteral("fmSelPathClass"), Caption.isEmpty() ? QStringLiteral("选择类型及文件") : Caption),
      FFolder(QString(Folder).replace(QLatin1Char('\\'), QLatin1Char('/')))
{
    if (!FFolder.isEmpty() && !FFolder.endsWith(QLatin1Char('/')))
        FFolder += QLatin1Char('/');
    lblPrompt = new QLabel(Prompt.isEmpty() ? QStringLiteral("请选择类型：") : Prompt, Body);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lbClass = new QListWidget(Body);
    lbClass->setObjectName(QStringLiteral("lbClass"));
    QStringList Types = FFolder.isEmpty() ? QStringList() : QDir(FFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    Types.sort();
    lbClass->addItems(Types);
    EditFileName = new QLineEdit(FileName, Body);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    cbbExt = new QComboBox(Body);
    cbbExt->setObjectName(QStringLiteral("cbbExt"));
    QStringList Exts = ExtList.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    if (Exts.isEmpty())
        Exts << QStringLiteral("PNG");
    cbbExt->addItems(Exts);
    cbbExt->setCurrentIndex(0);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Name = new QHBoxLayout;
    Name->addWidget(new QLabel(QStringLiteral("文件名："), Body));
    Name->addWidget(EditFileName, 1);
    Name->addWidget(cbbExt);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(lblPrompt);
    Layout->addWidget(lbClass, 1);
    Layout->addLayout(Name);
    Layout->addLayout(Buttons);
    resize(380, 340);
    connect(BtnOK, &QPushButton::clicked, this, &TfmSelPathClass::BtnOKClick);
    connect(lbClass, &QListWidget::itemDoubleClicked, this, &TfmSelPathClass::BtnOKClick);
    ApplySkin(true);
}

void TfmSelPathClass::BtnOKClick()
{
    if (lbClass->selectedItems().isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择一个类型！"));
        return;
    }
    const QString Name = EditFileName->text().trimmed();
    if (Name.isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入保存文件名！"));
        return;
    }
    Chosen = FreeClassFilePath(FFolder, lbClass->selectedItems().first()->text(), Name, cbbExt->currentText());
    SetModalResult(mrOk);
}

QString ShowSelPathClassDialog(const QString &Caption, const QString &Prompt, const QString &Folder,
                               const QString &FileName, const QString &ExtList)
{
    TfmSelPathClass Form(Caption, Prompt, Folder, FileName, ExtList);
    if (Form.lbClass->count() == 0) {
        ShowInfoBox(QStringLiteral("没有可供选择的类型！"));
        return {};
    }
    return Form.ShowModal() == mrOk ? Form.Chosen : QString();
}
