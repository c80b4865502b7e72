#include "batch/ui/uBatchConvert.h"

#include "batch/uBatchAction.h"
#include "batch/ui/uBatchPosition.h"
#include "core/mhQuickIni.h"
#include "core/ui/uZySkin.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

struct TFormatRow {
    const char *Name, *Description, *Caption;
};
const TFormatRow Rows[] = {
    {"BMP", "Windows 位图", "BMP"},          {"JPG", "JPEG 图形文件", "JPEG"},
    {"GIF", "CompuServe GIF 图形", "Gif"},   {"PNG", "可移植网络图形", "PNG"},
    {"TIF", "TIFF 图形文件", "TIFF"},        {"TGA", "Targa 图形文件", "TGA"},
    {"PCX", "ZSoft PCX 图形文件", "PCX"},    {"PBM", "Portable 位图", "PBM"},
    {"PGM", "Portable GrayMap", "PGM"},      {"PPM", "Portable PixMap", "PPM"},
    {"ICO", "Windows 图标", "ICON"},         {"WMF", "Meta 文件", "WMF"},
    {"EMF", "增强型 Meta 文件", "EMF"},
};
constexpr int RowCount = int(sizeof(Rows) / sizeof(Rows[0]));

} // namespace

TfmBatchConvert::TfmBatchConvert(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchConvert"));
    SetCaption(QStringLiteral("批量转换格式"));
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    gbFileType = Named(new QGroupBox(Client), "gbFileType");
    auto *G = new QVBoxLayout(gbFileType);
    lbFileType = Named(new QTreeWidget(gbFileType), "lbFileType");
    lbFileType->setRootIsDecorated(false);
    lbFileType->setHeaderLabels({QStringLiteral("格式"), QStringLiteral("描述")});
    lbFileType->header()->resizeSection(0, 70);
    for (const TFormatRow &R : Rows)
        new QTreeWidgetItem(lbFileType, {QString::fromUtf8(R.Name), QString::fromUtf8(R.Description)});
    lbFileType->setMinimumSize(300, 300);
    G->addWidget(lbFileType);
    Column->addWidget(gbFileType, 1);
    AddOkCancel(Client, Column, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(lbFileType, &QTreeWidget::currentItemChanged, this,
            [this] { gbFileType->setTitle(GroupCaption(SelectedType())); });
    connect(lbFileType, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Item) {
        if (Item)
            lbFileType->setCurrentItem(Item);
        if (SelectedType() >= 0)
            SetModalResult(mrOk);
    });
    SelectType(1);
    ApplySkin(this, true);
}

QString TfmBatchConvert::GroupCaption(int Type)
{
    if (Type < 0 || Type >= RowCount)
        return QString();
    return QStringLiteral("输出格式：") + QString::fromUtf8(Rows[Type].Caption);
}

int TfmBatchConvert::SelectedType() const
{
    QTreeWidgetItem *Item = lbFileType->currentItem();
    return Item ? lbFileType->indexOfTopLevelItem(Item) : -1;
}

void TfmBatchConvert::SelectType(int Type)
{
    lbFileType->setCurrentItem(Type >= 0 && Type < RowCount ? lbFileType->topLevelItem(Type) : nullptr);
    gbFileType->setTitle(GroupCaption(SelectedType()));
}

void TfmBatchConvert::ReadSettings(TmhQuickIni &Ini)
{
    SelectType(Ini.ReadInteger("BatConvert", "Type", 1));
}

void TfmBatchConvert::WriteSettings(TmhQuickIni &Ini)
{
    Ini.WriteInteger("BatConvert", "Type", SelectedType());
}

QString TfmBatchConvert::ActionLine() const
{
    const int Type = SelectedType();
    if (Type < 0)
        return QString();
    TConvertAction A;
    A.Type = Type;
    return A.Format();
}

QString ShowBatchConvertDialog()
{
    TfmBatchConvert Form;
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    if (Form.ShowModal() != mrOk)
        return QString();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.WriteSettings(Ini);
    }
    return Form.ActionLine();
}
