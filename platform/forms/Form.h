#pragma once
// TForm: the base of every window of the suite, built in code over a Qt
// dialog window. It keeps what the forms rely on: a caption, a modal show with
// a result, and a close query.
//
// Main thread only.
#include <QDialog>
#include <QString>
#include <functional>

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TForm : public QDialog {
public:
    explicit TForm(QWidget *Owner = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &Value) { setWindowTitle(Value); }

    // Shows the form modally and returns its ModalResult (mrCancel when the
    // window was closed otherwise).
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone closes a modal form (after OnCloseQuery).
    void SetModalResult(int Value);

    // Asked before the form closes; clearing CanClose keeps it open.
    std::function<void(bool &CanClose)> OnCloseQuery;

protected:
    void done(int Result) override;

private:
    int FModalResult = mrNone;
};
