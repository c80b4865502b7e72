// The capture window's runs on the synthetic camera: photos, timed series,
// GIF runs, names and the save-folder checks.
#include "record_fixture.h"

#include "core/mhQuickIni.h"
#include "pictures/gif/GifPicture.h"
#include "webcam/uRecordSave.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

using namespace recordtest;

TEST_F(RecordTest, ShotsOfTheSameSecondGetRunningNumbers)
{
    TfmRecord &F = Open(0);
    F.BtnCapMultiClick();
    F.BtnCapMultiClick();
    EXPECT_FALSE(F.Capturing) << "a single shot ends its run";
    EXPECT_EQ(FilesIn(Out), QStringList({"照片20240506 070809-00001.jpg", "照片20240506 070809-00002.jpg"}));
    EXPECT_TRUE(F.PanelPreview->isVisibleTo(&F));
    F.BtnExitClick();
    EXPECT_FALSE(F.PanelPreview->isVisibleTo(&F)) << "a click on the preview hides it";
    // The shot shows for a moment, then the live picture is back; a new run hides it at once.
    F.BtnCapMultiClick();
    EXPECT_TRUE(F.PanelPreview->isVisibleTo(&F));
    ASSERT_TRUE(F.TimerShotPreview.isActive());
    QMetaObject::invokeMethod(&F.TimerShotPreview, "timeout");
    EXPECT_FALSE(F.PanelPreview->isVisibleTo(&F));
    F.BtnCapMultiClick();
    F.SetCameraType(1);
    F.rgCameraTypeClick(true);
    F.BtnCapMultiClick();
    EXPECT_FALSE(F.PanelPreview->isVisibleTo(&F)) << "a series runs over the live picture";
    F.BtnCancelMultiClick();
    for (const QString &Name : FilesIn(Out))
        QFile::remove(Out + "/" + Name);
    F.SetCameraType(0);
    F.rgCameraTypeClick(true);
    // BMP format and an empty prefix: the time stamp alone.
    F.PhotoPrefix.clear();
    F.cbbSaveFormat->setCurrentIndex(1);
    F.BtnCapMultiClick();
    EXPECT_TRUE(QFile::exists(Out + "/20240506 070809-00001.bmp"));
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(RecordTest, SaveFolderIsCheckedBeforeAnyRunStarts)
{
    TfmRecord &F = Open(1);
    F.EditSaveDir->clear();
    F.BtnCapMultiClick();
    F.EditSaveDir->setText(Root + "missing");
    F.BtnCapMultiClick();
    EXPECT_EQ(Boxes, QStringList({"请选择保存路径！", "选择的保存路径不存在，请重新选择！"}));
    EXPECT_TRUE(F.EditSaveDir->text().isEmpty());
    EXPECT_FALSE(F.Capturing);
    EXPECT_TRUE(F.PanelSetting->isEnabled());
    // A folder typed into the box serves the next start (blanks around it do not count).
    QTest::keyClicks(F.EditSaveDir, " " + Out + " ");
    EXPECT_EQ(F.SaveFolder(), Out);
    F.BtnCapMultiClick();
    EXPECT_TRUE(F.Capturing);
    EXPECT_EQ(FilesIn(Out).size(), 1) << "a timed series shoots at once";
    F.BtnCancelMultiClick();
}

TEST_F(RecordTest, TimedSeriesShootsEveryIntervalAndAFailedSaveIsReported)
{
    TfmRecord &F = Open(1);
    F.udInterval->setValue(3);
    F.BtnCapMultiClick();
    EXPECT_FALSE(F.PanelSetting->isEnabled());
    EXPECT_TRUE(F.BtnCancelMulti->isEnabled());
    for (int Tick = 0; Tick < 6; ++Tick)
        F.TimerTimer();
    EXPECT_EQ(FilesIn(Out).size(), 3);
    EXPECT_EQ(F.LabelCapNum->text(), "3");
    // The folder vanishes during the run: the next shot cannot be written.
    ASSERT_TRUE(QDir(Out).removeRecursively());
    for (int Tick = 0; Tick < 3; ++Tick)
        F.TimerTimer();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("照片保存失败：")) << Boxes[0].toStdString();
    F.BtnCancelMultiClick();
    EXPECT_TRUE(F.PanelSetting->isEnabled());
    EXPECT_FALSE(F.BtnCancelMulti->isEnabled());
}

TEST_F(RecordTest, ManualGifTakesFramesPerClickAndStopsAtFifteen)
{
    TfmRecord &F = Open(4);
    F.SlideSpeed->setValue(1);
    F.BtnCapMultiClick();
    EXPECT_EQ(F.BtnRecord->text(), "再拍一帧(&P)");
    EXPECT_TRUE(F.BtnRecord->isEnabled());
    EXPECT_EQ(F.GifFrames.size(), 1);
    for (int Click = 2; Click <= 15; ++Click)
        F.BtnCapMultiClick();
    // The fifteenth frame built the animation and deleted the frame files.
    EXPECT_FALSE(F.Capturing);
    EXPECT_EQ(F.BtnRecord->text(), "开始(&P)");
    EXPECT_EQ(FilesIn(Out), QStringList({"动画20240506 070809-00001.gif"}));
    EXPECT_EQ(Host.Loads, 15);
    TGifPicture Gif;
    Gif.LoadFromFile(Out + "/动画20240506 070809-00001.gif");
    EXPECT_EQ(Gif.Frames().ItemCount(), 15);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(RecordTest, TimedGifStoppedEarlyHoldsItsFrames)
{
    TfmRecord &F = Open(3);
    F.udInterval->setValue(3);
    F.BtnCapMultiClick();
    EXPECT_FALSE(F.BtnRecord->isEnabled());
    for (int Tick = 0; Tick < 9; ++Tick)
        F.TimerTimer();
    EXPECT_EQ(F.GifFrames.size(), 4);
    F.BtnCancelMultiClick();
    EXPECT_EQ(FilesIn(Out, "*.jpg"), QStringList());
    ASSERT_EQ(FilesIn(Out, "*.gif").size(), 1);
    TGifPicture Gif;
    Gif.LoadFromFile(Out + "/" + FilesIn(Out, "*.gif")[0]);
    EXPECT_EQ(Gif.Frames().ItemCount(), 4);
    EXPECT_EQ(F.LabelStatus->text(), "录制动画GIF_定时");
    EXPECT_FALSE(F.SaveGifProgress->isVisible());
}

TEST_F(RecordTest, AGifThatCannotBeBuiltKeepsItsFramesAndSaysSo)
{
    Host.LoadFails = true;
    TfmRecord &F = Open(4);
    F.BtnCapMultiClick();
    F.BtnCapMultiClick();
    F.BtnCancelMultiClick();
    EXPECT_EQ(FilesIn(Out, "*.gif"), QStringList());
    EXPECT_EQ(FilesIn(Out, "*.jpg").size(), 2);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("动画保存失败，拍摄的 2 帧照片保留在：")) << Boxes[0].toStdString();
}

TEST_F(RecordTest, KindsSwitchTheirFormatListsAndHints)
{
    TfmRecord &F = Open(2);
    auto Items = [&] {
        QStringList L;
        for (int I = 0; I < F.cbbSaveFormat->count(); ++I)
            L << F.cbbSaveFormat->itemText(I);
        return L;
    };
    EXPECT_EQ(Items(), QStringList({"ASF", "AVI"}));
    EXPECT_EQ(F.LabelCapNum->text(), "0:0:0");
    // ASF first: the picture size is fixed, so the camera's formats are not offered.
    EXPECT_EQ(F.cbbSaveFormat->currentIndex(), 0);
    EXPECT_EQ(F.lblSize->text(), "ASF只支持320*240");
    EXPECT_FALSE(F.VideoFormats->isEnabled());
    F.cbbSaveFormat->setCurrentIndex(1);
    F.cbbSaveFormatSelect();
    EXPECT_EQ(F.lblSize->text(), "AVI视频文件较大");
    EXPECT_TRUE(F.VideoFormats->isEnabled());
    F.SetCameraType(3);
    F.rgCameraTypeClick(true);
    EXPECT_EQ(Items(), QStringList({"GIF"}));
    EXPECT_EQ(F.lblSize->text(), "不超过 15 帧");
    EXPECT_EQ(F.LabelStatus->text(), "录制动画GIF_定时");
    EXPECT_FALSE(F.PanelGif->isHidden());
    F.SetCameraType(0);
    F.rgCameraTypeClick(true);
    EXPECT_EQ(Items(), QStringList({"JPG", "BMP"}));
    EXPECT_EQ(F.cbbSaveFormat->currentIndex(), 0);
    EXPECT_TRUE(F.PanelGif->isHidden());
    // The synthetic camera offers "640 x 480" first and "320 x 240": 640 is preselected.
    EXPECT_EQ(F.VideoFormats->currentText(), "640 x 480");
    const struct {
        int Position;
        const char *Text;
    } Speeds[] = {{1, "很慢"}, {2, "慢"}, {3, "中"}, {4, "快"}, {5, "很快"}};
    for (const auto &S : Speeds) {
        F.SlideSpeed->setValue(S.Position);
        EXPECT_EQ(F.LabelSpeed->text(), QString::fromUtf8(S.Text));
    }
}

TEST_F(RecordTest, SettingsAreReadAndWrittenInTheProgramFolder)
{
    {
        QFile Ini(Root + "Ovix.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write(WideToAnsi("[Record]\r\nSavePath=" + Out + "\r\nCameraType=4\r\nPrefix0=\r\nAdvance=1\r\nGifSpeed=5\r\n").c_str());
    }
    auto Form2 = std::make_unique<TfmRecord>(CameraProvider().VideoDevices());
    EXPECT_EQ(Form2->CameraType(), 4);
    EXPECT_EQ(Form2->SaveFolder(), Out);
    EXPECT_EQ(Form2->PhotoPrefix, "");
    EXPECT_EQ(Form2->VideoPrefix, "录象");
    EXPECT_EQ(Form2->LabelSpeed->text(), "很快");
    EXPECT_FALSE(Form2->GroupDelay->isHidden());
    Form2->BtnAdvanceClick();
    EXPECT_TRUE(Form2->GroupDelay->isHidden() && Form2->GroupCamera->isHidden());
    Form2->SlideSpeed->setValue(2);
    Form2.reset();
    TmhQuickIni Ini(Root + "Ovix.ini");
    EXPECT_EQ(Ini.ReadInteger("Record", "GifSpeed", 0), 2);
    EXPECT_FALSE(Ini.ReadBool("Record", "Advance", true));
    EXPECT_EQ(Ini.ReadInteger("Record", "CameraType", 0), 4);
    EXPECT_EQ(Ini.ReadInteger("Record", "Frame", 0), -1);
}

TEST_F(RecordTest, WithoutACameraTheWindowDoesNotOpen)
{
    SetCameraProvider({[] { return std::vector<TCameraDevice>(); }, [] { return std::vector<TAudioDevice>(); }});
    ShowRecordWindow();
    EXPECT_EQ(Boxes, QStringList({"没有安装摄像头，或摄像头存在问题无法调用！"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RecordTest, SavingOverAReadOnlyPictureReplacesItAndKeepsItReadOnly)
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(8, 6);
    const QString File = Out + "/a.jpg";
    ASSERT_TRUE(SaveCapturedPicture(Picture, File));
    const QFileDevice::Permissions ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(File, ReadOnly));
    Picture.SetSize(16, 12);
    ASSERT_TRUE(SaveCapturedPicture(Picture, File));
    EXPECT_EQ(LoadImage(File).width(), 16);
    EXPECT_EQ(QFile::permissions(File) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              ReadOnly);
}

// Name prefixes and the save folder typed in any script come back after a restart,
// and the next shot is named with them.
TEST_F(RecordTest, PrefixesAndFolderInAnyScriptComeBack)
{
    const QString Folder = Root + QStringLiteral("사진첩 Größe");
    ASSERT_TRUE(QDir().mkpath(Folder));
    for (const QString &Prefix : {QStringLiteral("여행_"), QStringLiteral("Größe_"), QStringLiteral("🌸_")}) {
        SCOPED_TRACE(Prefix.toStdString());
        for (const QString &Name : FilesIn(Folder))
            QFile::remove(Folder + "/" + Name);
        {
            TfmRecord &F = Open(0);
            F.PhotoPrefix = Prefix;
            F.VideoPrefix = Prefix + "v";
            F.AnimationPrefix = Prefix + "a";
            F.EditSaveDir->setText(Folder);
            Form.reset();
        }
        {
            auto Again = std::make_unique<TfmRecord>(CameraProvider().VideoDevices());
            EXPECT_EQ(Again->PhotoPrefix, Prefix);
            EXPECT_EQ(Again->VideoPrefix, Prefix + "v");
            EXPECT_EQ(Again->AnimationPrefix, Prefix + "a");
            EXPECT_EQ(Again->SaveFolder(), Folder);
        }
        TfmRecord &F = Open(0);
        F.EditSaveDir->setText(Folder);
        F.BtnCapMultiClick();
        EXPECT_EQ(FilesIn(Folder), QStringList({Prefix + "20240506 070809-00001.jpg"}));
        Form.reset();
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}
