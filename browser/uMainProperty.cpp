// The panels beside the list: the property panel with the previewed file's facts
// and metadata lines (EXIF, TIFF tags, camera RAW facts), and the histogram panel
// under the preview with its one-line EXIF summary.
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "platform/graphics/Bitmap.h"
#include "processing/effects/uEffFilterLevels.h"
#include "platform/forms/Named.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Repaints the histogram picture whenever its panel changes size.
class TResizeWatch : public QObject {
public:
    TResizeWatch(QObject *Parent, std::function<void()> Handler) : QObject(Parent), FHandler(std::move(Handler)) {}
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Resize)
            FHandler();
        return false;
    }

private:
    std::function<void()> FHandler;
};

} // namespace

void TfmMain::CreatePanelControls()
{
    PanelProperty->setMinimumWidth(280);
    auto *Column = new QVBoxLayout(PanelProperty);
    Column->setContentsMargins(2, 2, 2, 2);
    gbProperty = Named(new QGroupBox(QStringLiteral("EXIF照片信息"), PanelProperty), "gbProperty");
    gbProperty->setCheckable(true);
    Column->addWidget(gbProperty);
    auto *Inside = new QVBoxLayout(gbProperty);
    Inside->setContentsMargins(2, 2, 2, 2);
    GridExif = Named(new QTableWidget(0, 2, gbProperty), "GridExif");
    GridExif->horizontalHeader()->hide();
    GridExif->verticalHeader()->hide();
    GridExif->setColumnWidth(0, 80);
    GridExif->horizontalHeader()->setStretchLastSection(true);
    GridExif->verticalHeader()->setDefaultSectionSize(GridExif->fontMetrics().height() + 6);
    GridExif->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Inside->addWidget(GridExif, 1);
    auto *Row = new QHBoxLayout;
    cbSXFileReadOnly = Named(new QCheckBox(QStringLiteral("只读"), gbProperty), "cbSXFileReadOnly");
    cbSXFileHide = Named(new QCheckBox(QStringLiteral("隐藏"), gbProperty), "cbSXFileHide");
    ::SetTag(cbSXFileHide, 1);
    tBtnCopyExif = Named(new QPushButton(QStringLiteral("复制"), gbProperty), "tBtnCopyExif");
    tBtnDelExif = Named(new QPushButton(QStringLiteral("清除"), gbProperty), "tBtnDelExif");
    tBtnDelExif->setToolTip(QStringLiteral("清除JPEG图片的EXIF信息"));
    Row->addWidget(cbSXFileReadOnly);
    Row->addWidget(cbSXFileHide);
    Row->addStretch(1);
    Row->addWidget(tBtnCopyExif);
    Row->addWidget(tBtnDelExif);
    Inside->addLayout(Row);
    PanelProperty->hide();

    // Histogram panel under the preview: the EXIF summary over the histogram.
    auto *LeftSplit = static_cast<QSplitter *>(PanelLeft);
    PanelHistogram = Named(new QWidget(LeftSplit), "PanelHistogram");
    auto *HistColumn = new QVBoxLayout(PanelHistogram);
    HistColumn->setContentsMargins(2, 2, 2, 2);
    HistColumn->setSpacing(2);
    PanelExif = Named(new QWidget(PanelHistogram), "PanelExif");
    auto *ExifRow = new QHBoxLayout(PanelExif);
    ExifRow->setContentsMargins(0, 0, 0, 0);
    lblExif = Named(new QLabel(PanelExif), "lblExif");
    lblExif->setWordWrap(true);
    ExifRow->addWidget(lblExif);
    PanelExif->hide();
    PanelImgHist = Named(new QWidget(PanelHistogram), "PanelImgHist");
    PanelImgHist->setMinimumHeight(101);
    auto *ImgRow = new QHBoxLayout(PanelImgHist);
    ImgRow->setContentsMargins(0, 0, 0, 0);
    ImageHistogram = Named(new QLabel(PanelImgHist), "ImageHistogram");
    ImageHistogram->setAlignment(Qt::AlignCenter);
    ImageHistogram->setMinimumSize(1, 1);
    ImageHistogram->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ImgRow->addWidget(ImageHistogram);
    HistColumn->addWidget(PanelExif);
    HistColumn->addWidget(PanelImgHist, 1);
    LeftSplit->addWidget(PanelHistogram);
    PanelHistogram->hide();
    PanelImgHist->installEventFilter(new TResizeWatch(PanelImgHist, [this] { PanelImgHistResize(); }));

    PopHistogram = Named(new QMenu(this), "PopHistogram");
    NCloseHistogram = Named(PopHistogram->addAction(QStringLiteral("隐藏直方图")), "NCloseHistogram");
    PanelHistogram->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelHistogram, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopHistogram->popup(PanelHistogram->mapToGlobal(P)); });
    ImageViewHist = Named(new QToolButton(statusBar()), "ImageViewHist");
    ImageViewHist->setText(QStringLiteral("直方图"));
    ImageViewHist->setToolTip(QStringLiteral("显示/隐藏直方图"));
    ImageViewHist->setAutoRaise(true);
    statusBar()->addPermanentWidget(ImageViewHist);

    connect(gbProperty, &QGroupBox::toggled, this, [this] { MenuPropertyClick(); });
    for (QCheckBox *Box : {cbSXFileReadOnly, cbSXFileHide})
        connect(Box, &QCheckBox::clicked, this, [this] { cbSXFileReadOnlyClick(); });
    connect(tBtnCopyExif, &QPushButton::clicked, this, [this] { tBtnCopyExifClick(); });
    connect(tBtnDelExif, &QPushButton::clicked, this, [this] { tBtnDelExifClick(); });
    connect(NCloseHistogram, &QAction::triggered, this, [this] { NCloseHistogramClick(); });
    connect(ImageViewHist, &QToolButton::clicked, this, [this] { NCloseHistogramClick(); });
    // Without the view window: the write bits follow "只读"; hidden files are
    // named with a leading dot, so "隐藏" changes nothing here.
    SetFileAttributes = [](const QString &FileName, bool ReadOnly, bool) { SetFileReadOnly(FileName, ReadOnly); };
}

void TfmMain::MenuPropertyClick()
{
    PanelProperty->setVisible(PanelProperty->isHidden());
    MenuProperty->setChecked(!PanelProperty->isHidden());
    {
        const QSignalBlocker Quiet(gbProperty);
        gbProperty->setChecked(!PanelProperty->isHidden());
    }
    NotebookPropertyPageChanged();
}

void TfmMain::ClearPropertyPage()
{
    PanelExif->hide();
    lblExif->clear();
    GridExif->setRowCount(0);
    const QSignalBlocker QuietA(cbSXFileReadOnly), QuietB(cbSXFileHide);
    cbSXFileReadOnly->setChecked(false);
    cbSXFileHide->setChecked(false);
}

void TfmMain::NotebookPropertyPageChanged()
{
    if (PanelProperty->isHidden() && PanelHistogram->isHidden())
        return;
    const QString Name = FrameImageView1->FileName;
    const QFileInfo Info(Name);
    if (Name.isEmpty() || !Info.exists()) {
        ClearPropertyPage();
        return;
    }
    const QString Stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime Created = Info.birthTime().isValid() ? Info.birthTime() : Info.metadataChangeTime();
    QStringList Lines = {
        QStringLiteral("文件名=") + Info.fileName(),
        QStringLiteral("位置=") + GetCaptureDisplayPath(Info.absolutePath() + QLatin1Char('/')),
        QStringLiteral("类型=%1 文件").arg(Info.suffix().toUpper()),
        QStringLiteral("大小=%1 字节").arg(Info.size()),
        QStringLiteral("图像大小=") + Panel_3->text(),
        QStringLiteral("创建时间=") + Created.toLocalTime().toString(Stamp),
        QStringLiteral("修改时间=") + Info.lastModified().toLocalTime().toString(Stamp),
    };
    {
        const QSignalBlocker QuietA(cbSXFileReadOnly), QuietB(cbSXFileHide);
        // The owner's write bit, whoever runs the program.
        cbSXFileReadOnly->setChecked(!(Info.permissions() & QFileDevice::WriteOwner));
        cbSXFileHide->setChecked(Info.isHidden());
    }
    QStringList Metadata;
    QString Summary;
    try {
        GetPictureMetadata(Name, Metadata, Summary);
    } catch (...) {
        Metadata.clear();
        Summary.clear();
    }
    // The summary's lines become one line under the preview.
    lblExif->setText(Summary.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)
                         .join(QStringLiteral("  ")));
    PanelExif->setVisible(!lblExif->text().isEmpty());
    // The fact lines, then the metadata lines.
    Lines.append(Metadata);
    GridExif->setRowCount(int(Lines.size()));
    for (int Row = 0; Row < Lines.size(); ++Row) {
        const qsizetype Eq = Lines[Row].indexOf(QLatin1Char('='));
        GridExif->setItem(Row, 0, new QTableWidgetItem(Eq < 0 ? Lines[Row] : Lines[Row].left(Eq)));
        auto *Value = new QTableWidgetItem(Eq < 0 ? QString() : Lines[Row].mid(Eq + 1));
        Value->setToolTip(Value->text());
        GridExif->setItem(Row, 1, Value);
    }
}

void TfmMain::cbSXFileReadOnlyClick()
{
    if (SetFileAttributes)
        SetFileAttributes(FrameImageView1->FileName, cbSXFileReadOnly->isChecked(), cbSXFileHide->isChecked());
}

void TfmMain::tBtnCopyExifClick()
{
    QStringList Lines;
    for (int Row = 0; Row < GridExif->rowCount(); ++Row) {
        const QTableWidgetItem *Key = GridExif->item(Row, 0), *Value = GridExif->item(Row, 1);
        const QString K = Key ? Key->text() : QString(), V = Value ? Value->text() : QString();
        Lines << (K.isEmpty() && V.isEmpty() ? QString() : K + QLatin1Char('=') + V);
    }
    QGuiApplication::clipboard()->setText(Lines.join(QStringLiteral("\r\n")));
    ShowInfoBox(QStringLiteral("已成功复制EXIF信息到剪贴板！"));
}

void TfmMain::tBtnDelExifClick()
{
    const QString Name = FrameImageView1->FileName;
    if (Name.isEmpty())
        return;
    if (MyFileLB->SelectedNodes().empty() && GetFileTypeCode(WideToAnsiPath(Name)) != 3)
        return;
    if (DllShowPrompt(WideToAnsi(QStringLiteral("Ovix提示")), WideToAnsi(QStringLiteral("选择确定将清除EXIF信息，并无法恢复！")), 3, 1) != 1)
        return;
    // True only when the file was rewritten without its EXIF block.
    if (RemoveJpegExif(Name)) {
        NotebookPropertyPageChanged();
        ShowInfoBox(QStringLiteral("已成功清除当前图片的EXIF信息！"));
    } else if (GetFileTypeCode(WideToAnsiPath(Name)) == 3) {
        ShowInfoBox(QStringLiteral("清除EXIF信息失败：") + LastSaveFailure() +
                    QStringLiteral("\r\n\r\n图片未改变：") + Name);
    }
}

void TfmMain::UpdateHistogram()
{
    TZyImage *Still = FrameImageView1->Image1;
    if (!BrowseOptions.BrowHist || !Still || Still->isHidden() || !Still->Picture().Graphic()) {
        HideHistogram();
        return;
    }
    TBitmap Source, Chart;
    Source.Assign(Still->Picture().Bitmap());
    DrawHistogramBitmap(Source, Chart, MyFileLB->Color());
    if (Chart.Width() == 0) {
        HideHistogram();
        return;
    }
    HistogramPicture = Chart.ToQImage();
    PanelHistogram->show();
    PanelImgHistResize();
}

void TfmMain::HideHistogram()
{
    PanelHistogram->hide();
}

void TfmMain::NCloseHistogramClick()
{
    BrowseOptions.BrowHist = !BrowseOptions.BrowHist;
    UpdateHistogram();
    if (PanelProperty->isHidden() && !PanelHistogram->isHidden())
        NotebookPropertyPageChanged();
}

void TfmMain::PanelImgHistResize()
{
    if (HistogramPicture.isNull() || ImageHistogram->width() < 2 || ImageHistogram->height() < 2) {
        ImageHistogram->clear();
        return;
    }
    ImageHistogram->setPixmap(QPixmap::fromImage(HistogramPicture.scaled(
        ImageHistogram->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
