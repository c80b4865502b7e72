#pragma once
// Fixtures of the quick viewer's tests: pictures and archives made on the spot.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// A JPEG of W x H in one colour, written through the program's saver.
void WriteJpeg(const QString &FileName, int W, int H, QColor Color = QColor(200, 80, 40));
// A PNG of W x H.
void WritePng(const QString &FileName, int W, int H, QColor Color = QColor(40, 160, 90));
// A zip archive of stored entries (name, bytes).
void WriteZip(const QString &FileName, const QList<QPair<QString, QByteArray>> &Entries);
QByteArray ReadBytes(const QString &FileName);
// Registers the picture classes and codecs once.
void QuickViewTestStartup();
// Runs the event loop until Done() holds or Ms have passed; Done()'s last answer.
bool WaitUntil(const std::function<bool()> &Done, int Ms = 20000);
