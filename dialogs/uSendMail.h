#pragma once
// The mail options: send the picture as it is, or as a JPEG of a chosen
// quality and size.
#include <QList>
#include <QSize>
#include "dialogs/uLibForm.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class TfmSendMail : public TLibForm {
    Q_OBJECT
public:
    TfmSendMail();
    QRadioButton *rbOriImg, *rbJpeg;
    QWidget *PanelJpeg;
    QSlider *TrackBarJpegQuality;
    QLabel *lblQuality;
    QRadioButton *rbFitScreen, *rbScale, *rbKeepSize;
    QLineEdit *EditJpegScale;
    QPushButton *BtnOK, *BtnCancel;

    void FormCreate();
    void rbOriImgClick();
    void TrackBarJpegQualityChange();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The variables after OK with the form's choices; ScreenWidth and ScreenHeight
// bound what "适应当前屏幕大小" fits the picture into (keeping its aspect).
void ApplySendMailChoice(const TfmSendMail &Form, int ScreenWidth, int ScreenHeight, bool &SendOriginal,
                         int &Quality, int &Width, int &Height, int &Counter);
// True on OK (the variables then changed), false with them untouched.
bool ShowSendMailDialog(bool &SendOriginal, int &Quality, int &Width, int &Height, int &Counter);
// The same for several pictures: the one choice applied to each size.
bool ShowSendMailDialogForSizes(bool &SendOriginal, int &Quality, QList<QSize> &Sizes, int &Counter);
