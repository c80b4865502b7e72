#include "viewer/uView.h"

#include "core/uZyConfig.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "viewer/tools/uColorFocus.h"
#include "viewer/tools/uColoration.h"
#include "viewer/tools/uExtendBorder.h"
#include "viewer/tools/uRetouchLayers.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

void TfmView::CreateRetouchCommands()
{
    NExtendBorder = MenuEdit->addAction(QStringLiteral("扩边(&B)"));
    NExtendBorder->setObjectName(QStringLiteral("NExtendBorder"));
    connect(NExtendBorder, &QAction::triggered, this, [this] { NExtendBorderClick(); });

    MenuMeirong = new QMenu(QStringLiteral("人像美容"), this);
    MenuMeirong->setObjectName(QStringLiteral("MenuMeirong"));
    menuBar()->insertMenu(MenuHelp->menuAction(), MenuMeirong);
    struct TItem {
        const char *Name, *Caption;
        int Tag;
        bool Focus;
    };
    static const TItem Items[] = {
        {"MenuColoration", "染发", 0, false}, {"MenuLabret", "唇彩", -1, false},   {"N131", "去红眼", 1, false},
        {"N99", "磨皮祛痘", 2, false},        {"N63", "皮肤美白", 3, false},       {"N132", "祛除黑斑", 4, false},
        {"N98", "眼睛变大", 6, false},        {"N137", "瘦脸塑身", 9, false},      {"N88", "还原笔(&Z)", 8, false},
        {nullptr, nullptr, 0, false},         {"N4", "彩色棒", 0, true},           {"N81", "背景虚化", 1, true},
        {"N93", "黑白虚化", 2, true},         {"N95", "局部马赛克", 3, true},
    };
    for (const TItem &Item : Items) {
        if (!Item.Name) {
            MenuMeirong->addSeparator();
            continue;
        }
        QAction *Action = MenuMeirong->addAction(QString::fromUtf8(Item.Caption));
        Action->setObjectName(QString::fromLatin1(Item.Name));
        ::SetTag(Action, Item.Tag);
        if (Item.Focus)
            connect(Action, &QAction::triggered, this, [this, Action] { MenuColorFocusClick(Action); });
        else
            connect(Action, &QAction::triggered, this, [this, Action] { MenuColorationClick(Action); });
    }
    // "彩妆": the stamp tool in its make-up mode (2), beside the lip colour.
    auto *Dressing = new QAction(QStringLiteral("彩妆"), MenuMeirong);
    Dressing->setObjectName(QStringLiteral("MenuDressing"));
    ::SetTag(Dressing, 2);
    MenuMeirong->insertAction(MenuMeirong->findChild<QAction *>(QStringLiteral("N131")), Dressing);
    connect(Dressing, &QAction::triggered, this, [this, Dressing] { MenuStampClick(GetTag(Dressing)); });
}

void TfmView::NExtendBorderClick()
{
    if (!HasStillPicture())
        return;
    const TEffectGuard Guard;
    if (Guard.Busy)
        return;
    CommitFloatingPaste();
    TBitmap &Picture = Image1->Picture().Bitmap();
    if (!ShowExtendBorderDialog(Picture))
        return;
    RemoveSelection();
    Image1->InvalidateCache();
    PushUndoStep(UndoList, Picture, 0);
    ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
}

bool TfmView::RunWorkBitmapTool(bool WholePicture, const std::function<bool(TBitmap &Work)> &Tool)
{
    if (!HasStillPicture())
        return false;
    const TEffectGuard Guard;
    if (Guard.Busy)
        return false;
    CommitFloatingPaste();
    TBitmap &Picture = Image1->Picture().Bitmap();
    QRect Rect(0, 0, Picture.Width(), Picture.Height());
    if (!WholePicture)
        GetSelectionRect(Rect);
    const bool Part = Rect != QRect(0, 0, Picture.Width(), Picture.Height()) && !Rect.isEmpty();
    if (!Part) {
        if (!Tool(Picture))
            return false;
    } else {
        TBitmap Full, Work;
        Copy24(Picture, Full);
        Work.SetPixelFormat(pf24bit);
        Work.SetSize(Rect.width(), Rect.height());
        for (int y = 0; y < Rect.height(); ++y)
            std::copy_n(Full.ScanLine(Rect.top() + y) + Rect.left() * 3, Rect.width() * 3, Work.ScanLine(y));
        if (!Tool(Work))
            return false;
        Picture.SetPixelFormat(pf24bit);
        for (int y = 0; y < Rect.height(); ++y)
            std::copy_n(Work.ScanLine(y), Rect.width() * 3, Picture.ScanLine(Rect.top() + y) + Rect.left() * 3);
    }
    RepaintZyImage(*Image1);
    PushUndoStep(UndoList, Picture, 0);
    return true;
}

void TfmView::MenuColorationClick(QObject *Sender)
{
    const int Mode = GetTag(Sender);
    if (Mode == 8 && !MyViewContent.Modified && !HasUndoSteps(UndoList)) {
        ShowInfoBox(QStringLiteral("该图未做修改，无需还原！"));
        return;
    }
    const QString &Local = MyViewContent.ViewInfo.LocalFileName;
    const QString File = !Local.isEmpty() ? Local : MyViewContent.ViewInfo.FileName;
    RunWorkBitmapTool(Mode == 8, [Mode, &File](TBitmap &Work) { return ShowColorationDialog(Work, Mode, File); });
}

void TfmView::MenuColorFocusClick(QObject *Sender)
{
    const int Type = GetTag(Sender);
    RunWorkBitmapTool(false, [Type](TBitmap &Work) { return ShowColorFocusDialog(Work, Type); });
}
