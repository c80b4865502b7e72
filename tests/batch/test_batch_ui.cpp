// The overwrite prompt and the output settings window, offscreen.
#include "batch/ui/uBatchAdvance.h"
#include "batch/ui/uExistPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>
#include "tests/common/OpenWindow.h"

namespace batch_test_batch_ui {

using Batch::TfmExistPrompt;

TEST(BatchExistPrompt, EveryButtonAnswersItsNumber)
{
    const char *const Names[] = {"btnOverWrite", "BtnOverWriteAll", "BtnSkip", "BtnSkipAll",
                                 "BtnBackup",    "BtnBackupAll",    "BtnCancel"};
    const char *const Captions[] = {"覆盖", "全部覆盖", "略过", "全部略过", "备份", "全部备份", "取消(&C)"};
    for (int i = 0; i < 7; ++i) {
        TfmExistPrompt Form;
        Form.Setup(QString(), QStringLiteral("/out/a.jpg"), true);
        auto *B = Form.findChild<QPushButton *>(QString::fromLatin1(Names[i]));
        ASSERT_TRUE(B);
        EXPECT_EQ(B->text(), QString::fromUtf8(Captions[i]));
        B->click();
        EXPECT_EQ(Form.Answer(), i);
    }
}

TEST(BatchExistPrompt, RunnerFormHasNoSourceLineAndEscapeCancels)
{
    TfmExistPrompt Form;
    EXPECT_EQ(Form.Caption(), QStringLiteral("Ovix彩图坊"));
    Form.Setup(QString(), QStringLiteral("/some/folder/a.jpg"), true);
    EXPECT_TRUE(Form.lblSrcFileCaption->isHidden());
    EXPECT_EQ(Form.height(), TfmExistPrompt::DesignHeight - 65);
    EXPECT_EQ(Form.lblTarget->text(), QStringLiteral("/some/folder/a.jpg"));
    EXPECT_EQ(Form.Label1->text(), QStringLiteral("提示：选择“覆盖”将丢失原有图片，并不可恢复"));
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Esc);
    EXPECT_EQ(Form.Answer(), 6);

    TfmExistPrompt WithSource;
    WithSource.Setup(QStringLiteral("/src/") + QString(300, QLatin1Char('x')) + QStringLiteral(".jpg"),
                     QStringLiteral("/out/a.jpg"), false);
    EXPECT_FALSE(WithSource.lblSrcFileCaption->isHidden());
    EXPECT_EQ(WithSource.height(), TfmExistPrompt::DesignHeight);
    EXPECT_TRUE(WithSource.lblSource->text().contains(QChar(0x2026)));  // shortened
    for (QPushButton *B : {WithSource.BtnOverWriteAll, WithSource.BtnSkip, WithSource.BtnSkipAll, WithSource.BtnBackupAll})
        EXPECT_FALSE(B->isEnabled());
    for (QPushButton *B : {WithSource.btnOverWrite, WithSource.BtnBackup, WithSource.BtnCancel})
        EXPECT_TRUE(B->isEnabled());
}

TEST(BatchExistPrompt, ModalPromptReturnsTheAnswer)
{
    QTimer::singleShot(0, [] {
        if (auto *F = OpenWindow<TfmExistPrompt>())
            F->BtnSkipAll->click();
    });
    EXPECT_EQ(ShowBatchExistPrompt(QString(), QStringLiteral("/out/a.jpg"), true), 3);
    QTimer::singleShot(0, [] {
        if (auto *F = OpenWindow<TfmExistPrompt>())
            F->close();
    });
    EXPECT_EQ(ShowBatchExistPrompt(QString(), QStringLiteral("/out/a.jpg"), true), 6);
}

TEST(BatchAdvance, QualityNamesAndRecord)
{
    TfmBatchAdvance Form;
    EXPECT_EQ(Form.Caption(), QStringLiteral("批量处理 - 高级设置"));
    TBatchInfo Info;
    Info.SaveQuality = 3;
    Info.CompressFunc = 1;
    Info.OverSaveType = 1;
    Info.SaveToJpeg = true;
    Info.SaveExif = false;
    Form.SetInfo(Info);
    EXPECT_EQ(Form.lblSaveQuality->text(), QStringLiteral("好"));
    Form.SlideSaveQuality->setValue(5);
    EXPECT_EQ(Form.lblSaveQuality->text(), QStringLiteral("最佳"));
    Form.rbOverSave0->setChecked(true);
    TBatchInfo Back;
    Form.GetInfo(Back);
    EXPECT_EQ(Back.SaveQuality, 5);
    EXPECT_EQ(Back.CompressFunc, 1);
    EXPECT_EQ(Back.OverSaveType, 0);
    EXPECT_TRUE(Back.SaveToJpeg);
    EXPECT_FALSE(Back.SaveExif);
}

TEST(BatchAdvance, CancelKeepsTheRecordAndOkTakesTheControls)
{
    TBatchInfo Info;
    Info.SaveQuality = 2;
    QTimer::singleShot(0, [] {
        if (auto *F = OpenWindow<TfmBatchAdvance>()) {
            F->SlideSaveQuality->setValue(0);
            F->cbSaveToJpeg->setChecked(true);
            F->btnCancel->click();
        }
    });
    EXPECT_FALSE(ShowBatchAdvanceDialog(Info));
    EXPECT_EQ(Info.SaveQuality, 2);
    EXPECT_FALSE(Info.SaveToJpeg);
    QTimer::singleShot(0, [] {
        if (auto *F = OpenWindow<TfmBatchAdvance>()) {
            F->SlideSaveQuality->setValue(0);
            F->btnOK->click();
        }
    });
    EXPECT_TRUE(ShowBatchAdvanceDialog(Info));
    EXPECT_EQ(Info.SaveQuality, 0);
}

} // namespace batch_test_batch_ui
