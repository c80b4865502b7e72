#pragma once
// The batch output settings: where results go, how they are resampled and
// saved, and what happens when a result file already exists.
#include <QString>
#include <cstdint>

struct TBatchInfo {
    int32_t SaveToSelf = 1;   // not 0: next to the source; 0: into SaveTo
    QString SaveTo;           // output folder (a trailing '/' is added for a run)
    int32_t CompressFunc = 0; // resampling: 0 high quality, 1 fast
    int32_t OverSaveType = 0; // existing files: 0 numbered name, 1 ask
    int32_t SaveQuality = 3;  // quality level 0 to 5
    bool SaveToJpeg = false;  // every result as JPEG
    bool SaveExif = true;     // keep the source's EXIF block in JPEG results
};

// Answers of the overwrite prompt.
enum TExistAnswer : int {
    eaOverwrite = 0,
    eaOverwriteAll = 1,
    eaSkip = 2,
    eaSkipAll = 3,
    eaBackup = 4,
    eaBackupAll = 5,
    eaCancel = 6,
    eaNone = 7, // nothing asked yet
};
