#include "platform/forms/Form.h"

TForm::TForm(QWidget *Owner)
    : QDialog(Owner)
{
}

int TForm::ShowModal()
{
    FModalResult = mrNone;
    exec();
    return FModalResult == mrNone ? int(mrCancel) : FModalResult;
}

void TForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value != mrNone)
        done(Value);
}

void TForm::done(int Result)
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(canClose);
    if (!canClose) {
        FModalResult = mrNone;
        return;
    }
    if (FModalResult == mrNone)
        FModalResult = Result == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    QDialog::done(Result);
}
