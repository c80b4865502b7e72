#include "animation/ui/uGifWindow.h"

#include "animation/ui/uGifWord.h"

#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZySkin.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

QToolButton *MakeGifTool(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint)
{
    auto *B = new QToolButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->setText(Caption);
    B->setToolTip(Hint.isEmpty() ? Caption : Hint);
    B->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return B;
}

QWidget *MakeGifPicturePanel(QWidget *Parent, QObject *Filter)
{
    auto *Panel = new QWidget(Parent);
    Panel->setObjectName(QStringLiteral("PanelImg"));
    Panel->setAttribute(Qt::WA_StyledBackground);
    TColor Base = clBtnFace, Lighter = clBtnFace, Contrast = clBlack;
    GetSkinPanelColors(Base, Lighter, Contrast);
    Panel->setStyleSheet(QStringLiteral("#PanelImg { background-color: %1; }").arg(TColorToQColor(Lighter).name()));
    Panel->installEventFilter(Filter);
    return Panel;
}

QWidget *MakeGifStatusBar(QWidget *Parent, QHBoxLayout *&Row)
{
    auto *Status = new QWidget(Parent);
    Status->setObjectName(QStringLiteral("StatusBar"));
    Row = new QHBoxLayout(Status);
    Row->setContentsMargins(2, 1, 2, 1);
    return Status;
}

QMenu *MakeGifCropMenu(QWidget *Window, const std::function<void(int Width, int Height)> &OnSize)
{
    auto *Menu = new QMenu(Window);
    Menu->setObjectName(QStringLiteral("PopAutoCrop"));
    FillCropMenu(Menu, OnSize);
    return Menu;
}

void CentreGifWindow(QWidget &Window)
{
    if (const QScreen *Screen = Window.screen()) {
        const QRect Area = Screen->availableGeometry();
        Window.move(Area.left() + (Area.width() - Window.frameGeometry().width()) / 2,
                    Area.top() + (Area.height() - Window.frameGeometry().height()) / 2);
    }
}
