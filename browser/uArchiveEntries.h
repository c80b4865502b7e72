#pragma once
// The picture entries of zip and rar archives for the thumbnail worker, read
// through the archive lister. Stateless: any worker thread may call it.
#include "controls/thumblist/ThumbThread.h"

class TZyArchiveEntrySource : public TArchiveEntrySource {
public:
    QStringList ListPictureEntries(const QString &Archive, int Max) override;
    bool ReadEntry(const QString &Archive, const QString &Entry, QByteArray &Data, qint64 MaxBytes) override;
};

// The program's one source, installed by the main window.
TZyArchiveEntrySource &ProgramArchiveEntries();
