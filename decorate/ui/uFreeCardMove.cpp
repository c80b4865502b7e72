#include "decorate/ui/uFreeCardMove.h"


#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfmFreeCardMove::TfmFreeCardMove(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmFreeCardMove"));
    SetCaption(QStringLiteral("拼图微调位置"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowOpacity(240.0 / 255.0);
    auto *Central = new QWidget(this);
    auto *Layout = new QVBoxLayout(Central);
    auto *Grid = new QGridLayout;
    const char *const Names[4][2] = {{"BtnUp", "上"}, {"BtnDown", "下"}, {"BtnLeft", "左"}, {"BtnRight", "右"}};
    QPushButton *Buttons[4];
    for (int I = 0; I < 4; ++I) {
        Buttons[I] = new QPushButton(QString::fromUtf8(Names[I][1]), Central);
        Buttons[I]->setObjectName(QString::fromLatin1(Names[I][0]));
        ::SetTag(Buttons[I], I);
        connect(Buttons[I], &QPushButton::pressed, this, [this, I] { MoveButtonDown(I); });
        connect(Buttons[I], &QPushButton::released, this, [this] { MoveButtonUp(); });
    }
    BtnUp = Buttons[0];
    BtnDown = Buttons[1];
    BtnLeft = Buttons[2];
    BtnRight = Buttons[3];
    Grid->addWidget(BtnUp, 0, 1);
    Grid->addWidget(BtnLeft, 1, 0);
    Grid->addWidget(BtnRight, 1, 2);
    Grid->addWidget(BtnDown, 2, 1);
    Layout->addLayout(Grid);
    LabelTopLeft = new QLabel(Central);
    LabelBottomRight = new QLabel(Central);
    Layout->addWidget(LabelTopLeft);
    Layout->addWidget(LabelBottomRight);
    BtnClose = new QPushButton(QStringLiteral("返回(&C)"), Central);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    SetCancelButton(BtnClose);
    connect(BtnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); close(); });
    Layout->addWidget(BtnClose);
    setCentralWidget(Central);
    MoveTimer = new QTimer(this);
    MoveTimer->setInterval(300);
    connect(MoveTimer, &QTimer::timeout, this, [this] { MoveTimerTick(); });
}

void TfmFreeCardMove::MoveOnce()
{
    static const int DX[4] = {0, 0, -1, 1}, DY[4] = {-1, 1, 0, 0};
    if (FTag < 0 || FTag > 3 || !OnMove)
        return;
    QPoint TopLeft, BottomRight;
    OnMove(DX[FTag] * FStep, DY[FTag] * FStep, TopLeft, BottomRight);
    LabelTopLeft->setText(QStringLiteral("左上：(%1, %2)").arg(TopLeft.x()).arg(TopLeft.y()));
    LabelBottomRight->setText(QStringLiteral("右下：(%1, %2)").arg(BottomRight.x()).arg(BottomRight.y()));
}

void TfmFreeCardMove::MoveButtonDown(int Tag)
{
    FTag = Tag;
    FStep = 1;
    MoveOnce();
    MoveTimer->start();
}

void TfmFreeCardMove::MoveTimerTick()
{
    if (FStep < MaxStep)
        ++FStep;
    MoveOnce();
}

void TfmFreeCardMove::MoveButtonUp()
{
    MoveTimer->stop();
    FTag = -1;
    FStep = 1;
}
