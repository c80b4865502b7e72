#pragma once
// Answers modal windows in place of a user: each step runs on the next window
// that becomes the active modal one (a dialog, then its message box, then the
// dialog again, ...). Works for the dialogs of a loaded module as well, since
// they live in the same application.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class TModalDriver {
public:
    using TStep = std::function<void(QWidget *Window)>;
    explicit TModalDriver(QList<TStep> Steps) : FSteps(std::move(Steps))
    {
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget *Modal = QApplication::activeModalWidget();
            if (!Modal || Modal == FLast || !Modal->isVisible() || FSteps.isEmpty())
                return;
            FLast = Modal;
            const TStep Step = FSteps.takeFirst();
            // Run after this timer's slot returns, so the timer keeps firing in
            // the nested loop a step may open.
            QPointer<QWidget> Target(Modal);
            QMetaObject::invokeMethod(
                qApp, [Step, Target] { if (Target) Step(Target); }, Qt::QueuedConnection);
        });
        FTimer.start();
    }
    bool Done() const { return FSteps.isEmpty(); }

private:
    QList<TStep> FSteps;
    QPointer<QWidget> FLast;
    QTimer FTimer;
};

// Clicks the named button of the window.
inline TModalDriver::TStep Click(const char *Name)
{
    return [Name](QWidget *W) {
        if (auto *B = W->findChild<QAbstractButton *>(QString::fromLatin1(Name)))
            B->click();
        else
            W->close();
    };
}

// Records a message box's text and closes it.
inline TModalDriver::TStep Message(QString *Text)
{
    return [Text](QWidget *W) {
        if (auto *Box = qobject_cast<QMessageBox *>(W)) {
            *Text = Box->text();
            Box->accept();
        } else {
            *Text = QStringLiteral("<no message box: %1>").arg(W->objectName());
            W->close();
        }
    };
}

// Runs Do on the window, then clicks the named button.
inline TModalDriver::TStep Then(std::function<void(QWidget *)> Do, const char *Name)
{
    return [Do, Name](QWidget *W) {
        Do(W);
        Click(Name)(W);
    };
}

template <typename T>
T *Find(QWidget *W, const char *Name)
{
    return W->findChild<T *>(QString::fromLatin1(Name));
}
