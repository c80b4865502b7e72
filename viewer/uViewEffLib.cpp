// The view window's menus filled from the effect libraries and running their
// effects on the shown picture.
#include "viewer/uView.h"

#include "core/uZyAppState.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/uZyImageSave.h"
#include "core/ui/uZyWaitWindow.h"
#include "platform/rtl/AnsiString.h"
#include "processing/effects/uZyCEffect.h"
#include "effects/uEffectLibrary.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <dlfcn.h>

namespace {

// Shows that an effect goes on: the status bar's gauge steps and paints at
// once (no event loop runs while the effect works).
void ViewEffectBusy()
{
    if (!fmView || fmView->ViewHidden || QThread::currentThread() != fmView->thread())
        return;
    QProgressBar *Gauge = fmView->StatusGauge();
    if (Gauge->isHidden()) {
        Gauge->setRange(0, 100);
        Gauge->setTextVisible(false);
        Gauge->show();
        // Hidden again once the effect has returned to the event loop.
        QTimer::singleShot(0, fmView, [] {
            if (fmView)
                fmView->EndEffectBusy();
        });
    }
    Gauge->setValue((Gauge->value() + 1) % 101);
    Gauge->repaint();
}

} // namespace

void InstallEffectBusyHook()
{
    EffectBusyHook.store(&ViewEffectBusy);
}

void TfmView::EndEffectBusy()
{
    StatusGauge()->hide();
    StatusGauge()->setValue(0);
}

void TfmView::CreateEffectMenus()
{
    MenuLastFilter = new QAction(QStringLiteral("最近特效"), this);
    MenuLastFilter->setObjectName(QStringLiteral("MenuLastFilter"));
    MenuLastFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    MenuLastFilter->setEnabled(false);
    MenuEffect->addAction(MenuLastFilter);
    MenuEffect->addSeparator();
    addAction(MenuLastFilter);
    connect(MenuLastFilter, &QAction::triggered, this, [this] {
        if (!MenuLastFilter->property("Hint").toString().isEmpty())
            RunEffectMenuItem(MenuLastFilter);
    });
    connect(MenuEffect, &QMenu::aboutToShow, this, [this] { MenuEffectClick(); });
    connect(MenuAdjust, &QMenu::aboutToShow, this, [this] { MenuAdjustClick(); });
    connect(MenuDazzle, &QMenu::aboutToShow, this, [this] { MenuDazzleClick(); });
    connect(MenuEdit, &QMenu::aboutToShow, this, [this] { MenuEditClick(); });
}

void TfmView::BuildEffectMenu(QMenu *Menu, const QString &Folder, const QString &Key)
{
    const QDir Dir(ProgramFolderPath() + QStringLiteral("Extend/") + Folder);
    const QStringList Files = Dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Unsorted);
    for (const QString &File : Files) {
        void *Handle = EffectLibraries.Load(Dir.filePath(File));
        if (!Handle)
            continue;
        auto GetEffectName = reinterpret_cast<TEffGetEffectName>(dlsym(Handle, "GetEffectName"));
        if (!GetEffectName)
            continue;
        try {
            const char *Text = GetEffectName(GetAppVersionText().c_str());
            if (!Text)
                continue;
            AddEffectMenuItems(Menu, Folder, File, Key, QByteArray(Text), [this](QAction *Item) {
                connect(Item, &QAction::triggered, this, [this, Item] { RunEffectMenuItem(Item); });
            });
        } catch (...) {
        }
    }
}

namespace {

// Builds a menu's library items on its first opening.
bool FirstOpening(QMenu *Menu)
{
    if (Menu->property("Tag").toInt() == 1)
        return false;
    Menu->setProperty("Tag", 1);
    return true;
}

} // namespace

void TfmView::MenuEffectClick()
{
    const bool Still = HasStillPicture();
    MenuLastFilter->setEnabled(Still && !MenuLastFilter->property("Hint").toString().isEmpty());
    if (FirstOpening(MenuEffect))
        BuildEffectMenu(MenuEffect, QStringLiteral("Effect"), QStringLiteral("EFF"));
    const QList<QAction *> Items = MenuEffect->actions();
    for (int I = 2; I < Items.size(); ++I)
        Items[I]->setEnabled(Still);
}

void TfmView::MenuAdjustClick()
{
    if (FirstOpening(MenuAdjust))
        BuildEffectMenu(MenuAdjust, QStringLiteral("Adjust"), QStringLiteral("ADJ"));
    const bool Still = HasStillPicture();
    for (QAction *Item : MenuAdjust->actions())
        Item->setEnabled(Still);
}

void TfmView::MenuDazzleClick()
{
    const bool Still = HasStillPicture();
    for (QAction *Item : {MenuImageFrame->menuAction(), MenuGifDoodle, MenuDoodle, MenuConvertToTxt})
        if (Item)
            Item->setEnabled(Still);
    if (FirstOpening(MenuDazzle))
        BuildEffectMenu(MenuDazzle, QStringLiteral("Dazzle"), QStringLiteral("DAZ"));
}

void TfmView::MenuEditClick()
{
    if (FirstOpening(MenuEdit))
        BuildEffectMenu(MenuEdit, QStringLiteral("Edit"), QStringLiteral("EDT"));
}

void TfmView::RunEffectMenuItem(QAction *Item)
{
    if (!Item)
        return;
    if (!HasStillPicture()) {
        SayWhyNotEditable();
        return;
    }
    const TEffectGuard Guard;
    if (Guard.Busy)
        return;
    SetUsageFlag(8);
    TBitmap &Picture = Image1->Picture().Bitmap();
    Picture.SetPixelFormat(pf24bit);
    QRect Area;
    GetSelectionRect(Area);
    const bool Part = HasSelection && Area != QRect(0, 0, Picture.Width(), Picture.Height());
    std::unique_ptr<TBitmap> Copy;
    if (Part) {
        Copy = std::make_unique<TBitmap>();
        Copy->SetPixelFormat(pf24bit);
        Copy->SetSize(Area.width(), Area.height());
        Copy->Canvas().CopyRect(QRect(0, 0, Area.width(), Area.height()), Picture.Canvas(), Area);
    }
    TBitmap &Work = Part ? *Copy : Picture;
    QString Library;
    int Number = -1;
    const QString Hint = Item->property("Hint").toString();
    SplitEffectHint(Hint, ProgramFolderPath(), Library, Number);
    const int Result = RunLibraryEffect(EffectLibraries, Library, Number, Work);
    HideWaitMessage();
    EndEffectBusy();
    if (Result != 1)
        return;
    if (Part)
        Picture.Canvas().CopyRect(Area, Work.Canvas(), QRect(0, 0, Area.width(), Area.height()));
    Image1->InvalidateCache();
    ApplyZoom(MyViewContent.SizeMode, false, true, false, QString());
    PushUndoStep(UndoList, Picture, 0);
    const QString Lower = Hint.toLower();
    if (Number > 0 && (Lower.startsWith(QStringLiteral("effect/")) || Lower.startsWith(QStringLiteral("effect\\"))) &&
        Item != MenuLastFilter && Item != MenuAdjust->menuAction())
        SetLastEffectItem(Item);
}

void TfmView::SetLastEffectItem(QAction *Item)
{
    MenuLastFilter->setText(Item->text());
    MenuLastFilter->setProperty("Hint", Item->property("Hint").toString());
    MenuLastFilter->setProperty("Tag", Item->property("Tag"));
    MenuLastFilter->setEnabled(true);
}

void TfmView::FreeEffectLibraries()
{
    EffectLibraries.FreeAll();
}

QString TfmView::PromptSaveAsName(const QString &DefaultName)
{
    if (!SaveDialog)
        SaveDialog = ShowSavePictureDialog;
    QString Name = DefaultName;
    int Quality = SaveQualityLevel.load();
    bool KeepExif = OvixConfig.SaveExif;
    const int Result = SaveDialog(&Image1->Picture().Bitmap(), QStringLiteral("将图片保存为..."), QString(),
                                  SavePictureFilter, DefaultName, false, false, 2, Name, Quality, KeepExif);
    return Result == spSaveAs ? Name : QString();
}
