#include "platform/forms/TForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QObject>
#include <QVariant>

void SetTag(QObject *Control, int Tag)
{
    if (Control)
        Control->setProperty("Tag", Tag);
}

int GetTag(const QObject *Control)
{
    return Control ? Control->property("Tag").toInt() : 0;
}

TForm::TForm(QWidget *Parent) : QMainWindow(Parent) {}

TForm::~TForm() = default;

bool TForm::CloseQuery()
{
    bool CanClose = true;
    FormCloseQuery(CanClose);
    return CanClose;
}

void TForm::FormCloseQuery(bool &CanClose)
{
    if (OnCloseQuery)
        OnCloseQuery(this, CanClose);
}

int TForm::ShowModal()
{
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop Loop;
    FModalLoop = &Loop;
    Loop.exec(QEventLoop::DialogExec);
    FModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    return FModalResult == mrNone ? int(mrCancel) : FModalResult;
}

void TForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value == mrNone)
        return;
    if (!CloseQuery()) {
        FModalResult = mrNone;
        return;
    }
    hide();
    if (FModalLoop)
        FModalLoop->quit();
}

void TForm::closeEvent(QCloseEvent *Event)
{
    if (!CloseQuery()) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (FModalLoop) {
        if (FModalResult == mrNone)
            FModalResult = mrCancel;
        FModalLoop->quit();
    }
}
