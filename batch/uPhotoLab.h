#pragma once
// Photo-lab export: each picture keeps its own pixels and only gets the
// proportions of its print format, either cut to the format or kept whole on
// a canvas of the format filled with a colour. Export writes one JPEG per
// picture and an order text that tells the lab the size and count of each.
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The print size entries of the export window.
const QStringList &PhotoLabSizeNames();
// The size text of an entry: what lies between "(" and ")".
QString PhotoLabSizeText(const QString &Entry);
// The format ratio of a size text: the number before " * " divided by the
// number after it (up to the next blank); 1.5 when the text has none.
double PhotoLabFormatRatio(const QString &SizeText);
// The print lies the same way as the picture: S for a ratio of 1 or more,
// else 1 / S.
double OrientedFormatRatio(double PictureRatio, double FormatRatio);
// The offset of a centred 6 x 4 cut of a W x H picture.
QPoint DefaultCutOffset(int Width, int Height);
// The cut (Cut) or the canvas (fill) size of a W x H picture in a format of
// ratio S (after orientation).
QSize PhotoLabCutSize(int Width, int Height, double S);
QSize PhotoLabCanvasSize(int Width, int Height, double S);

// Cut: the picture's rectangle at (X, Y) of the format's proportions, pulled
// back inside the picture. Fill: a canvas of the format filled with Fill and
// the picture drawn at (X, Y). Out ends 24-bit; transparent parts of the
// picture are laid over white first.
void ComposeLabPhoto(TBitmap &Picture, bool Cut, int X, int Y, double FormatRatio, TColor Fill, TBitmap &Out);

// "x, y": the text before the comma and up to six characters after it;
// false when there is no comma after the first character.
bool ParseLabOffset(const QString &Text, int &X, int &Y);

// One row of the export list.
struct TPhotoLabRow {
    QString FileName;
    QString SizeText = QStringLiteral("6 * 4 寸");
    QString Count = QStringLiteral("1");
    QString Mode = QStringLiteral("裁剪");  // or "留白"
    QString Offset;                          // "x, y" in picture pixels
    QString FillColor = QStringLiteral("clWhite");
};

// Writes "冲印照片NNN.jpg" for each row into Folder (NNN is the row's position
// from 001: a skipped row's number is not reused, so the order maps to the
// list) and one order line per saved file into "Ovix Readme.txt" there. Rows
// whose picture cannot be loaded (or whose file ends early) or saved are
// skipped, each named in Failed with the reason ("name（文件不完整）"). A
// picture with transparent parts is laid over white. Status gets the progress
// texts. NoteWritten tells whether the order note was written; the note keeps
// every line it held. A photo's name that Folder already holds is replaced only
// when Replace (given its path) agrees; otherwise the row is skipped and named.
// Nothing else in the folder is touched. The number of files written.
int ExportLabPhotos(const std::vector<TPhotoLabRow> &Rows, const QString &Folder,
                    const std::function<void(const QString &Text)> &Status = {}, QStringList *Failed = nullptr,
                    bool *NoteWritten = nullptr, const std::function<bool(const QString &File)> &Replace = {});
