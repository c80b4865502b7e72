// The exports of OvixRecord.so: C linkage, called on the host's UI thread.
// The capture window is created, shown modally and freed inside
// OvixShowRecord; the host's callbacks are used only during that call.
#include "core/uZyWindowFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/QtTranslation.h"
#include "core/uZyPictureClasses.h"
#include "platform/graphics/Graphic.h"
#include "readers/TIFFJPEGDecoder.h"
#include "webcam/uRawBinding.h"
#include "webcam/uRecord.h"
#include "webcam/uRecordLib.h"

#include <QMessageBox>
#include <memory>

#define OVIXRECORD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Start-up: the picture classes with the full reader set registered, the readers' warnings shown as
// boxes, the RAW binding's entry points empty. Unload: the host's handle
// given back, the readers unregistered, the RAW decoder freed.
struct TRecordLifetime {
    TRecordLifetime()
    {
        RegisterPictureClasses(TRareReaderSet::Full);
        SetReaderWarningHandler([](const QString &Caption, const QString &Text) {
            ShowInfoBox(Caption.isEmpty() ? Text : Caption + QStringLiteral("：") + Text);
        });
        ClearRawEntryPoints();
    }
    ~TRecordLifetime()
    {
        RestoreRecordAppHandle();
        SetReaderWarningHandler(nullptr);
        UnregisterPictureClasses();
        TPicture::ReleaseFileFormats();
        FreeRawLibrary();
    }
} RecordLifetime;

} // namespace

OVIXRECORD_EXPORT void SetMyFolderData(void *HostApp, const TWindowFolder *Folders)
{
    // Qt's own buttons in Chinese also for a host without them.
    static std::unique_ptr<TQtChineseTexts> QtTexts;
    if (!QtTexts)
        QtTexts = std::make_unique<TQtChineseTexts>();
    RegisterRecordHost(HostApp, Folders);
}

OVIXRECORD_EXPORT void OvixShowRecord(TRecordLoadImageFunc LoadImage, TRecordImageCommandFunc Command)
{
    SetRecordCallbacks(LoadImage, Command);
    try {
        ShowRecordWindow();
    } catch (...) {
    }
    SetRecordCallbacks(nullptr, nullptr);
}
