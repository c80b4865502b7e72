#include "dialogs/uActiveWallPaper.h"

#include "animation/uSlideConfig.h"
#include "core/mhQuickIni.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmActiveWallPaper::TfmActiveWallPaper() : TLibForm(QStringLiteral("fmActiveWallPaper"), QStringLiteral("活动壁纸"))
{
    cbActived = new QCheckBox(QStringLiteral("启用活动壁纸"), Body);
    cbActived->setObjectName(QStringLiteral("cbActived"));
    PanelSet = new QWidget(Body);
    PanelSet->setObjectName(QStringLiteral("PanelSet"));
    EditFolder = new QLineEdit(PanelSet);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    EditFolder->setReadOnly(true);
    EditFolder->installEventFilter(this);
    BtnFolderSel = new QPushButton(QStringLiteral(".."), PanelSet);
    BtnFolderSel->setObjectName(QStringLiteral("BtnFolderSel"));
    BtnFolderSel->setFixedWidth(32);
    Interval = new QSpinBox(PanelSet);
    Interval->setObjectName(QStringLiteral("Interval"));
    Interval->setRange(1, 600);
    Interval->installEventFilter(this);
    cbbViewType = new QComboBox(PanelSet);
    cbbViewType->setObjectName(QStringLiteral("cbbViewType"));
    cbbViewType->addItems({QStringLiteral("居中"), QStringLiteral("平铺"), QStringLiteral("拉伸")});
    cbRestoreOldWP = new QCheckBox(QStringLiteral("原壁纸非空时，关闭活动壁纸后恢复原壁纸"), PanelSet);
    cbRestoreOldWP->setObjectName(QStringLiteral("cbRestoreOldWP"));
    auto *Grid = new QGridLayout(PanelSet);
    Grid->addWidget(new QLabel(QStringLiteral("壁纸文件夹"), PanelSet), 0, 0);
    auto *FolderRow = new QHBoxLayout;
    FolderRow->addWidget(EditFolder, 1);
    FolderRow->addWidget(BtnFolderSel);
    Grid->addLayout(FolderRow, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("间隔时间"), PanelSet), 1, 0);
    auto *IntervalRow = new QHBoxLayout;
    IntervalRow->addWidget(Interval);
    IntervalRow->addWidget(new QLabel(QStringLiteral("分钟"), PanelSet));
    IntervalRow->addStretch();
    Grid->addLayout(IntervalRow, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("显示图片"), PanelSet), 2, 0);
    auto *ViewRow = new QHBoxLayout;
    ViewRow->addWidget(cbbViewType);
    ViewRow->addStretch();
    Grid->addLayout(ViewRow, 2, 1);
    Grid->addWidget(cbRestoreOldWP, 3, 0, 1, 2);
    Grid->setColumnStretch(1, 1);
    auto *Note = new QLabel(QStringLiteral("启用后，Ovix最小化时启动"), Body);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(cbActived);
    Layout->addWidget(PanelSet);
    Layout->addWidget(Note);
    Layout->addLayout(Buttons);
    setMinimumWidth(420);
    connect(cbActived, &QCheckBox::toggled, this, &TfmActiveWallPaper::cbActivedClick);
    connect(BtnFolderSel, &QPushButton::clicked, this, &TfmActiveWallPaper::BtnFolderSelClick);
    connect(BtnOK, &QPushButton::clicked, this, &TfmActiveWallPaper::BtnOKClick);
    ApplySkin(true);
    FormCreate();
}

void TfmActiveWallPaper::FormCreate()
{
    TmhQuickIni Ini(LibIniFile("Ovix.ini"));
    QString Folder = AnsiToWide(Ini.ReadString("ActiveWall", "AciveFolder", ""));
    if (!Folder.isEmpty() && !QFileInfo(Folder).isDir())
        Folder.clear();
    EditFolder->setText(Folder);
    Interval->setValue(Ini.ReadInteger("ActiveWall", "Interval", 30));
    const int View = Ini.ReadInteger("ActiveWall", "ViewType", 0);
    cbbViewType->setCurrentIndex(View >= 0 && View <= 2 ? View : 0);
    cbRestoreOldWP->setChecked(Ini.ReadBool("ActiveWall", "RestoreOldWP", false));
    cbActived->setChecked(Ini.ReadBool("ActiveWall", "Actived", true));
    cbActivedClick();
}

void TfmActiveWallPaper::cbActivedClick()
{
    PanelSet->setEnabled(cbActived->isChecked());
}

void TfmActiveWallPaper::BtnFolderSelClick()
{
    QString Chosen;
    if (SelectFolder(EditFolder->text(), QStringLiteral("选择活动壁纸文件夹："), Chosen))
        EditFolder->setText(AnsiToWide(WideToAnsiPath(Chosen)));
}

void TfmActiveWallPaper::BtnOKClick()
{
    const QString Folder = EditFolder->text();
    if (cbActived->isChecked() && (Folder.isEmpty() || !QFileInfo(Folder).isDir())) {
        ShowInfoBox(QStringLiteral("请选择正确的活动壁纸文件夹！"));
        return;
    }
    if (cbActived->isChecked()) {
        TStringList Found;
        QStringList Unreadable;
        ListFolderPictures(Folder, Found, false, [](const AnsiString &Name) { return IsPictureFile(Name); },
                           &Unreadable);
        if (!Unreadable.isEmpty()) {
            ShowInfoBox(UnreadableNamesMessage(Unreadable));
            return;
        }
    }
    SetModalResult(mrOk);
}

bool TfmActiveWallPaper::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditFolder && Event->type() == QEvent::MouseButtonDblClick) {
        BtnFolderSelClick();
        return true;
    }
    if (Watched == Interval && Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        const QString T = Key->text();
        if (!T.isEmpty() && !T[0].isDigit() && Key->key() != Qt::Key_Backspace && Key->key() != Qt::Key_Tab &&
            Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter && Key->key() != Qt::Key_Escape)
            return true;
    }
    return TLibForm::eventFilter(Watched, Event);
}

bool ShowActiveWallPaperDialog()
{
    TfmActiveWallPaper Form;
    if (Form.ShowModal() != mrOk)
        return false;
    TmhQuickIni Ini(LibIniFile("Ovix.ini"));
    Ini.WriteString("ActiveWall", "AciveFolder", PathToStoredText(Form.EditFolder->text()));
    Ini.WriteInteger("ActiveWall", "Interval", Form.Interval->value());
    Ini.WriteInteger("ActiveWall", "ViewType", Form.cbbViewType->currentIndex());
    Ini.WriteBool("ActiveWall", "RestoreOldWP", Form.cbRestoreOldWP->isChecked());
    Ini.WriteBool("ActiveWall", "Actived", Form.cbActived->isChecked());
    return true;
}
