#pragma once
// The calendar settings window "日历高级设置": the six text styles, language,
// lunar calendar, zodiac sign and background plate of calendars ("我的日历"),
// and the user's special days ("特殊日子"). Changes reach FrameProperty and
// the holiday tables only on OK. Main thread only.
#include "platform/forms/TForm.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"

#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TZyHoliday;

// One special day as the list shows it: type 0 calendar date, 1 lunar date;
// Date "m-d" (every year) or "yyyy-m-d" (once).
struct TSpecialDay {
    int Type = 0;
    QString Date;
    QString Memo;
    bool OneTime = false;
    bool operator==(const TSpecialDay &) const = default;
};
// The entries of the twelve month texts, in month order.
std::vector<TSpecialDay> ReadSpecialDays(const TZyHoliday &Holidays);
// The month texts rebuilt from Days; a day whose month is not 1 to 12 is dropped.
void WriteSpecialDays(TZyHoliday &Holidays, const std::vector<TSpecialDay> &Days);

class TfmFrmAdvance : public TForm {
    Q_OBJECT
public:
    explicit TfmFrmAdvance(QWidget *Parent = nullptr);

    QTabWidget *PageControl = nullptr;
    // "我的日历"
    QGroupBox *rgCalType = nullptr;
    QRadioButton *rbCalTypeCn = nullptr, *rbCalTypeEn = nullptr;
    QCheckBox *cbCalLunar = nullptr;
    QCheckBox *cbShengxiao = nullptr;
    QCheckBox *cbBgFrame = nullptr;
    QGroupBox *GroupBgFrame = nullptr;
    QPushButton *PanelBorderColor = nullptr;
    QSpinBox *SpinBorderWidth = nullptr;
    QPushButton *PanelFrmColor = nullptr;
    QCheckBox *cbFrmTrans = nullptr;
    QSpinBox *SpinFrmTrans = nullptr;
    QGroupBox *GroupFont = nullptr;
    QRadioButton *rbFontY = nullptr, *rbFontM = nullptr, *rbFontW = nullptr, *rbFontD = nullptr, *rbFontH = nullptr,
                 *rbShengxiao = nullptr;
    QButtonGroup *FontGroup = nullptr;
    QComboBox *cbFontName = nullptr;
    QComboBox *cbFontStyle = nullptr;
    QComboBox *cbFontSize = nullptr;
    QCheckBox *cbSmooth = nullptr;
    QPushButton *PanelFontColor = nullptr;
    QLabel *PanelFontPreview = nullptr;
    // "特殊日子"
    QPushButton *PanelSpecColor = nullptr;
    QTreeWidget *lvSpecDay = nullptr;
    QComboBox *cbSpecType = nullptr;
    QDateEdit *dtSpecDate = nullptr;
    QLineEdit *EditSpecMemo = nullptr;
    QRadioButton *rbSpecYear = nullptr, *rbSpecOne = nullptr;
    QPushButton *BtnAdd = nullptr, *BtnUpdate = nullptr, *BtnDel = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr;

    // The colour dialog; tests answer it.
    std::function<bool(TColor Start, TColor &Chosen)> ChooseColor;

    // Opening: the styles and settings from FrameProperty, the special days
    // from the holiday tables, the year style selected.
    void Open(bool ZodiacAllowed);
    // OK: everything back into FrameProperty and the holiday tables.
    void Store();

    // Handlers.
    void FontStyleSelect(int Index);
    void FontChange();
    void EnableStates();
    void PanelColorClick(QPushButton *Panel);
    void SpecDaySelect();
    void BtnAddClick();
    void BtnUpdateClick();
    void BtnDelClick();

    // What the window edits, for tests.
    TFont Fonts[6];
    int Smooth[6] = {};
    int EditedStyle() const { return FStyle; }
    std::vector<TSpecialDay> SpecialDays() const;

private:
    // The editor's entry, or false (with a message) for a bad description.
    bool EditorDay(TSpecialDay &Day);
    void SetItem(QTreeWidgetItem *Item, const TSpecialDay &Day);
    void ShowSample();

    int FStyle = 0;
    bool FReady = false;
};

// The window on FrameProperty and the holiday tables; true after OK.
bool ShowCalendarSettings(bool ZodiacAllowed);
