#pragma once
// What the viewer window uses of parts built elsewhere, each with the
// smallest honest stand-in until its owner supplies the real one.
#include <QString>
#include <QWidget>
#include <functional>

// The movie frame of the main window's preview (Flash movies). No movie
// player exists on this system: the stand-in frame stays empty and plays
// nothing; SetFlashFrameFactory installs the main window's frame.
class TViewFlashFrame : public QWidget {
public:
    using QWidget::QWidget;
    virtual void PlayMovie(const QString &FileName) = 0;
    virtual void Stop() = 0;
    // The frame menu's fit-window, zoom-in and zoom-out items.
    virtual void FitWindow() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    // The frame menu's exit item.
    std::function<void()> OnExit;
};
using TViewFlashFrameFactory = std::function<TViewFlashFrame *(QWidget *Parent)>;
void SetFlashFrameFactory(TViewFlashFrameFactory Factory);
TViewFlashFrame *CreateFlashFrame(QWidget *Parent);
