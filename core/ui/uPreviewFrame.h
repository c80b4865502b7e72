#pragma once
// The preview frame the save dialog shows the selected file in. The main
// window's preview frame class takes this place when the program registers it
// (SetPreviewFrameFactory); until then a plain frame previews still pictures
// through the program's loader.
#include <QWidget>
#include <functional>

class TPreviewFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows a picture file fitted into the frame; false when it cannot.
    virtual bool ShowFile(const QString &FileName) = 0;
    virtual void Clear() = 0;
    // The previewed picture's size in pixels, 0 when none.
    virtual int GetPictureWidth() const = 0;
    virtual int GetPictureHeight() const = 0;
    // Refits the preview to the panel size the caller stored.
    virtual void FitToPanel() = 0;
    int PanelWidth = 0, PanelHeight = 0;
};

using TPreviewFrameFactory = std::function<TPreviewFrame *(QWidget *Parent)>;
void SetPreviewFrameFactory(TPreviewFrameFactory Factory);
TPreviewFrame *CreatePreviewFrame(QWidget *Parent);
