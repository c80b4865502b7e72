#pragma once
// Frames and torn edges laid over captured photos, the frame chooser's lists
// and the live overlay over the camera picture. Composition uses the frame
// tool's composers in batch mode on the photo's own size; nine-part frames
// are enlarged by the host ("10,w,h"). Every failure is silent: false, the
// photo unchanged. Main thread only.
#include "platform/graphics/Bitmap.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

// Frame types of the chooser: folder and record kind by index.
inline constexpr int FrameTypeCount = 3;
// 0 "PhotoFrm/ImgFrm", 1 "PhotoFrm/BigHead", 2 "PhotoEdg" (with a trailing '/').
QString FrameTypeFolder(int FrameType);
// 0 frame, 2 big-head frame, 1 torn edge.
int FrameTypeKind(int FrameType);

// The picture's size fitted into the box keeping its proportions, never
// enlarged; false and 0 x 0 for a picture without height.
bool CalcFitSize(int PictureWidth, int PictureHeight, int BoxWidth, int BoxHeight, int &Width, int &Height);

// The decoration of the chosen-frame record (FrameProperty) laid over Bitmap:
// kinds 0 and 2 frames, kind 1 torn edge.
bool ApplyPhotoFrame(TBitmap &Bitmap, const QString &FileName);
bool ApplyImageFrame(TBitmap &Source, TBitmap &Target, const QString &FileName);
bool ApplyTornEdge(TBitmap &Source, TBitmap &Target, const QString &FileName);

// Fills the chosen-frame record for a list item (no margins, full strength,
// white paper); the relative path is cut at 40 characters.
void ChooseRecordFrame(const QString &Name, const QString &RelativePath, int FrameType, int ClassIndex, int FrameIndex);

struct TRecordFrameItem {
    QString Name, Author;
    QString RelativePath;  // class folder "\" file name
};
// The class folders of a type (names in sorted order) and what the list shows.
void ListRecordFrameClasses(int FrameType, QStringList &Folders, QStringList &Captions);
// The packages (accepted kinds in turn), then descriptions of a class folder;
// a name is listed once; sorted by name.
std::vector<TRecordFrameItem> ScanFrameFolder(int FrameType, const QString &ClassFolderName);

// The key colour of a frame file (TransColorPos or Transparent) and its
// overlay picture for a Size area; false when the frame cannot be read.
bool BuildFrameOverlay(const QString &FileName, QSize Size, QImage &Overlay, QRgb &Key);

// The overlay control over the video window: shows its picture where it
// differs from the key colour; the camera picture shows everywhere else.
class TFrameCameraAddFrm : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCameraAddFrm(QWidget *Parent);
    // Stretches Picture over the control and builds the shape; false and
    // hidden when nothing of it differs from the key colour.
    bool DrawFramePreview(const QImage &Picture, QRgb Key);
    void ClearFrame();
    const QImage &ImageFrm() const { return FImage; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QImage FImage;
};

// Rectangles of the pixels that differ from Key, column by column.
QRegion BuildFrameRegion(const QImage &Image, QRgb Key);
