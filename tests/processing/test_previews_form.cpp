// The processing-previews dialog: pages by page set, size and place, the
// live preview, reset, and what OK hands back through DoPreviews.
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "processing/views/PixKitView.h"
#include "processing/views/PxPreviewsForm.h"
#include "processing/imageproc/lenswave.h"
#include "test_pixkitproc_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// Answers the dialog from inside its modal loop, once it runs.
void AnswerWith(TPixKitProc &Proc, std::function<void(TPxPreviewsForm &)> Answer)
{
    Proc.OnPreview = [Answer](TPixKitProc *, TForm *Form) {
        auto *form = static_cast<TPxPreviewsForm *>(Form);
        QTimer::singleShot(0, form, [form, Answer] { Answer(*form); });
    };
}

} // namespace

TEST(PreviewsForm, HslPageOnlyCentredAtDesignSize)
{
    TPixKitView view;
    FillRandom24(view.IOBitmap(), 30, 20, 4);
    TPxBitmap original;
    original.Assign(view.IOBitmap());
    TPixKitProc &proc = view.Proc();
    QStringList pages;
    QSize size;
    QPoint centre;
    AnswerWith(proc, [&](TPxPreviewsForm &Form) {
        pages = Form.PageCaptions();
        size = Form.size();
        centre = Form.geometry().center();
        Form.PageFields(QStringLiteral("HSL"))[2]->setValue(20);
        Form.btnOKClick();
    });
    ASSERT_TRUE(proc.DoPreviews(8, true, -1, -1, -1, -1));
    EXPECT_EQ(pages, QStringList{QStringLiteral("HSL")});
    const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 96.0;
    EXPECT_EQ(size, QSize(int(scale * 536), int(scale * 421)));
    EXPECT_LE((centre - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 3);

    PxAdjustHSL(original, 0, 0, 20, 0, 0, 30, 20);
    EXPECT_EQ(Rows(view.IOBitmap()), Rows(original));
    EXPECT_EQ(proc.UndoCaptions().Strings(proc.UndoCount() - 1), "HSL");
    EXPECT_EQ(proc.AppliedSteps.Count(), 1);
}

TEST(PreviewsForm, CancelChangesNothing)
{
    TPixKitView view;
    FillRandom24(view.IOBitmap(), 10, 10, 4);
    TPxBitmap original;
    original.Assign(view.IOBitmap());
    TPixKitProc &proc = view.Proc();
    AnswerWith(proc, [](TPxPreviewsForm &Form) {
        Form.PageFields(QStringLiteral("RGB"))[0]->setValue(50);
        Form.btnCancelClick();
    });
    EXPECT_FALSE(proc.DoPreviews(1, false, 300, 200, 5, 6));
    EXPECT_TRUE(PxBitmapsEqual(view.IOBitmap(), original));
    EXPECT_EQ(view.PaintLockCount(), 0);
}

TEST(PreviewsForm, EveryPageAppliesInOrder)
{
    TPixKitProc proc;
    proc.SetBackground(clWhite);
    TPxPreviewsRequest request;
    request.Proc = &proc;
    request.Pages = 1;
    request.Width = 400;
    request.Height = 300;
    request.Left = 10;
    request.Top = 20;
    FillRandom24(request.Input, 24, 16, 9);
    TPxPreviewsForm form(request);
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    EXPECT_EQ(form.size(), QSize(400, 300));
    const QStringList all = {"Contrast",     "HSV",      "HSL",    "RGB",
                             "User filter",  "Equalization", "Bump map", "Lens", "Wave", "Morph filters", "Rotate",
                             "Gamma Correction", "Sharpen"};
    ASSERT_EQ(form.PageCaptions(), all);
    for (const QString &page : all)
        form.PageFields(page)[0]->setValue(page == "Rotate" ? 90 : page == "Gamma Correction" ? 1.5 : 3);
    form.btnOKClick();
    QStringList steps = all;
    steps[4] = "Filter 3/00/00/00/01/00/00/00/00/0";
    EXPECT_EQ(request.Caption, steps.join(','));
    EXPECT_EQ(form.ModalResult(), mrOk);
    // The quarter turn came last: the result is 16 x 24.
    EXPECT_EQ(request.Result.Width(), 16);
    EXPECT_EQ(request.Result.Height(), 24);
}

TEST(PreviewsForm, PreviewLockAndReset)
{
    TPixKitProc proc;
    TPxPreviewsRequest request;
    request.Proc = &proc;
    request.Pages = (1 << 2) | (1 << 4);
    FillSolid24(request.Input, 8, 8, TPxRGB{100, 100, 100});
    TPxPreviewsForm form(request);
    ASSERT_EQ(form.PageCaptions(), (QStringList{"HSV", "RGB"}));
    form.PageFields("RGB")[0]->setValue(10);
    EXPECT_EQ(form.PreviewBitmap().GetPixelRGB(0, 0), (TPxRGB{100, 100, 110}));
    form.chkLockPreview->setChecked(true);
    form.PageFields("RGB")[0]->setValue(40);
    EXPECT_EQ(form.PreviewBitmap().GetPixelRGB(0, 0), (TPxRGB{100, 100, 110}));
    form.chkLockPreview->setChecked(false);
    EXPECT_EQ(form.PreviewBitmap().GetPixelRGB(0, 0), (TPxRGB{100, 100, 140}));
    form.PageFields("HSV")[2]->setValue(-5);
    form.btnResetClick(); // hard reset: every page
    EXPECT_EQ(form.PageFields("RGB")[0]->value(), 0);
    EXPECT_EQ(form.PageFields("HSV")[2]->value(), 0);
    EXPECT_EQ(form.PreviewBitmap().GetPixelRGB(0, 0), (TPxRGB{100, 100, 100}));
    form.btnOKClick();
    EXPECT_TRUE(request.Caption.isEmpty());
}

// Pages open with the component's stored values, write them back on OK, and
// a hard reset returns them to their defaults.
TEST(PreviewsForm, PageValuesAreKept)
{
    TPixKitProc proc;
    TPxPreviewsRequest request;
    request.Proc = &proc;
    request.Pages = (1 << 13) | (1 << 14) | (1 << 7);
    FillSolid24(request.Input, 40, 20, TPxRGB{100, 100, 100});
    {
        TPxPreviewsForm form(request);
        EXPECT_EQ(form.PageFields("Bump map")[0]->value(), 20); // starts at the picture's centre
        EXPECT_EQ(form.PageFields("Gamma Correction")[0]->value(), 1.0);
        form.PageFields("Gamma Correction")[0]->setValue(2.0);
        form.PageFields("Sharpen")[1]->setValue(6);
        form.btnOKClick();
        EXPECT_EQ(request.Caption, "Gamma Correction,Sharpen");
        EXPECT_EQ(request.Result.GetPixelRGB(3, 3), (TPxRGB{160, 160, 160})); // Round(sqrt(100/255) x 255)
    }
    EXPECT_EQ(proc.DialogParams().GammaValue, 2.0);
    EXPECT_EQ(proc.DialogParams().SharpenNeighbourhood, 6);
    EXPECT_EQ(proc.DialogParams().BumpX, 20);
    TPxPreviewsForm again(request);
    EXPECT_EQ(again.PageFields("Gamma Correction")[0]->value(), 2.0);
    EXPECT_EQ(again.PageFields("Sharpen")[1]->value(), 6);
    again.btnResetClick();
    EXPECT_EQ(proc.DialogParams().GammaValue, 1.0);
    EXPECT_EQ(again.PageFields("Gamma Correction")[0]->value(), 1.0);
}

TEST(PreviewsForm, UserFilterPresetsAndFiles)
{
    TPixKitProc proc;
    TPxPreviewsRequest request;
    request.Proc = &proc;
    request.Pages = 1 << 5;
    FillRandom24(request.Input, 12, 10, 3);
    TPxPreviewsForm form(request);
    ASSERT_EQ(form.PageCaptions(), QStringList{"User filter"});
    ASSERT_EQ(form.cbFilters->count(), 9);
    form.cbFilters->activated(8);
    EXPECT_EQ(form.UserFilter(), PxGetFilter(8));
    TPxBitmap expected;
    expected.Assign(request.Input);
    TPxProgressRec none;
    PxApplyFilter24(expected, PxGetFilter(8), 0, 0, 12, 10, none);
    EXPECT_TRUE(PxBitmapsEqual(form.PreviewBitmap(), expected));

    QTemporaryDir dir;
    const QString name = dir.filePath("low.flt");
    ASSERT_TRUE(form.SaveFilterFile(name, true));
    form.cbFilters->activated(0);
    EXPECT_FALSE(form.LoadFilterFile(dir.filePath("missing.flt"), true));
    EXPECT_EQ(form.UserFilter(), PxGetFilter(0));
    ASSERT_TRUE(form.LoadFilterFile(name, true));
    EXPECT_EQ(form.UserFilter(), PxGetFilter(8));
    form.btnOKClick();
    EXPECT_EQ(request.Caption, QString::fromStdString("Filter " + PxFilterToText(PxGetFilter(8))));
    EXPECT_EQ(proc.DialogParams().UserFilter, PxGetFilter(8));
}

TEST(PreviewsForm, LensWaveAndMorphPages)
{
    TPixKitProc proc;
    proc.DialogParams().WaveAmplitude = 6;
    TPxPreviewsRequest request;
    request.Proc = &proc;
    request.Pages = (1 << 8) | (1 << 9) | (1 << 10);
    FillRandom24(request.Input, 40, 30, 11);
    TPxPreviewsForm form(request);
    ASSERT_EQ(form.PageCaptions(), (QStringList{"Lens", "Wave", "Morph filters"}));
    // The lens opens centred on the picture; the wave with the kept values,
    // which differ from the defaults and so take part in the preview.
    EXPECT_EQ(form.PageFields("Lens")[0]->value(), 20);
    EXPECT_EQ(form.PageFields("Lens")[3]->value(), 15);
    form.ParamsChange();
    TPxBitmap want;
    want.Assign(request.Input);
    PxWave(want, 6, 10);
    EXPECT_TRUE(PxBitmapsEqual(form.PreviewBitmap(), want));
    form.PageFields("Morph filters")[0]->setValue(1);
    form.PageFields("Morph filters")[1]->setValue(2);
    form.PageFields("Lens")[4]->setValue(-2);
    want.Assign(request.Input);
    PxLens(want, 20, 15, 20, 15, -2);
    PxWave(want, 6, 10);
    PxMorphFilter(want, 2, 1, nullptr, {}, 0, 0, 40, 30);
    EXPECT_TRUE(PxBitmapsEqual(form.PreviewBitmap(), want));
    form.btnOKClick();
    EXPECT_EQ(request.Caption, "Lens,Wave,Morph filters");
    EXPECT_EQ(proc.DialogParams().MorphFilter, 1);
    EXPECT_EQ(proc.DialogParams().MorphWindow, 2);
    EXPECT_EQ(proc.DialogParams().LensRefraction, -2);
    EXPECT_EQ(proc.DialogParams().WaveAmplitude, 6);
}
