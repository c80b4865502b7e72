#include "core/ui/ExtDlgsZy.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"
#include "core/uZyImageLoad.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

void TSilentPaintPanel::SetCaption(const QString &Value)
{
    Caption = Value;
    update();
}

void TSilentPaintPanel::paintEvent(QPaintEvent *Event)
{
    try {
        QFrame::paintEvent(Event);
        QPainter P(this);
        P.drawText(contentsRect(), Qt::AlignCenter, Caption);
    } catch (...) {
        QPainter P(this);
        P.drawText(contentsRect(), Qt::AlignCenter, QStringLiteral("Invalid image"));
    }
}

QSize PreviewClientSize(QSize Picture, int Frame, QSize Screen)
{
    return QSize(std::min(Picture.width() + Frame + 10, Screen.width() * 3 / 4),
                 std::min(Picture.height() + Frame + 10, Screen.height() * 3 / 4));
}

TOpenZyPictureDialog::TOpenZyPictureDialog(QWidget *Parent) : QFileDialog(Parent)
{
    setObjectName(QStringLiteral("OpenZyPictureDialog"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    PicturePanel = new QFrame(this);
    PicturePanel->setObjectName(QStringLiteral("PicturePanel"));
    PicturePanel->setFixedWidth(200);
    PicturePanel->setMinimumHeight(169);
    auto *Layout = new QVBoxLayout(PicturePanel);
    Layout->setContentsMargins(6, 6, 6, 6);
    auto *Top = new QHBoxLayout;
    PictureLabel = new QLabel(QStringLiteral("Picture:"), PicturePanel);
    PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
    PreviewButton = new QToolButton(PicturePanel);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton->setToolTip(QStringLiteral("Preview"));
    PreviewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PreviewButton->setAutoRaise(true);
    PreviewButton->setEnabled(false);
    Top->addWidget(PictureLabel, 1);
    Top->addWidget(PreviewButton);
    Layout->addLayout(Top);
    PaintPanel = new TSilentPaintPanel(PicturePanel);
    PaintPanel->setObjectName(QStringLiteral("PaintPanel"));
    PaintPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *PaintLayout = new QVBoxLayout(PaintPanel);
    PaintLayout->setContentsMargins(2, 2, 2, 2);
    PaintBox = new TZyImage(PaintPanel);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->SetProportional(true);
    PaintBox->SetStretch(true);
    PaintBox->SetCenter(true);
    PaintBox->SetIncrementalDisplay(true);
    PaintLayout->addWidget(PaintBox);
    Layout->addWidget(PaintPanel, 1);
    // The dialog's own layout is a grid: the panel takes a column on the right.
    if (auto *Grid = qobject_cast<QGridLayout *>(layout()))
        Grid->addWidget(PicturePanel, 0, Grid->columnCount(), Grid->rowCount(), 1);

    PaintBox->OnDblClick = [this](TZyImage *) { PreviewClick(); };
    connect(PreviewButton, &QToolButton::clicked, this, [this] { PreviewClick(); });
    connect(this, &QFileDialog::currentChanged, this, [this](const QString &Path) { DoSelectionChange(Path); });
    SetFilter(TPicture::GraphicFilter());
    DoShow();
}

void TOpenZyPictureDialog::SetFilter(const QString &Filter)
{
    FFilter = Filter;
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Filters;
    for (int i = 0; i + 1 < Parts.size(); i += 2) {
        QStringList Masks = Parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &M : Masks)
            M = M.trimmed();
        Filters << Parts[i] + QStringLiteral(" (") + Masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    setNameFilters(Filters);
}

void TOpenZyPictureDialog::SetAllowMultiSelect(bool Value)
{
    setFileMode(Value ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

void TOpenZyPictureDialog::ClearPreview()
{
    PictureLabel->setText(QStringLiteral("Picture:"));
    PreviewButton->setEnabled(false);
    PaintBox->Clear();
    PaintPanel->SetCaption(QStringLiteral("(None)"));
}

void TOpenZyPictureDialog::DoShow()
{
    FLastFile.clear();
    ClearPreview();
}

QStringList OpenPictureFiles(QWidget *Parent, const QString &Title, const QString &StartFolder)
{
    TOpenZyPictureDialog Dialog(Parent);
    Dialog.setWindowTitle(Title);
    Dialog.SetFilter(OpenPictureFilter);
    Dialog.SetAllowMultiSelect(true);
    // Without a folder of its own it starts where it was last left, at first
    // in the user's pictures folder.
    static QString LastFolder;
    QString Folder = StartFolder;
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Folder = LastFolder;
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) {
        Folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!QFileInfo(Folder).isDir())
            Folder = QDir::homePath();
    }
    Dialog.setDirectory(Folder);
    if (!Dialog.Execute())
        return {};
    const QStringList Files = Dialog.Files();
    LastFolder = QFileInfo(Files.first()).absolutePath();
    return Files;
}

bool TOpenZyPictureDialog::Execute()
{
    DoShow();
    return exec() == QDialog::Accepted && !selectedFiles().isEmpty();
}

void TOpenZyPictureDialog::done(int Result)
{
    QToolTip::hideText();
    QFileDialog::done(Result);
}

void TOpenZyPictureDialog::DoSelectionChange(const QString &FileName)
{
    if (FileName == FLastFile)
        return;
    FLastFile = FileName;
    try {
        const QFileInfo Info(FileName);
        if (!Info.isFile() || !Info.isReadable())
            throw 0;
        int Width = 0, Height = 0;
        if (Info.suffix().toLower() == QLatin1String("gif")) {
            PaintBox->Picture().LoadFromFile(FileName);
            Width = PaintBox->Picture().Width();
            Height = PaintBox->Picture().Height();
        } else {
            auto Bitmap = std::make_unique<TBitmap>();
            int Frame = 0, Count = 0;
            if (!LoadThumbnailPicture(*Bitmap, FileName, PaintBox->width(), PaintBox->height(), Frame, Count, Width,
                                      Height))
                throw 0;
            PaintBox->Picture().SetGraphic(std::move(Bitmap));
        }
        const TGraphic *G = PaintBox->Picture().Graphic();
        if (!G || G->Empty())
            throw 0;
        PaintBox->SetStretch(G->Width() > PaintBox->width() || G->Height() > PaintBox->height());
        PictureLabel->setText(QStringLiteral(" (%1x%2)").arg(Width).arg(Height));
        PreviewButton->setEnabled(true);
        PaintPanel->SetCaption(QString());
    } catch (...) {
        ClearPreview();
    }
}

QDialog *TOpenZyPictureDialog::CreatePreviewWindow()
{
    const TGraphic *G = PaintBox->Picture().Graphic();
    if (!G || G->Empty())
        return nullptr;
    auto *Window = new QDialog(this, Qt::Tool);
    Window->setObjectName(QStringLiteral("PreviewWindow"));
    Window->setWindowTitle(QStringLiteral("Preview"));
    Window->setSizeGripEnabled(true);
    auto *Layout = new QVBoxLayout(Window);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto *Panel = new QFrame(Window);
    Panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel->setLineWidth(1);
    Panel->setAutoFillBackground(true);
    Panel->setBackgroundRole(QPalette::Window);
    auto *PanelLayout = new QVBoxLayout(Panel);
    PanelLayout->setContentsMargins(5, 5, 5, 5);
    auto *Image = new TZyImage(Panel);
    Image->SetStretch(true);
    Image->SetProportional(true);
    Image->SetCenter(true);
    Image->Picture().Assign(G);
    PanelLayout->addWidget(Image);
    Layout->addWidget(Panel);
    const QSize Screen = screen() ? screen()->availableGeometry().size() : QSize(1024, 768);
    // The frame: border 5 and the line on each side.
    const int Frame = 2 * (5 + Panel->lineWidth());
    Window->resize(PreviewClientSize(QSize(G->Width(), G->Height()), Frame, Screen));
    const QSize S = Window->size();
    Window->move((Screen.width() - S.width()) / 2, (Screen.height() - S.height()) / 2);
    return Window;
}

void TOpenZyPictureDialog::PreviewClick()
{
    std::unique_ptr<QDialog> Window(CreatePreviewWindow());
    if (Window)
        Window->exec();
}
