#pragma once
// The window that shows a finished picture or animation at its own size
// (scaled down to fit) until the user clicks it. Main thread only.
#include "platform/forms/TForm.h"

#include <QString>

class QPushButton;
class QWidget;
class TGifView;
class TGraphic;
class TZyImage;

class TfmPreviewPic : public TForm {
    Q_OBJECT
public:
    explicit TfmPreviewPic(QWidget *Parent = nullptr);

    QWidget *Panel1 = nullptr;
    TZyImage *ImagePreview = nullptr;  // still pictures
    TGifView *ImageGif = nullptr;      // GIF files, animated
    QPushButton *BtnCancel = nullptr;  // hidden; Escape

    // Loads the picture and fits the window around it; false when there is
    // nothing to show.
    bool LoadPicture(const QString &FileName, const TGraphic *Graphic);
    void ImageClick();

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Place(QWidget *Control, int PictureWidth, int PictureHeight);
};

// Shows the file (or, without a name, the graphic) modally; nothing when it
// cannot be loaded.
void ShowPreviewPic(const QString &FileName, const TGraphic *Graphic);
