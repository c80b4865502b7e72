#pragma once
// The first-use question about mouse habits ("Ovix.ini" [Common]).
#include "dialogs/uLibForm.h"

class QRadioButton;

class TfmPromptWheelAct : public TLibForm {
    Q_OBJECT
public:
    TfmPromptWheelAct();
    QRadioButton *rbWheelPage, *rbWheelZoom;
    QRadioButton *rbClickZoom, *rbClickNone;
    QRadioButton *rbDblExit, *rbDblFull, *rbDblNone;
    QPushButton *BtnOK;
};

// Reads the three habits, asks, stores and returns the choices.
void ShowPromptWheelActDialog(int &WheelAct, int &DblAct, int &ClickAct);
