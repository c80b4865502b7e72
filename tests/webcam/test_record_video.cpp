// Videos with sound from the capture window on the synthetic camera and
// microphone, read back by an independent tool (ffprobe); the sound devices'
// formats and input lines; recordings that end by themselves.
#include "record_fixture.h"

#include "platform/camera/CaptureWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace recordtest;

namespace {

QJsonObject Probe(const QStringList &Args)
{
    const QString Tool = QStandardPaths::findExecutable("ffprobe");
    EXPECT_FALSE(Tool.isEmpty()) << "ffprobe is needed (tools/setup.sh installs ffmpeg)";
    QProcess P;
    P.start(Tool, QStringList{"-v", "error", "-of", "json"} + Args);
    EXPECT_TRUE(P.waitForFinished(60000));
    // Every frame decodes without a complaint.
    const QByteArray Errors = P.readAllStandardError();
    EXPECT_EQ(P.exitCode(), 0) << Errors.toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.toStdString();
    return QJsonDocument::fromJson(P.readAllStandardOutput()).object();
}

struct TProbed {
    QString Video, Audio;  // codec names
    int Width = 0, Height = 0, Frames = 0, SampleRate = 0, Channels = 0;
    double SoundSeconds = 0;
};

TProbed ProbeFile(const QString &File)
{
    TProbed R;
    const QJsonObject Streams = Probe({"-count_frames", "-show_entries",
                                       "stream=codec_type,codec_name,width,height,sample_rate,channels,nb_read_frames", File});
    for (const QJsonValue &V : Streams["streams"].toArray()) {
        const QJsonObject S = V.toObject();
        if (S["codec_type"] == "video") {
            R.Video = S["codec_name"].toString();
            R.Width = S["width"].toInt();
            R.Height = S["height"].toInt();
            R.Frames = S["nb_read_frames"].toString().toInt();
        } else if (S["codec_type"] == "audio") {
            R.Audio = S["codec_name"].toString();
            R.SampleRate = S["sample_rate"].toString().toInt();
            R.Channels = S["channels"].toInt();
        }
    }
    // Sound length from the decoded frames, so it does not trust the file's headers.
    const QJsonObject Frames = Probe({"-select_streams", "a", "-show_entries", "frame=nb_samples", File});
    int64_t Samples = 0;
    for (const QJsonValue &V : Frames["frames"].toArray())
        Samples += V.toObject()["nb_samples"].toInt();
    if (R.SampleRate > 0)
        R.SoundSeconds = double(Samples) / R.SampleRate;
    return R;
}

// A recording of Ticks frame times after the first frame: the synthetic
// camera gives 10 frames a second, the microphone 100 ms a tick.
QString Record(TfmRecord &F, int Ticks)
{
    F.BtnCapMultiClick();
    EXPECT_TRUE(F.Recording());
    for (int I = 0; I < Ticks; ++I)
        F.PreviewTick();
    F.TimerTimer();
    const QString Position = F.LabelCapNum->text();
    F.BtnCancelMultiClick();
    return Position;
}

} // namespace

TEST_F(RecordTest, VideosCarryPictureAndSoundInTheChosenFormats)
{
    const struct {
        int SaveFormat, SoundFormat;
        const char *File, *Video;
        int Width, Height;
        const char *Audio;
        int Rate, Channels;
    } Cases[] = {
        {0, 0, "20240506_070809-00001.asf", "wmv2", 320, 240, "wmav2", 44100, 2},
        {1, 0, "20240506_070809-00001.avi", "mjpeg", 640, 480, "pcm_s16le", 44100, 2},
        {1, 2, "20240506_070809-00002.avi", "mjpeg", 640, 480, "pcm_u8", 8000, 1},
        {0, 2, "20240506_070809-00002.asf", "wmv2", 320, 240, "wmav2", 8000, 1},
    };
    TfmRecord &F = Open(2);
    F.VideoPrefix.clear();
    ASSERT_EQ(F.AudioFormats->count(), 3);
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.File);
        F.cbbSaveFormat->setCurrentIndex(C.SaveFormat);
        F.cbbSaveFormatSelect();
        F.AudioFormats->setCurrentIndex(C.SoundFormat);
        // 2 s: 21 frames (0 .. 2.0 s) and 20 reads of sound.
        EXPECT_EQ(Record(F, 20), "0:0:2");
        EXPECT_FALSE(F.Recording());
        EXPECT_TRUE(F.Source()->Active()) << "the live picture is back";
        const TProbed P = ProbeFile(Out + "/" + C.File);
        EXPECT_EQ(P.Video, C.Video);
        EXPECT_EQ(P.Width, C.Width);
        EXPECT_EQ(P.Height, C.Height);
        EXPECT_NEAR(P.Frames, 21, 1);
        EXPECT_EQ(P.Audio, C.Audio);
        EXPECT_EQ(P.SampleRate, C.Rate);
        EXPECT_EQ(P.Channels, C.Channels);
        // WMA fills its last block with silence: up to 2048 samples more.
        EXPECT_NEAR(P.SoundSeconds, 2.0, 0.05);
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(RecordTest, SoundDeviceListsItsFormatsAndChoosesTheMicrophoneLine)
{
    TfmRecord &F = Open(2);
    ASSERT_EQ(F.AudioCapFilters->currentText(), "Ovix 虚拟麦克风");
    EXPECT_EQ(F.AudioFormats->itemText(0), "44100 Hz, 16 位, 立体声");
    EXPECT_EQ(F.AudioFormats->itemText(2), "8000 Hz, 8 位, 单声道");
    EXPECT_EQ(F.AudioFormats->currentIndex(), 0);
    EXPECT_EQ(F.InputLines->currentText(), "Microphone");
    // The chosen format and line reach the device when a recording starts.
    F.AudioFormats->setCurrentIndex(1);
    F.ApplyStreamFormats();
    auto *Mic = static_cast<TSyntheticMicrophone *>(F.AudioSource());
    EXPECT_EQ(Mic->Format(), (TAudioFormat{22050, 1, 16}));
    EXPECT_EQ(Mic->SelectedLine(), 1);

    const struct {
        std::vector<TAudioInputLine> Lines;
        int Chosen;
    } Cases[] = {
        {{{"Line In", false}, {"Microphone", false}}, 1},
        {{{"CD 音频", false}, {"麦克风 (USB)", false}}, 1},
        {{{"Front MICROPHONE", false}}, 0},
        {{{"CD Audio", false}, {"Line In", true}, {"Microphone", false}}, 1}, // switched on, and first
        {{{"CD Audio", false}, {"Mic", false}}, -1},
        {{}, -1},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(ChooseInputLine(C.Lines), C.Chosen) << (C.Lines.empty() ? "" : C.Lines.back().Name.toStdString());
}

TEST_F(RecordTest, VideoNeedsAMicrophoneAndStopsCleanlyWhenItIsLost)
{
    // No sound device: the recording cannot be built; the window says so and stays ready.
    SetCameraProvider({SyntheticCameraProvider().VideoDevices, [] { return std::vector<TAudioDevice>(); }});
    TfmRecord &F = Open(2);
    F.cbbSaveFormat->setCurrentIndex(1);
    F.BtnCapMultiClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("音频输入设备")) << Boxes[0].toStdString();
    EXPECT_FALSE(F.Capturing);
    EXPECT_FALSE(F.Recording());
    EXPECT_TRUE(F.BtnRecord->isEnabled());
    EXPECT_FALSE(F.BtnCancelMulti->isEnabled());
    EXPECT_EQ(FilesIn(Out), QStringList());
    EXPECT_TRUE(F.Source()->Active()) << "the live picture runs on";

    // A microphone lost after 0.5 s: the run stops, says why and keeps what it has.
    Boxes.clear();
    SetCameraProvider({SyntheticCameraProvider().VideoDevices, [] {
                           return std::vector<TAudioDevice>{{"Mic", [] {
                                                                 auto M = std::make_unique<TSyntheticMicrophone>();
                                                                 M->LoseAfterReads = 5;
                                                                 return M;
                                                             }}};
                       }});
    TfmRecord &G = Open(2);
    G.VideoPrefix.clear();
    G.cbbSaveFormat->setCurrentIndex(1);
    G.BtnCapMultiClick();
    for (int I = 0; I < 10 && G.Capturing; ++I)
        G.PreviewTick();
    EXPECT_FALSE(G.Capturing);
    EXPECT_FALSE(G.Recording());
    EXPECT_TRUE(G.BtnRecord->isEnabled());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("音频设备已断开")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith(G.VideoFileName()));
    const TProbed P = ProbeFile(G.VideoFileName());
    EXPECT_EQ(P.Audio, "pcm_s16le");
    EXPECT_NEAR(P.SoundSeconds, 0.5, 0.01);
    EXPECT_NEAR(P.Frames, 6, 1);
}

TEST(CaptureWriter, AFullDiskIsReportedAsSuch)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const TAudioFormat Sound{8000, 1, 16};
    for (const TCaptureContainer Container : {TCaptureContainer::Avi, TCaptureContainer::Asf}) {
        TCaptureWriter W;
        bool Ok = W.Open("/dev/full", Container, QSize(64, 48), 10, &Sound);
        QImage Frame(64, 48, QImage::Format_RGB888);
        Frame.fill(Qt::red);
        // Writes are buffered: the failure shows at the latest when the file is closed.
        for (int I = 0; Ok && I < 200; ++I)
            Ok = W.WriteFrame(Frame, I * 100000) && W.WriteSound(QByteArray(1600, 0));
        if (W.IsOpen())
            Ok = W.Close() && Ok;
        EXPECT_FALSE(Ok);
        EXPECT_EQ(W.ErrorString(), "磁盘空间不足");
        EXPECT_FALSE(W.IsOpen());
    }
}

TEST(CaptureWriter, FramesArePlacedByTheirCaptureTime)
{
    QTemporaryDir Dir;
    const QString File = Dir.path() + "/t.avi";
    const TAudioFormat Sound{8000, 1, 16};
    TCaptureWriter W;
    ASSERT_TRUE(W.Open(File, TCaptureContainer::Avi, QSize(64, 48), 10, &Sound));
    QImage Frame(64, 48, QImage::Format_RGB888);
    Frame.fill(Qt::blue);
    // 0 s, 0.02 s (the same frame time: left out), 1 s (a late frame: 0.1 .. 0.9 s hold the first).
    for (const int64_t Us : {0, 20000, 1000000})
        ASSERT_TRUE(W.WriteFrame(Frame, Us));
    EXPECT_EQ(W.Frames(), 2);
    EXPECT_EQ(W.PositionMs(), 1000);
    ASSERT_TRUE(W.Close());
    const QJsonObject Packets = Probe({"-select_streams", "v", "-show_entries", "packet=pts,size", File});
    QList<int> Shown;
    for (const QJsonValue &V : Packets["packets"].toArray())
        if (V.toObject()["size"].toString().toInt() > 0)
            Shown << V.toObject()["pts"].toInt();
    EXPECT_EQ(Shown, QList<int>({0, 10}));
}
