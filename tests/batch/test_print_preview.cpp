// The print preview control, the page grid and the photo printing window,
// printing into PDF files through the file printer.
#include "batch/ui/Preview.h"
#include "batch/ui/uPrintPreview.h"
#include "batch/uPrintLayout.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/print/Printer.h"
#include "print_support.h"

#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The file printer for one test; the installed printers again afterwards.
struct TFilePrinter {
    explicit TFilePrinter(const QString &File, int Ppi = 72, double MarginMm = 5)
    {
        Printer().SetFileOutput(File, Ppi, MarginMm);
    }
    ~TFilePrinter() { Printer().SetFileOutput(QString()); }
};

} // namespace

TEST(PrintPreview, RecordsPagesAndClampsTheCurrentPage)
{
    TPrintPreview Preview;
    int Changes = 0;
    Preview.OnChange = [&] { ++Changes; };
    Preview.SetCurrentPage(3);
    EXPECT_EQ(Preview.CurrentPage(), 0);
    EXPECT_EQ(Changes, 0);

    // A document with no drawing still has its one blank page.
    Preview.BeginDoc();
    EXPECT_TRUE(Preview.Recording());
    Preview.EndDoc();
    EXPECT_EQ(Preview.PageCount(), 1);
    EXPECT_EQ(Preview.CurrentPage(), 1);
    EXPECT_FALSE(Preview.Paper()->isHidden());

    Preview.BeginDoc();
    for (int I = 0; I < 2; ++I) {
        Preview.PageCanvas()->fillRect(QRect(0, 0, 10, 10), Qt::red);
        Preview.NewPage();
    }
    Preview.EndDoc();
    ASSERT_EQ(Preview.PageCount(), 3);
    Changes = 0;
    Preview.SetCurrentPage(0);
    EXPECT_EQ(Preview.CurrentPage(), 1);
    EXPECT_EQ(Changes, 0);  // already page 1
    Preview.SetCurrentPage(99);
    EXPECT_EQ(Preview.CurrentPage(), 3);
    EXPECT_EQ(Changes, 1);

    Preview.ClearPages();
    EXPECT_EQ(Preview.PageCount(), 0);
    EXPECT_EQ(Preview.CurrentPage(), 0);
    EXPECT_TRUE(Preview.Paper()->isHidden());
}

TEST(PrintPreview, OrientationMarginsAndUnits)
{
    TPrintPreview Preview;
    EXPECT_EQ(Preview.PaperPixels(), QSize(794, 1123));  // A4 at 96 pixels per inch
    Preview.BeginDoc();
    Preview.SetOrientation(poLandscape);
    EXPECT_EQ(Preview.Orientation(), poPortrait);
    EXPECT_EQ(Preview.PaperWidth(), 2100);
    Preview.EndDoc();
    Preview.SetOrientation(poLandscape);
    EXPECT_EQ(Preview.PaperWidth(), 2970);
    EXPECT_EQ(Preview.PaperHeight(), 2100);

    Preview.SetMarginLeft(50);
    EXPECT_EQ(Preview.MarginLeft(), 60);
    Preview.SetMarginTop(61);
    EXPECT_EQ(Preview.MarginTop(), 61);

    // Through whole pixels at 96 per inch: 2970 -> 1123 -> 29713, 60 -> 23 -> 609.
    Preview.SetUnits(mmHiMetric);
    EXPECT_EQ(Preview.PaperWidth(), 29713);
    EXPECT_EQ(Preview.MinMargin(), 609);
    EXPECT_EQ(ConvertUnits(1440, 96, mmTWIPS, mmPixel), 96);
    EXPECT_EQ(ConvertUnits(96, 96, mmPixel, mmLoMetric), 254);
}

TEST(PrintPreview, LargeSheetsAreDrawnInStrips)
{
    const QRect Small(1, 1, 1000, 2000), Large(1, 1, 1000, 2001);
    EXPECT_EQ(PaperStrips(Small.size(), Small).size(), 1u);
    const std::vector<TPaperStrip> Strips = PaperStrips(Large.size(), Large);
    ASSERT_EQ(Strips.size(), 2u);
    EXPECT_EQ(Strips[0].SourceRect, QRect(0, 0, 500, 2001));
    EXPECT_EQ(Strips[0].DestRect.left(), Large.left());
    EXPECT_EQ(Strips[1].SourceRect.left(), 500);
    EXPECT_EQ(Strips[1].SourceRect.right(), 999);
    EXPECT_EQ(Strips[1].DestRect.right(), Large.right());
    EXPECT_EQ(Strips[1].DestRect.left(), Strips[0].DestRect.right() + 1);
}

TEST(PrintPreview, PrintableFrameOfThePrinter)
{
    TPaperPreview Paper;
    Paper.resize(214, 301);
    auto Check = [&Paper] {
        const QRect Frame = Paper.PrintableFrame();
        ASSERT_TRUE(Frame.isValid());
        // 5 mm of 210 mm on a sheet 210 pixels wide.
        EXPECT_EQ(Frame.left(), 1 + 5);
        EXPECT_EQ(Frame.right(), 214 - 3 - 1 - 5 - 1);
    };
    // Without an installed printer the PDF printer stands in, 5 mm inside the sheet.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        SCOPED_TRACE("the PDF printer");
        Check();
    }
    QTemporaryDir Dir;
    TFilePrinter File(Dir.filePath(QStringLiteral("p.pdf")));
    SCOPED_TRACE("the file printer");
    Check();
}

TEST(PrintLayout, GridOfCells)
{
    // A4 portrait, margins 0.5 cm, gap 0.2 cm.
    const int M = CmToLength(0.5), Gap = CmToLength(0.2);
    const struct {
        int Size;
        bool Landscape;
        double W, H;
        TPrintGridResult Result;
        int Cw, Ch, Columns, Rows, Left, Top;
    } Cases[] = {
        {7, false, 6, 4, pgOk, 1524, 1016, 1, 2, 288, 459},
        {0, false, 0, 0, pgOk, 2000, 2870, 1, 1, 50, 50},
        {1, false, 0, 0, pgOk, 2000, 1425, 1, 2, 50, 50},
        {1, true, 0, 0, pgOk, 990, 2870, 2, 1, 50, 50},
        {2, false, 0, 0, pgOk, 990, 1425, 2, 2, 50, 50},
        {21, false, 48, 24, pgTooLarge, 0, 0, 0, 0, 0, 0},
        {22, false, 0.0, 4, pgBadParameters, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &C : Cases) {
        TPrintGrid Grid;
        EXPECT_EQ(ComputePrintGrid(2100, 2970, M, M, M, M, Gap, C.Size, C.Landscape, C.W, C.H, Grid), C.Result)
            << C.Size;
        if (C.Result != pgOk)
            continue;
        EXPECT_EQ(Grid.CellWidth, C.Cw) << C.Size;
        EXPECT_EQ(Grid.CellHeight, C.Ch) << C.Size;
        EXPECT_EQ(Grid.Columns, C.Columns) << C.Size;
        EXPECT_EQ(Grid.Rows, C.Rows) << C.Size;
        EXPECT_EQ(Grid.Left, C.Left) << C.Size;
        EXPECT_EQ(Grid.Top, C.Top) << C.Size;
    }
    // Margins that leave no usable width.
    TPrintGrid Grid;
    EXPECT_EQ(ComputePrintGrid(2100, 2970, 1050, M, 1050, M, Gap, 0, false, 0, 0, Grid), pgBadParameters);
    // The gap is rounded: 0.29 cm is 29, not 28.
    EXPECT_EQ(CmToLength(0.29), 29);

    EXPECT_EQ(PrintPageCount(5, 4), 2);
    EXPECT_EQ(PrintPageCount(8, 4), 2);
    EXPECT_EQ(PrintPageCount(0, 4), 1);

    double W = 0, H = 0;
    for (int I = 3; I < FixedPrintSizes; ++I)
        EXPECT_TRUE(ParsePrintSizeText(PrintSizeNames()[I], W, H)) << I;
    ParsePrintSizeText(PrintSizeNames()[6], W, H);
    EXPECT_DOUBLE_EQ(W, 5.8);
    EXPECT_DOUBLE_EQ(H, 3.8);
}

TEST(PrintLayout, FitInsideCentresThePicture)
{
    TBitmap Page;
    Page.SetPixelFormat(pf24bit);
    Page.SetSize(200, 100);
    std::memset(Page.ScanLine(0), 255, size_t(Page.ScanLineSize()) * 100);
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 40);
    std::memset(Picture.ScanLine(0), 0, size_t(Picture.ScanLineSize()) * 40);
    PlacePrintPicture(Page, QRect(0, 0, 200, 100), Picture, pfFitInside);
    // A 100 x 100 box centred at x 50.
    EXPECT_EQ(Page.ScanLine(50)[3 * 49], 255);
    EXPECT_EQ(Page.ScanLine(50)[3 * 50], 0);
    EXPECT_EQ(Page.ScanLine(50)[3 * 149], 0);
    EXPECT_EQ(Page.ScanLine(50)[3 * 152], 255);
}

// Fit width and fit height: a picture that is too long the other way loses
// equal strips at both ends; a shorter one is stretched into the cell narrowed
// equally at both ends.
TEST(PrintLayout, FitWidthAndFitHeight)
{
    // Stripes of 16, 8 and 16 pixels across the long side: red, green, blue.
    auto Striped = [](TBitmap &B, int W, int H, bool Rows) {
        B.SetPixelFormat(pf24bit);
        B.SetSize(W, H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                const int At = Rows ? Y : X;
                uint8_t *P = B.ScanLine(Y) + X * 3;
                P[0] = At >= 24 ? 255 : 0;
                P[1] = At >= 16 && At < 24 ? 255 : 0;
                P[2] = At < 16 ? 255 : 0;
            }
    };
    auto Colour = [](TBitmap &Page, int X, int Y) {
        const uint8_t *P = Page.ScanLine(Y) + X * 3;
        return QColor(P[2], P[1], P[0]);
    };
    const QColor White(255, 255, 255), Green(0, 255, 0);
    struct Case {
        TPrintFit Fit;
        QSize Picture;
        bool Rows;
        QSize Cell;
        QList<QPair<QPoint, QColor>> Expected;
    } Cases[] = {
        // 40 x 40 in a 100 x 20 cell by width: 100 high, 16 rows cut at each end: only the green stripe.
        {pfFitWidth, {40, 40}, true, {100, 20}, {{{50, 1}, Green}, {{50, 18}, Green}, {{2, 10}, Green}}},
        // 40 x 20 in a 100 x 100 cell by width: 50 high, 25 free above and below.
        {pfFitWidth, {40, 20}, false, {100, 100}, {{{50, 23}, White}, {{50, 27}, Green}, {{50, 72}, Green},
                                                   {{50, 77}, White}}},
        // The same turned for fit height.
        {pfFitHeight, {40, 40}, false, {20, 100}, {{{1, 50}, Green}, {{18, 50}, Green}, {{10, 2}, Green}}},
        {pfFitHeight, {20, 40}, true, {100, 100}, {{{23, 50}, White}, {{27, 50}, Green}, {{72, 50}, Green},
                                                   {{77, 50}, White}}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(int(C.Fit));
        TBitmap Page;
        Page.SetPixelFormat(pf24bit);
        Page.SetSize(C.Cell.width(), C.Cell.height());
        std::memset(Page.ScanLine(0), 255, size_t(Page.ScanLineSize()) * size_t(Page.Height()));
        TBitmap Picture;
        Striped(Picture, C.Picture.width(), C.Picture.height(), C.Rows);
        PlacePrintPicture(Page, QRect(QPoint(0, 0), C.Cell), Picture, C.Fit);
        for (const auto &[At, Expected] : C.Expected) {
            const QColor Got = Colour(Page, At.x(), At.y());
            EXPECT_LE(std::abs(Got.red() - Expected.red()) + std::abs(Got.green() - Expected.green()) +
                          std::abs(Got.blue() - Expected.blue()),
                      60)
                << At.x() << "," << At.y() << " " << qPrintable(Got.name());
        }
    }
}

class PrintWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pdf = Dir.filePath(QStringLiteral("out.pdf"));
        Ini = Dir.filePath(QStringLiteral("Ovix.ini"));
        File = std::make_unique<TFilePrinter>(Pdf);
        Form = std::make_unique<TfmPrintPreview>();
        Form->resize(1000, 700);
        Form->ReadSettings(Ini);
    }
    void TearDown() override
    {
        Form.reset();
        File.reset();
    }
    // Pictures 1 to Count, grey, with picture Red in red.
    void AddPictures(int Count, int Red)
    {
        for (int I = 1; I <= Count; ++I) {
            const QString Name = Dir.filePath(QStringLiteral("p%1.png").arg(I));
            if (I == Red)
                MakeSolidPicture(Name, 60, 40, 0, 0, 255);
            else
                MakeSolidPicture(Name, 60, 40, 128, 128, 128);
            ASSERT_TRUE(Form->AddPicture(Name));
        }
    }

    QTemporaryDir Dir;
    QString Pdf, Ini;
    std::unique_ptr<TFilePrinter> File;
    std::unique_ptr<TfmPrintPreview> Form;
};

// 添加 opens the picture open dialog and adds what is chosen there.
TEST_F(PrintWindow, AddOpensThePictureOpenDialog)
{
    MakeSolidPicture(Dir.filePath(QStringLiteral("a.png")), 60, 40, 0, 0, 255);
    MakeSolidPicture(Dir.filePath(QStringLiteral("b.png")), 60, 40, 0, 255, 0);
    Form->OpenFolder = Dir.path();
    TSeenOpenDialog Seen;
    AnswerPictureOpenDialog(Seen, Dir.path(), {QStringLiteral("a.png"), QStringLiteral("b.png")});
    Form->BtnAdd->click();
    ASSERT_TRUE(Seen.Shown);
    EXPECT_EQ(Seen.Title, QStringLiteral("选择图片文件"));
    EXPECT_TRUE(Seen.Multi);
    EXPECT_EQ(Seen.FirstFilter, QStringLiteral("所有图片 (*.*)"));
    EXPECT_EQ(Form->PictureFiles(), (QStringList{Dir.filePath(QStringLiteral("a.png")), Dir.filePath(QStringLiteral("b.png"))}));
    // Cancelled: nothing changes.
    AnswerPictureOpenDialog(Seen, Dir.path(), {});
    Form->BtnAdd->click();
    EXPECT_EQ(Form->PictureFiles().size(), 2);
}

TEST_F(PrintWindow, BuildsWhenActivatedAndPrintsTheCurrentPageInTheSameCell)
{
    AddPictures(5, 5);
    EXPECT_FALSE(Form->AddPicture(Dir.filePath(QStringLiteral("p1.png"))));
    Form->cbPrintSize->setCurrentIndex(2);  // four per page
    EXPECT_EQ(Form->PrintPreview1->PageCount(), 0);  // waits for the activation
    Form->FormActivate();
    ASSERT_TRUE(Form->PreviewCurrent);
    ASSERT_EQ(Form->PrintPreview1->PageCount(), 2);
    EXPECT_EQ(Form->StatusPanel[0]->text(), QStringLiteral("第 1/2 页"));

    // The red picture opens page 2 in its top-left cell.
    QImage Shown(Form->PrintPreview1->PaperPixels(), QImage::Format_RGB32);
    Shown.fill(Qt::white);
    {
        QPainter P(&Shown);
        P.drawPicture(0, 0, *Form->PrintPreview1->Page(2));
    }
    const QRectF InPreview = RedBox(Shown);
    ASSERT_FALSE(InPreview.isEmpty());
    EXPECT_LT(InPreview.right(), 0.5);
    EXPECT_LT(InPreview.bottom(), 0.5);

    Form->PrintPreview1->SetCurrentPage(2);
    Form->rbPrintCurrPage->setChecked(true);
    TBoxRecorder Boxes;
    Form->tBtnPrintClick();
    EXPECT_TRUE(Boxes.Texts.isEmpty()) << qPrintable(Boxes.Texts.join('|'));
    EXPECT_EQ(Form->StatusPanel[3]->text(), QStringLiteral("打印完成"));
    ASSERT_EQ(PdfPageCount(Pdf), 1);
    const QRectF Printed = RedBox(RenderPdfPage(Pdf, 1, Dir.filePath(QStringLiteral("p.png"))));
    ASSERT_FALSE(Printed.isEmpty());
    // The printout lies on the sheet where the preview shows it.
    EXPECT_NEAR(Printed.left(), InPreview.left(), 0.02);
    EXPECT_NEAR(Printed.right(), InPreview.right(), 0.02);
    EXPECT_NEAR(Printed.top(), InPreview.top(), 0.02);
    EXPECT_NEAR(Printed.bottom(), InPreview.bottom(), 0.02);
}

// A stated print size is printed at that size, not scaled into the printable
// page: a 4:3 picture fitted into 6 x 4 inches measures 135.5 x 101.6 mm.
TEST_F(PrintWindow, AStatedPrintSizeIsPrintedAtThatSize)
{
    const QString Name = Dir.filePath(QStringLiteral("red.png"));
    MakeSolidPicture(Name, 80, 60, 0, 0, 255);
    ASSERT_TRUE(Form->AddPicture(Name));
    Form->cbPrintSize->setCurrentIndex(PrintSizeNames().indexOf(QStringLiteral("6寸_4R(6*4 寸)")));
    Form->FormActivate();
    ASSERT_TRUE(Form->PreviewCurrent);
    TBoxRecorder Boxes;
    Form->tBtnPrintClick();
    EXPECT_TRUE(Boxes.Texts.isEmpty()) << qPrintable(Boxes.Texts.join('|'));
    const QImage Sheet = RenderPdfPage(Pdf, 1, Dir.filePath(QStringLiteral("p.png")), 100);
    const QRectF Printed = RedBox(Sheet);
    ASSERT_FALSE(Printed.isEmpty());
    // A4 in either orientation.
    const QSizeF Page = Sheet.width() > Sheet.height() ? QSizeF(297, 210) : QSizeF(210, 297);
    const QSizeF Mm(Printed.width() * Page.width(), Printed.height() * Page.height());
    EXPECT_NEAR(std::max(Mm.width(), Mm.height()), 135.5, 0.8) << Mm.width() << " x " << Mm.height();
    EXPECT_NEAR(std::min(Mm.width(), Mm.height()), 101.6, 0.8) << Mm.width() << " x " << Mm.height();
}

TEST_F(PrintWindow, PageRangeAndErrors)
{
    AddPictures(5, 0);
    Form->cbPrintSize->setCurrentIndex(2);
    Form->FormActivate();
    TBoxRecorder Boxes;
    Form->rbPrintFromTo->setChecked(true);
    Form->EditPageFrom->setText(QStringLiteral("3"));
    Form->EditPageTo->setText(QStringLiteral("5"));
    Form->tBtnPrintClick();
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("请输入正确的页码范围！")});
    EXPECT_FALSE(QFile::exists(Pdf));

    // Reversed and past the end: pages 1 to 2.
    Form->EditPageFrom->setText(QStringLiteral("9"));
    Form->EditPageTo->setText(QStringLiteral("1"));
    Form->tBtnPrintClick();
    EXPECT_EQ(PdfPageCount(Pdf), 2);

    // Layout errors show on the panel and leave the preview not current.
    Form->cbPrintSize->setCurrentIndex(21);
    EXPECT_FALSE(Form->PreviewCurrent);
    EXPECT_EQ(Form->PanelErrSizePrompt->text(), QStringLiteral("打印尺寸太大，请选择合适的打印尺寸！"));
    // A custom size of no width.
    Form->CustomSizes[0] = {0.0, 4.0};
    Form->cbPrintSize->setCurrentIndex(FixedPrintSizes);
    EXPECT_FALSE(Form->PreviewCurrent);
    EXPECT_EQ(Form->PanelErrSizePrompt->text(), QStringLiteral("请设置正确的打印参数！"));
}

TEST_F(PrintWindow, EmptyListPrintsNothingAndSays)
{
    Form->FormActivate();
    EXPECT_EQ(Form->PrintPreview1->PageCount(), 1);
    TBoxRecorder Boxes;
    Form->tBtnPrintClick();
    EXPECT_EQ(Boxes.Texts, QStringList{QStringLiteral("打印预览时出现错误，请检查打印机是否正常！")});
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(PrintWindow, SettingsRoundTripAndSameMargins)
{
    Form->cbSameSpaceSize->setChecked(true);
    Form->SpinSpaceTop->setValue(1.5);
    EXPECT_DOUBLE_EQ(Form->SpinSpaceRight->value(), 1.5);
    Form->cbPrintSize->setCurrentIndex(FixedPrintSizes + 1);
    EXPECT_TRUE(Form->SpinPrintWidth->isEnabled());
    Form->SpinPrintWidth->setValue(7);
    // The page edits take digits and backspace only.
    Form->EditPageTo->setText(QStringLiteral("1"));
    Form->EditPageTo->setEnabled(true);
    for (const char *Typed : {".", "7", "a"}) {
        QKeyEvent Key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(Typed));
        QApplication::sendEvent(Form->EditPageTo, &Key);
    }
    EXPECT_EQ(Form->EditPageTo->text(), QStringLiteral("17"));
    Form->EditPageFrom->setText(QStringLiteral("x"));
    Form->rbLandscape->click();
    Form->WriteSettings(Ini);

    TfmPrintPreview Again;
    Again.ReadSettings(Ini);
    EXPECT_EQ(Again.cbPrintSize->currentIndex(), FixedPrintSizes + 1);
    EXPECT_DOUBLE_EQ(Again.SpinPrintWidth->value(), 7);
    EXPECT_DOUBLE_EQ(Again.SpinSpaceBottom->value(), 1.5);
    EXPECT_TRUE(Again.rbLandscape->isChecked());
    EXPECT_EQ(Again.EditPageFrom->text(), QStringLiteral("1"));
    EXPECT_TRUE(Again.rbPrintAll->isChecked());
}

TEST_F(PrintWindow, MarginsKeepThePrintableOffsetWhole)
{
    // 300 ppi and a 7.25 mm unprintable strip (kept in whole points by the page layout): 0.75 cm, which one
    // decimal would turn into 0.8.
    Form.reset();
    File.reset();
    File = std::make_unique<TFilePrinter>(Pdf, 300, 7.25);
    Form = std::make_unique<TfmPrintPreview>();
    Form->ReadSettings(Ini);
    for (QDoubleSpinBox *E : {Form->SpinSpaceTop, Form->SpinSpaceBottom, Form->SpinSpaceLeft, Form->SpinSpaceRight})
        EXPECT_DOUBLE_EQ(E->value(), 0.75) << qPrintable(E->objectName());
    Form->FormActivate();
    EXPECT_EQ(Form->PrintPreview1->MarginLeft(), 75);
    Form->SpinSpaceLeft->setValue(1.0);
    Form->Button1Click();
    EXPECT_DOUBLE_EQ(Form->SpinSpaceLeft->value(), 0.75);
    EXPECT_EQ(Form->PrintPreview1->MarginLeft(), 75);
}

// Without an installed printer the window still opens, on the PDF printer:
// printing asks for a PDF file and writes the pages there; an existing file of
// that name is replaced only by a finished job.
TEST(PrintDialog, NoPrinterPrintsIntoAPdfFile)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Picture = Dir.filePath(QStringLiteral("red.png"));
    MakeSolidPicture(Picture, 60, 40, 0, 0, 255);
    const QString Pdf = Dir.filePath(QStringLiteral("out.pdf"));
    {
        QFile Old(Pdf);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old");
    }
    // The window keeps its settings in the program's folder.
    const TWindowFolder SavedFolders = FolderData;
    QDir().mkpath(Dir.filePath(QStringLiteral("prog")));
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.filePath(QStringLiteral("prog/"))));
    TBoxRecorder Boxes;
    QString Proposed, Status, PrinterName;
    bool Shown = false;
    TForm::SetModalHook([&](TForm &Form) {
        auto *Preview = qobject_cast<TfmPrintPreview *>(&Form);
        if (!Preview)
            return int(mrCancel);
        Shown = true;
        Preview->FormActivate();
        PrinterName = Preview->StatusPanel[1]->text();
        // Cancelled: nothing written.
        Preview->ChoosePdfFile = [&](const QString &Offered) {
            Proposed = Offered;
            return QString();
        };
        Preview->tBtnPrintClick();
        EXPECT_EQ(QFile(Pdf).size(), 3);
        // Named without its extension: ".pdf" is added.
        Preview->ChoosePdfFile = [&](const QString &) { return Dir.filePath(QStringLiteral("out")); };
        Preview->tBtnPrintClick();
        Status = Preview->StatusPanel[3]->text();
        return int(mrCancel);
    });
    ShowPrintPreviewDialog({Picture});
    TForm::SetModalHook({});
    FolderData = SavedFolders;
    EXPECT_TRUE(Shown);
    EXPECT_TRUE(Boxes.Texts.isEmpty()) << qPrintable(Boxes.Texts.join('|'));
    EXPECT_EQ(PrinterName, QStringLiteral("PDF"));
    EXPECT_EQ(Proposed, Dir.filePath(QStringLiteral("red.pdf")));
    EXPECT_EQ(Status, QStringLiteral("打印完成：out.pdf"));
    ASSERT_EQ(PdfPageCount(Pdf), 1);
    const QRectF Printed = RedBox(RenderPdfPage(Pdf, 1, Dir.filePath(QStringLiteral("p.png"))));
    EXPECT_FALSE(Printed.isEmpty()) << "the picture is on the page";
    // Nothing but the PDF is left beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("out.pdf"), QStringLiteral("p.png"), QStringLiteral("red.png")}));
    EXPECT_EQ(fmPrintPreview, nullptr);
}
