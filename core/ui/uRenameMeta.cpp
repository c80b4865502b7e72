#include "core/ui/uRenameMeta.h"

#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum TMetaKind { mkFile, mkImage, mkExif };
constexpr int KindRole = Qt::UserRole;
constexpr int NoDblClickRole = Qt::UserRole + 1;

struct TMetaCategory {
    const char *Caption;
    TMetaKind Kind;
    std::initializer_list<const char *> Items;
};

const TMetaCategory Categories[] = {
    {"文件属性", mkFile, {"原文件名", "文件日期", "文件日期和时间"}},
    {"图像属性", mkImage, {"宽度", "高度"}},
    {"EXIF属性",
     mkExif,
     {"制造商", "相机类型", "拍摄日期中文", "拍摄日期", "拍摄时间中文", "拍摄时间", "曝光时间", "曝光补偿",
      "曝光程序", "光圈系数", "光圈大小", "最大光圈", "快门速度", "焦距", "ISO感光度", "对焦距离"}},
};

} // namespace

TfmRenameMeta::TfmRenameMeta(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmRenameMeta"));
    SetCaption(QStringLiteral("照片插入项"));
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Layout = new QVBoxLayout(Client);

    tvInsertMeta = new QTreeWidget(Client);
    tvInsertMeta->setObjectName(QStringLiteral("tvInsertMeta"));
    tvInsertMeta->setHeaderHidden(true);
    tvInsertMeta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvInsertMeta->setExpandsOnDoubleClick(false);
    for (const TMetaCategory &C : Categories) {
        auto *Category = new QTreeWidgetItem(tvInsertMeta, {QString::fromUtf8(C.Caption)});
        Category->setData(0, KindRole, int(C.Kind));
        for (const char *Name : C.Items) {
            auto *Item = new QTreeWidgetItem(Category, {QString::fromUtf8(Name)});
            // This one is inserted through the button only.
            Item->setData(0, NoDblClickRole, qstrcmp(Name, "拍摄日期中文") == 0);
        }
    }
    Layout->addWidget(tvInsertMeta, 1);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("确定(&O)"), Client);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    Layout->addLayout(Buttons);
    resize(260, 420);

    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(tvInsertMeta, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *Item) { tvInsertMetaDblClick(Item); });
}

QTreeWidgetItem *TfmRenameMeta::FindNode(const QString &Caption) const
{
    const auto Found = tvInsertMeta->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive);
    return Found.isEmpty() ? nullptr : Found.first();
}

void TfmRenameMeta::BtnOKClick()
{
    FChosen.clear();
    QTreeWidgetItem *Node = tvInsertMeta->currentItem();
    if (Node && Node->parent()) {
        const QString Name = Node->text(0);
        switch (TMetaKind(Node->parent()->data(0, KindRole).toInt())) {
        case mkFile:
            FChosen = QLatin1Char('<') + Name + QLatin1Char('>');
            break;
        case mkImage:
            FChosen = QStringLiteral("<图像:") + Name + QLatin1Char('>');
            break;
        case mkExif:
            FChosen = QStringLiteral("<EXIF:") + Name + QLatin1Char('>');
            break;
        }
    }
    if (FChosen.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择插入项！"));
        return;
    }
    SetModalResult(mrOk);
}

void TfmRenameMeta::BtnCancelClick()
{
    SetModalResult(mrCancel);
}

void TfmRenameMeta::tvInsertMetaDblClick(QTreeWidgetItem *Item)
{
    if (Item && Item->data(0, NoDblClickRole).toBool())
        return;
    BtnOKClick();
}

QString ChooseRenameToken()
{
    QString Result;
    auto *Form = new TfmRenameMeta;
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    try {
        ApplySkin(Form, false);
        Form->FChosen.clear();
        Form->tvInsertMeta->expandAll();
        Form->tvInsertMeta->setCurrentItem(Form->tvInsertMeta->topLevelItem(0));
        if (Form->ShowModal() == mrOk)
            Result = Form->FChosen;
    } catch (...) {
    }
    delete Form;
    return Result;
}
