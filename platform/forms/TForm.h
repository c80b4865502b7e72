#pragma once
// The form base of every window: a top-level window with a caption, a Tag, a menu bar
// and a status bar (QMainWindow's), and a close query that may refuse the close.
//
// Controls keep their Tag as the dynamic property "Tag" (SetTag / GetTag below), so one
// handler can serve several controls and tell them apart.
#include <QMainWindow>
#include <QString>
#include <functional>

class QAbstractButton;
class QEventLoop;
class QKeyEvent;
class QObject;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

void SetTag(QObject *Control, int Tag);
// The control's Tag; 0 when it has none or Control is null.
int GetTag(const QObject *Control);

// Marks a button as its form's cancel button: Esc clicks it while it is shown
// and enabled. (The default button, QPushButton::setDefault, answers Enter.)
void SetCancelButton(QAbstractButton *Button, bool Cancel = true);

class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget *Parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &Value) { setWindowTitle(Value); }
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    // Shows the form modally and returns its ModalResult (mrCancel when the
    // window was closed otherwise).
    int ShowModal();
    // Tests answer modal forms without a message loop: while a hook is set,
    // ShowModal shows the form, calls the hook and returns the result the
    // form's own buttons set, else the hook's. An empty hook removes it.
    using TModalHook = std::function<int(TForm &Form)>;
    static void SetModalHook(TModalHook Hook);
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone closes a modal form (after the close query).
    void SetModalResult(int Value);

    // Asked before the window closes (title-bar button, close()); CanClose starts true.
    std::function<void(TForm *Sender, bool &CanClose)> OnCloseQuery;
    // Runs the close query without closing; true when the close may go ahead.
    bool CloseQuery();

protected:
    // Default: OnCloseQuery when set.
    virtual void FormCloseQuery(bool &CanClose);
    void closeEvent(QCloseEvent *Event) override;
    // Enter presses the focused push button, else the shown default button; Esc
    // presses the shown cancel button, else closes a modal form (mrCancel).
    void keyPressEvent(QKeyEvent *Event) override;

private:
    int FTag = 0;
    int FModalResult = mrNone;
    QEventLoop *FModalLoop = nullptr;
};
