#pragma once
// The about box.
#include "dialogs/uLibForm.h"

class QLabel;

class TAboutBox : public TLibForm {
    Q_OBJECT
public:
    TAboutBox(const QString &TitleSuffix, const QString &Version);
    QLabel *ProductName;
    QLabel *lblVersion;
    QLabel *lblBuild;
    QPushButton *OKButton;
};

// "版本: V" and the first two parts of Version ("3.5.1.200" gives "3.5").
QString AboutVersionLine(const QString &Version);
void ShowAbout(int Reserved, const QString &TitleSuffix, const QString &Version);
