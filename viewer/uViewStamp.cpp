#include "viewer/uView.h"

#include "core/uZyAppState.h"
#include "core/uZyConfig.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "decorate/ui/uAddStamp.h"
#include "platform/forms/TForm.h"
#include "viewer/uUndoList.h"
#include "viewer/tools/uRecomposit.h"

#include <QAction>
#include <QMenu>

void TfmView::CreateStampCommands()
{
    // "水印" 0, "文字" 10, "涂鸦" 1: the mode is the control's Tag.
    const std::pair<const char *, int> Buttons[] = {{"tBtnWatermark", 0}, {"tBtnText", 10}, {"tBtnDoodle", 1}};
    for (const auto &[Name, Tag] : Buttons)
        if (QAction *Button = findChild<QAction *>(QString::fromLatin1(Name))) {
            ::SetTag(Button, Tag);
            connect(Button, &QAction::triggered, this, [this, Button] { MenuStampClick(GetTag(Button)); });
        }
    // "趣味涂鸦" in the frame-and-fun menu, after the animated doodle.
    MenuDoodle = new QAction(QStringLiteral("趣味涂鸦"), MenuDazzle);
    MenuDoodle->setObjectName(QStringLiteral("MenuDoodle"));
    ::SetTag(MenuDoodle, 1);
    const QList<QAction *> Items = MenuDazzle->actions();
    const qsizetype After = Items.indexOf(MenuGifDoodle);
    MenuDazzle->insertAction(After >= 0 && After + 1 < Items.size() ? Items[After + 1] : nullptr, MenuDoodle);
    connect(MenuDoodle, &QAction::triggered, this, [this] { MenuStampClick(GetTag(MenuDoodle)); });
}

namespace {

// The stamp window hides the view window while it works and cuts its stamps
// with the cut-out editor.
class TViewStampHost : public TStampViewHost {
public:
    explicit TViewStampHost(QWidget &View) : FView(View) {}
    void HideViewWindow() override
    {
        FHidden = FView.isVisible();
        FView.hide();
    }
    void ShowViewWindow() override
    {
        if (FHidden)
            FView.show();
        FHidden = false;
    }
    QString CutStamp(const QString &FileName, int Purpose) override
    {
        QString Result;
        ShowCutStampDialog(FileName, Purpose, Result);
        return Result;
    }

private:
    QWidget &FView;
    bool FHidden = false;
};

} // namespace

TStampViewHost &TfmView::StampHost()
{
    if (!FStampHost)
        FStampHost = std::make_shared<TViewStampHost>(*this);
    return *FStampHost;
}

void TfmView::MenuStampClick(int Tag)
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    SetUsageFlag(7);
    TBitmap &Picture = Image1->Picture().Bitmap();
    int ClosedBy = 0;
    if (ShowAddStampDialog(Picture, MyViewContent.ViewInfo.FileName, Tag, 1, &ClosedBy, &StampHost())) {
        RefreshZyImage(*Image1);
        PushUndoStep(UndoList, Picture, 0);
        return;
    }
    if (ClosedBy == stCloseBatch)
        tBtnBatchClick(0);
    else if (ClosedBy == stCloseGifDoodle)
        MenuGifDoodleClick();
    else if (ClosedBy == stCloseGifWord)
        MenuGifWordClick();
}
