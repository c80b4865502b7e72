#pragma once
// Picture to text: a character sketch, one character per pixel column and
// pair of rows, chosen by darkness.
#include "dialogs/uLibForm.h"

class QPlainTextEdit;
class TBitmap;

// The sketch of a bitmap of any size (reduced into 128 x 160 first when
// larger), without blank lines at its start and end.
QString BitmapToSketch(TBitmap &Bitmap);
// The lines of a bitmap as it is (each ending in CR LF).
QString ConvertBitmapToText(TBitmap &Bitmap);

class TfmBmpToTxt : public TLibForm {
    Q_OBJECT
public:
    TfmBmpToTxt();
    QPlainTextEdit *Memo1;
    QPushButton *BtnSave, *BtnCopy, *BtnHelp, *BtnCancel;
    void BtnSaveClick();
    // Saves the memo to FileName (".txt" appended when it has no extension).
    bool SaveToFile(const QString &FileName);
    void BtnCopyClick();
    void BtnHelpClick();
};

void ShowBmpToTxtDialog(TBitmap &Bitmap);
