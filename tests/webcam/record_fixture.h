#pragma once
// A capture window on the synthetic camera over a temporary program folder,
// with the host's callbacks and the message boxes answered by the test.
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uFrameCompose.h"
#include "platform/camera/FrameSource.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "webcam/uRecord.h"
#include "webcam/uRecordLib.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace recordtest {

struct THostLog {
    QStringList Commands;
    int Loads = 0;
    bool LoadFails = false;
};
inline THostLog Host;

inline int32_t HostLoad(TGraphic *Graphic, const char *FileName)
{
    ++Host.Loads;
    if (Host.LoadFails)
        return 0;
    auto *Bitmap = dynamic_cast<TBitmap *>(Graphic);
    return Bitmap && LoadPictureFile(*Bitmap, AnsiToWide(AnsiString(FileName)), 1) ? -1 : 0;
}

// Command 10: resize in place, as the host does.
inline int32_t HostCommand(TGraphic *Graphic, const char *Command)
{
    const QString Text = AnsiToWide(AnsiString(Command));
    Host.Commands << Text;
    const QStringList F = Text.split(',');
    if (F.size() == 3 && F[0] == "10") {
        ResizeGraphic(*static_cast<TBitmap *>(Graphic), F[1].toInt(), F[2].toInt(), 0);
        return -1;
    }
    return 0;
}

inline QImage LoadImage(const QString &File)
{
    TBitmap Bitmap;
    EXPECT_TRUE(LoadPictureFile(Bitmap, File, 1)) << File.toStdString();
    return Bitmap.ToQImage();
}

inline QStringList FilesIn(const QString &Folder, const QString &Pattern = "*")
{
    return QDir(Folder).entryList({Pattern}, QDir::Files, QDir::Name);
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path() + "/";
        Out = Root + "out";
        QDir().mkpath(Out);
        SetRecordProgramFolder(Root);
        SetCameraProvider(SyntheticCameraProvider());
        SetRecordCallbacks(&HostLoad, &HostCommand);
        Host = THostLog();
        FrameProperty = TFrameProperty();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        Form.reset();
        SetMessageBoxHook({});
        SetRecordCallbacks(nullptr, nullptr);
        SetCameraProvider({});
        SetRecordProgramFolder(QString());
    }
    // The window as ShowRecordWindow prepares it, on kind Kind, saving to Out.
    TfmRecord &Open(int Kind)
    {
        Form = std::make_unique<TfmRecord>(CameraProvider().VideoDevices(), CameraProvider().AudioDevices());
        Form->Now = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
        Form->VideoCapFilters->setCurrentIndex(0);
        Form->VideoCapFiltersSelect(false);
        Form->AudioCapFilters->setCurrentIndex(Form->AudioCapFilters->count() > 0 ? 0 : -1);
        Form->AudioCapFiltersSelect();
        Form->StartPreview();
        Form->Timer.setInterval(1000); // past the window's first tick
        Form->EditSaveDir->setText(Out);
        Form->SetCameraType(Kind);
        Form->rgCameraTypeClick(true);
        return *Form;
    }

    QTemporaryDir Dir;
    QString Root, Out;
    std::unique_ptr<TfmRecord> Form;
    QStringList Boxes;
};

} // namespace recordtest
