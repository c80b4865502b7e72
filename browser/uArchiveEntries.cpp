#include "browser/uArchiveEntries.h"

#include "core/uZyZipLib.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/rtl/StringList.h"

QStringList TZyArchiveEntrySource::ListPictureEntries(const QString &Archive, int Max)
{
    // One lister per call: the lister is not shared between threads.
    TZyZip Zip;
    TStringList Lines;
    if (Max <= 4)
        Zip.ListFirstImageEntries(Archive, Lines, AnsiString());
    else
        Zip.ListImageEntries(Archive, Lines, AnsiString());
    QStringList Names;
    for (int i = 0; i < Lines.Count() && Names.size() < Max; ++i) {
        TWideStringList Parts;
        Parts.SetCommaText(AnsiToWide(Lines[i]));
        if (Parts.Count() >= 3)
            Names << Parts[2];
    }
    return Names;
}

bool TZyArchiveEntrySource::ReadEntry(const QString &Archive, const QString &Entry, QByteArray &Data,
                                      qint64 MaxBytes)
{
    return ReadListedArchiveEntry(Archive, Entry, Data, MaxBytes);
}

TZyArchiveEntrySource &ProgramArchiveEntries()
{
    static TZyArchiveEntrySource Source;
    return Source;
}
