// The calendar settings window: special days stored and read back, the
// refused descriptions, Cancel, the style editor.
#include "core/uZyDateTimeLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/ui/uFrmAdvance.h"
#include "frame_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace frametest;

namespace {

class CalendarSettings : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CloseFrameHolidays();
        QDir().mkpath(Root + "Calendar");
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        CloseFrameHolidays();
        SetMessageBoxHook({});
        FrameTest::TearDown();
    }
    void Enter(TfmFrmAdvance &F, int Type, const QDate &Date, bool OneTime, const QString &Memo)
    {
        F.cbSpecType->setCurrentIndex(Type);
        F.dtSpecDate->setDate(Date);
        (OneTime ? F.rbSpecOne : F.rbSpecYear)->setChecked(true);
        F.EditSpecMemo->setText(Memo);
    }
    QStringList Boxes;
};

} // namespace

TEST_F(CalendarSettings, SpecialDaysAreStoredByMonthAndReadBack)
{
    {
        TfmFrmAdvance F;
        F.Open(true);
        EXPECT_EQ(F.lvSpecDay->topLevelItemCount(), 0);
        Enter(F, 1, QDate(2030, 8, 15), false, "  中秋  ");
        F.BtnAddClick();
        Enter(F, 0, QDate(2008, 10, 1), true, "国庆");
        F.BtnAddClick();
        // A memo GBK cannot hold comes back as typed.
        Enter(F, 0, QDate(2030, 3, 1), false, "생일 🎂");
        F.BtnAddClick();
        F.Store();
        const TZyHoliday &H = FrameHolidays();
        EXPECT_EQ(AnsiToWide(H.SpecialDays[7]), "|8-15,1:中秋|");
        EXPECT_EQ(AnsiToWide(H.SpecialDays[9]), "|2008-10-1,0:国庆|");
        EXPECT_EQ(H.SpecialDays[0], "");
    }
    CloseFrameHolidays();  // written to Calendar/cal.cnfg, as the frame window does on closing
    TfmFrmAdvance Again;
    Again.Open(true);
    const std::vector<TSpecialDay> Expected{
        {0, "3-1", "생일 🎂", false}, {1, "8-15", "中秋", false}, {0, "2008-10-1", "国庆", true}};
    EXPECT_EQ(Again.SpecialDays(), Expected);
    // As the calendar draws it.
    QString Drawn;
    FrameHolidays().GetSolarSpecialDay(2031, 3, 1, Drawn);
    EXPECT_EQ(Drawn, "생일 🎂");
    FrameHolidays().GetLunarSpecialDay(2031, 8, 15, Drawn);
    EXPECT_EQ(Drawn, "中秋");
    // The first item is selected and shown in the editor.
    EXPECT_EQ(Again.cbSpecType->currentIndex(), 0);
    EXPECT_TRUE(Again.rbSpecYear->isChecked());
    EXPECT_EQ(Again.dtSpecDate->date(), QDate(QDate::currentDate().year(), 3, 1));
    EXPECT_EQ(Again.EditSpecMemo->text(), "생일 🎂");
}

TEST_F(CalendarSettings, BadDescriptionsAreRefused)
{
    TfmFrmAdvance F;
    F.Open(true);
    for (const char *Memo : {"   ", "a|b", "a\nb", "a\rb"}) {
        Enter(F, 0, QDate(2024, 3, 3), false, QString::fromUtf8(Memo));
        F.BtnAddClick();
    }
    EXPECT_EQ(F.lvSpecDay->topLevelItemCount(), 0);
    ASSERT_EQ(Boxes.size(), 4);
    EXPECT_EQ(Boxes[0], "请输入简短的描述！");
}

TEST_F(CalendarSettings, CancelKeepsEverything)
{
    FrameHolidays().SpecialDays.SetStrings(2, "|3-8,0:old|");
    FrameProperty.LunarCalendar = true;
    {
        TfmFrmAdvance F;
        F.Open(true);
        Enter(F, 0, QDate(2024, 5, 5), false, "new");
        F.BtnAddClick();
        F.lvSpecDay->setCurrentItem(F.lvSpecDay->topLevelItem(0));
        F.BtnDelClick();
        F.cbCalLunar->setChecked(false);
        // closed without OK
    }
    EXPECT_EQ(FrameHolidays().SpecialDays[2], "|3-8,0:old|");
    EXPECT_EQ(FrameHolidays().SpecialDays[4], "");
    EXPECT_TRUE(FrameProperty.LunarCalendar);
}

TEST_F(CalendarSettings, UpdateAndDeleteKeepASelection)
{
    TfmFrmAdvance F;
    F.Open(true);
    for (const char *Memo : {"a", "b", "c"}) {
        Enter(F, 0, QDate(2024, 1, 2), false, Memo);
        F.BtnAddClick();
    }
    F.lvSpecDay->setCurrentItem(F.lvSpecDay->topLevelItem(1));
    Enter(F, 1, QDate(2024, 12, 31), true, "B");
    F.BtnUpdateClick();
    EXPECT_EQ(F.SpecialDays()[1], (TSpecialDay{1, "2024-12-31", "B", true}));
    F.BtnDelClick();
    EXPECT_EQ(F.lvSpecDay->currentItem(), F.lvSpecDay->topLevelItem(0));
    F.BtnDelClick();  // the first goes; the one left is the last and stays unselected
    EXPECT_EQ(F.SpecialDays().size(), 1u);
    EXPECT_EQ(F.lvSpecDay->currentItem(), nullptr);
}

TEST_F(CalendarSettings, StyleEditsReachTheSettingsOnOk)
{
    FrameProperty.FontSmooth[0] = 3;
    FrameProperty.Fonts[0].SetSize(20);
    TfmFrmAdvance F;
    F.Open(false);
    EXPECT_FALSE(F.cbShengxiao->isEnabled());
    EXPECT_TRUE(F.cbSmooth->isChecked());
    EXPECT_EQ(F.cbFontSize->currentText(), "20");
    F.cbFontSize->setEditText("abc");
    EXPECT_EQ(F.Fonts[0].Size(), 16);
    F.cbFontStyle->setCurrentIndex(3);
    F.cbSmooth->setChecked(false);
    EXPECT_EQ(FrameProperty.Fonts[0].Size(), 20) << "nothing changes before OK";

    // Holidays: name, style and size are not the user's; weekday sizes follow the grid.
    F.rbFontH->click();
    EXPECT_FALSE(F.cbFontName->isEnabled());
    EXPECT_FALSE(F.cbFontSize->isEnabled());
    EXPECT_EQ(F.PanelFontPreview->text(), "假期");
    F.rbFontW->click();
    EXPECT_TRUE(F.cbFontName->isEnabled());
    EXPECT_FALSE(F.cbFontSize->isEnabled());

    F.ChooseColor = [](TColor, TColor &C) { C = clRed; return true; };
    F.PanelColorClick(F.PanelFontColor);
    F.rbCalTypeEn->setChecked(true);
    F.Store();
    EXPECT_EQ(FrameProperty.Fonts[0].Size(), 16);
    EXPECT_TRUE(FrameProperty.Fonts[0].Style.Contains(fsBold));
    EXPECT_TRUE(FrameProperty.Fonts[0].Style.Contains(fsItalic));
    EXPECT_EQ(FrameProperty.FontSmooth[0], 0);
    EXPECT_EQ(FrameProperty.Fonts[2].Color, clRed);
    EXPECT_EQ(FrameProperty.CalendarLanguage, 1);
}
