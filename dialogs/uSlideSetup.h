#pragma once
// The library's slideshow and screen-saver settings: [Slide] of the host's
// "Ovix.ini" (the animation subsystem's record and readers, in the library's
// own copy), [ScreenSaver] of "OvixScr.ini" in the Windows folder, the
// settings dialog, and the picture test of the screen saver's folder search.
#include "animation/uSlideConfig.h"
#include "dialogs/uLibForm.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

struct TScreenSaverConfig {
    TSlideConfig Slide;
    QString Title = QStringLiteral("Ovix 屏幕保护程序");
    QString Author;
    QString AuthorEmail;
    QString ViewFolder;  // with a trailing '/'; empty when none is chosen
    bool ViewDirect = false;
    bool ViewSlide = true;
};

extern TScreenSaverConfig ScreenSaverConfig;

// The screen-saver settings file ("OvixScr.ini" in the Windows folder).
QString ScreenSaverIniName();
// Fills ScreenSaverConfig; false on any error.
bool LoadScreenSaverSettings();
// The 71 picture extensions of the screen saver, any case.
bool HasPictureExtension(const QString &FileName);

class TfmSlideSetup : public TLibForm {
    Q_OBJECT
public:
    TfmSlideSetup();

    QSpinBox *udInterval = nullptr;  // with its edit Edit1
    QComboBox *cbShowSubFolder = nullptr, *cbShowType = nullptr, *cbbViewBigImg = nullptr;
    QGroupBox *rgOrder = nullptr;
    QRadioButton *rbOrder[3] = {};
    QCheckBox *cbViewBigImg = nullptr, *cbContinueView = nullptr;
    QListWidget *clbSlideEffect = nullptr;
    QPushButton *BtnSelAll = nullptr, *BtnNotSel = nullptr, *BtnInvertSel = nullptr, *BtnOK = nullptr,
                *BtnCancel = nullptr;

    void FormShow();
    void cbViewBigImgClick();
    void BtnSelAllClick(QPushButton *Sender);
    void BtnOKClick();
};

// The body of MyShowSlideSetup: [Slide] read, shown, written after OK and cancel alike.
void ShowSlideSetupDialog();
