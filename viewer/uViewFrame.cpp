#include "viewer/uView.h"

#include "core/uZyConfig.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "decorate/ui/uAddFrame.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QMenu>

void TfmView::CreateFrameCommands()
{
    MenuImageFrame = new QMenu(QStringLiteral("相框合成"), MenuDazzle);
    MenuImageFrame->setObjectName(QStringLiteral("MenuImageFrame"));
    const QList<QAction *> Existing = MenuDazzle->actions();
    MenuDazzle->insertMenu(Existing.isEmpty() ? nullptr : Existing.first(), MenuImageFrame);
    struct Item {
        QAction **Action;
        const char *Name, *Caption;
        int Tag;
    } Items[] = {{&N10, "N10", "简洁相框", 0},
                 {&MenuAddBigHead, "MenuAddBigHead", "大 头 贴", 2},
                 {&MenuAddEdge, "MenuAddEdge", "多彩毛边", 1},
                 {&MenuAddCalendar, "MenuAddCalendar", "日历", 3},
                 {&MenuAddCard, "MenuAddCard", "卡片", 4}};
    for (const Item &I : Items) {
        *I.Action = MenuImageFrame->addAction(QString::fromUtf8(I.Caption));
        (*I.Action)->setObjectName(QString::fromLatin1(I.Name));
        ::SetTag(*I.Action, I.Tag);
    }
    MenuAddFreeBack = new QAction(QStringLiteral("自由拼图"), MenuDazzle);
    MenuAddFreeBack->setObjectName(QStringLiteral("MenuAddFreeBack"));
    ::SetTag(MenuAddFreeBack, 7);
    MenuDazzle->insertAction(Existing.isEmpty() ? nullptr : Existing.first(), MenuAddFreeBack);
    QAction *Button = findChild<QAction *>(QStringLiteral("tBtnAddFrame"));
    if (Button)
        ::SetTag(Button, -1);
    for (QAction *Command : {N10, MenuAddBigHead, MenuAddEdge, MenuAddCalendar, MenuAddCard, MenuAddFreeBack, Button})
        if (Command)
            connect(Command, &QAction::triggered, this, [this, Command] { MenuAddFrameClick(Command); });
    // Frames need a still picture.
    connect(MenuDazzle, &QMenu::aboutToShow, this, [this] {
        const bool Still = HasStillPicture();
        MenuImageFrame->menuAction()->setEnabled(Still);
        MenuAddFreeBack->setEnabled(Still);
    });
}

void TfmView::StoreFrameStep(TBitmap &Picture)
{
    RefreshZyImage(*Image1);
    // A frame makes the picture larger: the status shows the new size.
    ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
    PushUndoStep(UndoList, Picture, 0);
}

bool TfmView::CanUndoFrameStep() const { return HasUndoSteps(UndoList); }

void TfmView::UndoFrameStep() { MenuUndoClick(); }

void TfmView::MenuAddFrameClick(QObject *Sender)
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    TBitmap &Picture = Image1->Picture().Bitmap();
    if (ShowAddFrameDialog(Picture, GetTag(Sender), false, true, false, this))
        StoreFrameStep(Picture);
}

void TfmView::RunFrameTool(int Pending)
{
    // The main window asks with its item's Tag + 2.
    QObject *Command = nullptr;
    switch (Pending) {
    case 1: Command = findChild<QAction *>(QStringLiteral("tBtnAddFrame")); break;
    case 2: Command = N10; break;
    case 3: Command = MenuAddEdge; break;
    case 4: Command = MenuAddBigHead; break;
    case 5: Command = MenuAddCalendar; break;
    case 6: Command = MenuAddCard; break;
    case 8:
    case 9: Command = MenuAddFreeBack; break;
    default: break;
    }
    if (Command)
        MenuAddFrameClick(Command);
}
