#include "dialogs/uAbout.h"

#include "dialogs/uExistPromptDll.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString AboutVersionLine(const QString &Version)
{
    const QStringList Parts = Version.split(QLatin1Char('.'));
    QString Short = Parts.value(0);
    if (Parts.size() > 1)
        Short += QLatin1Char('.') + Parts.value(1);
    return QStringLiteral("版本: V") + Short;
}

TAboutBox::TAboutBox(const QString &TitleSuffix, const QString &Version)
    : TLibForm(QStringLiteral("AboutBox"), QStringLiteral("关于..."))
{
    ProductName = new QLabel(TitleSuffix.isEmpty() ? ProductTitle : ProductTitle + QStringLiteral(" - ") + TitleSuffix,
                             Body);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont Big = ProductName->font();
    Big.setPointSizeF(Big.pointSizeF() * 1.4);
    Big.setBold(true);
    ProductName->setFont(Big);
    lblVersion = new QLabel(AboutVersionLine(Version), Body);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblBuild = new QLabel(QStringLiteral("Build: ") + Version, Body);
    lblBuild->setObjectName(QStringLiteral("lblBuild"));
    OKButton = NewButton(QStringLiteral("OKButton"), QStringLiteral("确定"), mrOk);
    OKButton->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKButton);
    auto *Layout = new QVBoxLayout(Body);
    Layout->setContentsMargins(24, 18, 24, 12);
    Layout->addWidget(ProductName);
    Layout->addWidget(lblVersion);
    Layout->addWidget(lblBuild);
    Layout->addSpacing(12);
    Layout->addLayout(Buttons);
    setMinimumWidth(320);
    ApplySkin(false);
}

void ShowAbout(int, const QString &TitleSuffix, const QString &Version)
{
    TAboutBox Box(TitleSuffix, Version);
    Box.ShowModal();
}
