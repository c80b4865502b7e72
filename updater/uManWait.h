#pragma once
// The wait window that OvixMan shows for another program: a small animated
// note at the bottom left that the caller changes, hides and closes by texts
// sent to its window class.
#include "platform/forms/TForm.h"
#include <QByteArray>
#include <QImage>
#include <QList>
#include <functional>

class QLabel;
#include <QTimer>
class TLocalMessageServer;

class TfmMan : public TForm {
    Q_OBJECT
public:
    // Receives on ClassName (trimmed, at most 63 characters) and shows Text.
    TfmMan(const QString &ClassName, const QString &Text);
    ~TfmMan() override;

    QLabel *Label1 = nullptr;
    QLabel *Image1 = nullptr;
    QTimer *Timer1 = nullptr;
    // Ticks since the last restart.
    int Ticks() const { return GetTag(Timer1); }
    // Receiving on the class worked.
    bool Listening() const;
    QString ClassName() const { return FClassName; }
    int Frame() const { return FFrame; }
    bool Animating() const;

    // A text from the caller: 0 for an empty one; "#" hides, "$" closes,
    // anything else becomes the label and the window shows again.
    int WMCopyData(const QByteArray &Data);
    void Timer1Timer();
    void Restart();
    void HideWindow();
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void PlaceWindow();
    void NextFrame();

    QString FClassName;
    TLocalMessageServer *FServer = nullptr;
    QTimer *FAnimation = nullptr;
    QList<QImage> FFrames;
    int FFrame = 0;
};
