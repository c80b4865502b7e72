#pragma once
// The text table of the file-list export: lines whose columns are aligned for
// a fixed-width font (a Chinese character counts two columns).
#include "platform/rtl/AnsiString.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TFileListEntry {
    bool Folder = false;
    QString Name;       // display name
    QString FullPath;
    qint64 Size = 0;
    QString TypeText;   // picture-type description
    QString Dimensions; // "%d*%d" or empty
    QString DateText;   // "yyyy-mm-dd hh:nn:ss"
};

struct TFileListHead {
    bool SearchPage = false;
    QString Keywords;
    QStringList SearchFolders; // the checked ones, in list order
    QString ListFolder;
    QString ExportTime;
};

// The size column text: KB with thousands separators, never "0 KB".
QString FileListSizeText(qint64 Size);
// The folder part of a path ("/" for an entry of the root); empty without one.
QString FileListFolder(const QString &FullPath);
// Every line of the list, without line ends.
QStringList BuildFileListLines(const TFileListHead &Head, const QList<TFileListEntry> &Entries);
// The first free name "Ovix图片列表.txt", "Ovix图片列表_1.txt", ... in Folder (ending in "/").
QString FreeFileListName(const QString &Folder);
