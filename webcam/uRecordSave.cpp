#include "webcam/uRecordSave.h"

#include "core/uZyImageSave.h"
#include "core/ui/uZyBrowseFolder.h"
#include "dialogs/uCapNameFormat.h"
#include "platform/graphics/Bitmap.h"

#include <QFile>
#include <QFileInfo>

QString ShowCaptureNameFormat(const QString &Prefix, const QString &SampleExt)
{
    return ShowCapNameFormatDialog(Prefix, SampleExt);
}

bool SelectFolderRemembered(const QString &StartFolder, const QString &Caption, QString &Folder)
{
    return SelectFolder(StartFolder, Caption, Folder);
}

bool SaveCapturedPicture(const TBitmap &Bitmap, const QString &FileName)
{
    // The save road keeps a replaced file's mode, read-only included.
    bool Ok = false;
    try {
        Ok = SavePictureFile(Bitmap, FileName, 85, QString(), 5, 0, 0);
    } catch (...) {
        Ok = false;
    }
    return Ok;
}
