#include "dialogs/uLibForm.h"

#include "dialogs/uLibState.h"

#include <QPushButton>
#include <QShortcut>

TLibForm::TLibForm(const QString &Name, const QString &Caption) : TForm(LibOwnerWindow()), Body(new QWidget(this))
{
    setObjectName(Name);
    SetCaption(Caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCentralWidget(Body);
    auto *Esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(Esc, &QShortcut::activated, this, [this] { SetModalResult(mrCancel); });
}

TLibForm::~TLibForm() = default;

QPushButton *TLibForm::NewButton(const QString &Name, const QString &Caption, int Result)
{
    auto *Button = new QPushButton(Caption, Body);
    Button->setObjectName(Name);
    if (Result != mrNone)
        connect(Button, &QPushButton::clicked, this, [this, Result] { SetModalResult(Result); });
    return Button;
}

QString LibIniFile(const char *Name)
{
    return LibProgramFolder() + QString::fromLatin1(Name);
}
