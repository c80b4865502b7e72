#include "platform/forms/TForm.h"

#include <QCloseEvent>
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

void TForm::closeEvent(QCloseEvent *Event)
{
    if (CloseQuery())
        Event->accept();
    else
        Event->ignore();
}
