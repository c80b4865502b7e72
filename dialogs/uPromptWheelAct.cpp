#include "dialogs/uPromptWheelAct.h"

#include "core/mhQuickIni.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QRadioButton *Choice(QGroupBox *Group, const char *Name, const QString &Text)
{
    auto *R = new QRadioButton(Text, Group);
    R->setObjectName(QString::fromLatin1(Name));
    Group->layout()->addWidget(R);
    return R;
}

QGroupBox *Group(QWidget *Parent, const char *Name, const QString &Title)
{
    auto *G = new QGroupBox(Title, Parent);
    G->setObjectName(QString::fromLatin1(Name));
    new QVBoxLayout(G);
    return G;
}

} // namespace

TfmPromptWheelAct::TfmPromptWheelAct() : TLibForm(QStringLiteral("fmPromptWheelAct"), QStringLiteral("用户看图习惯"))
{
    QGroupBox *Wheel = Group(Body, "gbWheel", QStringLiteral("看图时鼠标滚轮的习惯"));
    rbWheelPage = Choice(Wheel, "rbWheelPage", QStringLiteral("翻到上一张或下一张图片"));
    rbWheelZoom = Choice(Wheel, "rbWheelZoom", QStringLiteral("放大或缩小图片"));
    QGroupBox *Click = Group(Body, "gbClick", QStringLiteral("速览精灵中鼠标单击图片的习惯"));
    rbClickZoom = Choice(Click, "rbClickZoom", QStringLiteral("单击放大到1:1，松开恢复"));
    rbClickNone = Choice(Click, "rbClickNone", QStringLiteral("不做任何操作"));
    QGroupBox *Dbl = Group(Body, "gbDbl", QStringLiteral("看图时鼠标双击图片的习惯"));
    rbDblExit = Choice(Dbl, "rbDblExit", QStringLiteral("退出当前窗口"));
    rbDblFull = Choice(Dbl, "rbDblFull", QStringLiteral("切换全屏或窗口模式"));
    rbDblNone = Choice(Dbl, "rbDblNone", QStringLiteral("不做任何操作"));
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"), mrOk);
    BtnOK->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(Wheel);
    Layout->addWidget(Click);
    Layout->addWidget(Dbl);
    Layout->addLayout(Buttons);
    ApplySkin(false);
}

void ShowPromptWheelActDialog(int &WheelAct, int &DblAct, int &ClickAct)
{
    TfmPromptWheelAct Form;
    const QString Ini = LibIniFile("Ovix.ini");
    {
        TmhQuickIni Read(Ini);
        WheelAct = Read.ReadInteger("Common", "WheelAct", 0);
        DblAct = Read.ReadInteger("Common", "DblAct", 0);
        ClickAct = Read.ReadInteger("Common", "ClickAct", 0);
    }
    (WheelAct == 1 ? Form.rbWheelZoom : Form.rbWheelPage)->setChecked(true);
    (ClickAct == 1 ? Form.rbClickNone : Form.rbClickZoom)->setChecked(true);
    (DblAct == 1 ? Form.rbDblFull : DblAct == 2 ? Form.rbDblNone : Form.rbDblExit)->setChecked(true);
    Form.ShowModal();
    WheelAct = Form.rbWheelZoom->isChecked() ? 1 : 0;
    ClickAct = Form.rbClickNone->isChecked() ? 1 : 0;
    DblAct = Form.rbDblFull->isChecked() ? 1 : Form.rbDblNone->isChecked() ? 2 : 0;
    TmhQuickIni Write(Ini);
    Write.WriteInteger("Common", "WheelAct", WheelAct);
    Write.WriteInteger("Common", "DblAct", DblAct);
    Write.WriteInteger("Common", "ClickAct", ClickAct);
}
