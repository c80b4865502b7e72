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
    const bool Existed = QFileInfo::exists(FileName);
    // The owner's bits as stored; the "user" bits tell what the current user may do.
    const QFileDevice::Permissions Old =
        Existed ? QFile::permissions(FileName) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
                : QFileDevice::Permissions();
    bool Ok = false;
    try {
        Ok = SavePictureFile(Bitmap, FileName, 85, QString(), 5, 0, 0);
    } catch (...) {
        Ok = false;
    }
    if (Existed && !(Old & QFileDevice::WriteOwner))
        QFile::setPermissions(FileName, Old);
    return Ok;
}
