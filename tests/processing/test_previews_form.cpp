// The processing-previews dialog: pages by page set, size and place, the
// live preview, reset, and what OK hands back through DoPreviews.
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "processing/views/PixKitView.h"
#include "processing/views/PxPreviewsForm.h"
#include "test_pixkitproc_support.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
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
    const QStringList all = {"Contrast", "HSV", "HSL", "RGB", "Equalization", "Rotate"};
    ASSERT_EQ(form.PageCaptions(), all);
    for (const QString &page : all)
        form.PageFields(page)[0]->setValue(page == "Rotate" ? 90 : 30);
    form.btnOKClick();
    EXPECT_EQ(request.Caption, all.join(','));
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
