#include "webcam/uRecord.h"

#include "animation/uGif.h"
#include "core/mhQuickIni.h"
#include "core/uZyImage.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uFrameCompose.h"
#include "pictures/gif/GifPicture.h"
#include "webcam/uRecordFrame.h"
#include "webcam/uRecordLib.h"
#include "webcam/uRecordSave.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *const KindTexts[] = {"手动单拍", "定时连拍", "录制视频", "动画GIF_定时", "动画GIF_手动"};
const char *const FrameTypeTexts[] = {"简洁相框", "大头贴", "多彩毛边"};
constexpr int MaxGifFrames = 15;
constexpr int VideoWidth = 420, VideoHeight = 315;

// A device's format description without its leading "kind:" part.
QString StripFormatText(const QString &Text)
{
    return Text.section(QLatin1Char(':'), -1).trimmed();
}

QString KindText(int Kind)
{
    return Kind >= 0 && Kind < 5 ? QString::fromUtf8(KindTexts[Kind]) : QString();
}

template <typename T>
T *Named(T *Widget, const char *Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// Frame delay in hundredths of a second by speed position.
int GifDelay(int Speed)
{
    switch (Speed) {
    case 1:
        return 200;
    case 2:
        return 150;
    case 4:
        return 60;
    case 5:
        return 30;
    default:
        return 100;
    }
}

} // namespace

TVideoWindow::TVideoWindow(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("VideoWindow"));
    setFixedSize(VideoWidth, VideoHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVideoWindow::SetFrame(const QImage &Frame)
{
    FFrame = Frame;
    update();
}

void TVideoWindow::paintEvent(QPaintEvent *)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::black);
    if (!FFrame.isNull())
        Painter.drawImage(rect(), FFrame);
}

TfmRecord::TfmRecord(std::vector<TCameraDevice> VideoDevices, std::vector<TAudioDevice> AudioDevices)
    : FVideoDevices(std::move(VideoDevices)), FAudioDevices(std::move(AudioDevices))
{
    setObjectName(QStringLiteral("fmRecord"));
    SetCaption(QStringLiteral("我要录象"));
    BuildControls();
    for (const TCameraDevice &Device : FVideoDevices)
        VideoCapFilters->addItem(Device.Name);
    for (const TAudioDevice &Device : FAudioDevices)
        AudioCapFilters->addItem(Device.Name);
    Timer.setObjectName(QStringLiteral("Timer"));
    TimerSleep.setObjectName(QStringLiteral("TimerSleep"));
    connect(&Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    connect(&TimerSleep, &QTimer::timeout, this, [this] { TimerSleepTimer(); });
    TimerShotPreview.setObjectName(QStringLiteral("TimerShotPreview"));
    TimerShotPreview.setSingleShot(true);
    TimerShotPreview.setInterval(2000);
    connect(&TimerShotPreview, &QTimer::timeout, this, [this] { HideShotPreview(); });
    connect(&FPreviewTimer, &QTimer::timeout, this, [this] { PreviewTick(); });
    FormCreate();
}

TfmRecord::~TfmRecord()
{
    FPreviewTimer.stop();
    Timer.stop();
    TimerSleep.stop();
    if (FWriter.IsOpen())
        FWriter.Close();
    if (!FDestroyed)
        FormDestroy();
    StopGraph();
}

void TfmRecord::BuildControls()
{
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Main = new QHBoxLayout(Client);

    // Left: the camera picture with its overlay, the shot preview, the info group.
    auto *Left = new QVBoxLayout;
    auto *Capture = Named(new QWidget(Client), "PanelCapture");
    Capture->setFixedSize(VideoWidth, VideoHeight);
    VideoWindow = new TVideoWindow(Capture);
    FrameCameraAddFrm1 = new TFrameCameraAddFrm(Capture);
    FrameCameraAddFrm1->setGeometry(0, 0, VideoWidth, VideoHeight);
    PanelPreview = Named(new QLabel(Capture), "ImgPreview");
    PanelPreview->setToolTip(QStringLiteral("拍摄预览，单击返回"));
    PanelPreview->setAlignment(Qt::AlignCenter);
    PanelPreview->setStyleSheet(QStringLiteral("background: #202020;"));
    PanelPreview->setGeometry(2, 2, VideoWidth - 4, VideoHeight - 4);
    PanelPreview->hide();
    PanelPreview->installEventFilter(this);
    Left->addWidget(Capture);

    GroupInfo = Named(new QGroupBox(QStringLiteral("提示信息"), Client), "GroupInfo");
    auto *Info = new QGridLayout(GroupInfo);
    LabelStatus = Named(new QLabel(GroupInfo), "LabelStatus");
    LabelCapNum = Named(new QLabel(QStringLiteral("0"), GroupInfo), "LabelCapNum");
    lblSize = Named(new QLabel(GroupInfo), "lblSize");
    SaveGifProgress = Named(new QProgressBar(GroupInfo), "SaveGifProgress");
    SaveGifProgress->hide();
    Info->addWidget(LabelStatus, 0, 0);
    Info->addWidget(LabelCapNum, 0, 1, Qt::AlignRight);
    Info->addWidget(lblSize, 1, 0, 1, 2);
    Info->addWidget(SaveGifProgress, 2, 0, 1, 2);
    Left->addWidget(GroupInfo);

    GroupDelay = Named(new QGroupBox(QStringLiteral("延迟/间隔时间"), Client), "GroupDelay");
    auto *Delay = new QHBoxLayout(GroupDelay);
    udSingleDelay = Named(new QSpinBox(GroupDelay), "udSingleDelay");
    udSingleDelay->setRange(0, 30);
    udSingleDelay->setSuffix(QStringLiteral(" 秒"));
    udInterval = Named(new QSpinBox(GroupDelay), "udInterval");
    udInterval->setRange(1, 30);
    udInterval->setSuffix(QStringLiteral(" 秒"));
    Delay->addWidget(new QLabel(QStringLiteral("开始延迟"), GroupDelay));
    Delay->addWidget(udSingleDelay);
    Delay->addSpacing(12);
    Delay->addWidget(new QLabel(QStringLiteral("定时拍摄间隔"), GroupDelay));
    Delay->addWidget(udInterval);
    Delay->addStretch();
    Left->addWidget(GroupDelay);

    GroupCamera = Named(new QGroupBox(QStringLiteral("摄像头及音频设置"), Client), "GroupCamera");
    auto *Camera = new QGridLayout(GroupCamera);
    VideoCapFilters = Named(new QComboBox(GroupCamera), "VideoCapFilters");
    VideoFormats = Named(new QComboBox(GroupCamera), "VideoFormats");
    AudioCapFilters = Named(new QComboBox(GroupCamera), "AudioCapFilters");
    AudioFormats = Named(new QComboBox(GroupCamera), "AudioFormats");
    InputLines = Named(new QComboBox(GroupCamera), "InputLines");
    InputLines->hide();
    Camera->addWidget(new QLabel(QStringLiteral("视频"), GroupCamera), 0, 0);
    Camera->addWidget(VideoCapFilters, 0, 1);
    Camera->addWidget(VideoFormats, 0, 2);
    Camera->addWidget(new QLabel(QStringLiteral("音频"), GroupCamera), 1, 0);
    Camera->addWidget(AudioCapFilters, 1, 1);
    Camera->addWidget(AudioFormats, 1, 2);
    Camera->setColumnStretch(1, 1);
    Camera->setColumnStretch(2, 1);
    Left->addWidget(GroupCamera);
    Left->addStretch();
    Main->addLayout(Left);

    // Right: settings, frame choice, buttons.
    auto *Right = new QVBoxLayout;
    PanelSetting = Named(new QWidget(Client), "PanelSetting");
    auto *Setting = new QVBoxLayout(PanelSetting);
    Setting->setContentsMargins(0, 0, 0, 0);
    rgCameraType = Named(new QGroupBox(QStringLiteral("拍摄类型"), PanelSetting), "rgCameraType");
    auto *Kinds = new QGridLayout(rgCameraType);
    CameraTypeButtons = new QButtonGroup(this);
    for (int K = 0; K < 5; ++K) {
        auto *Button = new QRadioButton(KindText(K), rgCameraType);
        Button->setObjectName(QStringLiteral("rgCameraType%1").arg(K));
        CameraTypeButtons->addButton(Button, K);
        Kinds->addWidget(Button, K / 2, K % 2);
    }
    rgCameraType->setProperty("Tag", -1);
    Setting->addWidget(rgCameraType);
    auto *PathRow = new QHBoxLayout;
    EditSaveDir = Named(new QLineEdit(PanelSetting), "EditSaveDir");
    // Typed into or chosen with the folder picker (button or double click).
    EditSaveDir->installEventFilter(this);
    BtnSelPath = Named(new QPushButton(QStringLiteral("选择存放路径"), PanelSetting), "BtnSelPath");
    PathRow->addWidget(EditSaveDir, 1);
    PathRow->addWidget(BtnSelPath);
    Setting->addLayout(PathRow);
    auto *FormatRow = new QHBoxLayout;
    cbbSaveFormat = Named(new QComboBox(PanelSetting), "cbbSaveFormat");
    BtnNameFormat = Named(new QPushButton(QStringLiteral("命名格式设置"), PanelSetting), "BtnNameFormat");
    FormatRow->addWidget(new QLabel(QStringLiteral("保存格式"), PanelSetting));
    FormatRow->addWidget(cbbSaveFormat, 1);
    FormatRow->addWidget(BtnNameFormat);
    Setting->addLayout(FormatRow);
    PanelGif = Named(new QWidget(PanelSetting), "PanelGif");
    auto *GifRow = new QHBoxLayout(PanelGif);
    GifRow->setContentsMargins(0, 0, 0, 0);
    SlideSpeed = Named(new QSlider(Qt::Horizontal, PanelGif), "SlideSpeed");
    SlideSpeed->setRange(1, 5);
    SlideSpeed->setPageStep(1);
    LabelSpeed = Named(new QLabel(PanelGif), "LabelSpeed");
    LabelSpeed->setMinimumWidth(40);
    GifRow->addWidget(new QLabel(QStringLiteral("动画速度"), PanelGif));
    GifRow->addWidget(SlideSpeed, 1);
    GifRow->addWidget(LabelSpeed);
    Setting->addWidget(PanelGif);
    Right->addWidget(PanelSetting);

    cbAddFrame = Named(new QCheckBox(QStringLiteral("拍照时添加相框"), Client), "cbAddFrame");
    Right->addWidget(cbAddFrame);
    GroupFrame = Named(new QGroupBox(Client), "GroupFrame");
    auto *Frames = new QVBoxLayout(GroupFrame);
    auto *FrameRow = new QHBoxLayout;
    cbFrameType = Named(new QComboBox(GroupFrame), "cbFrameType");
    for (const char *Text : FrameTypeTexts)
        cbFrameType->addItem(QString::fromUtf8(Text));
    cbFrameClass = Named(new QComboBox(GroupFrame), "cbFrameClass");
    FrameRow->addWidget(cbFrameType);
    FrameRow->addWidget(cbFrameClass, 1);
    Frames->addLayout(FrameRow);
    lvFrameList = Named(new QTreeWidget(GroupFrame), "lvFrameList");
    lvFrameList->setHeaderLabels({QStringLiteral("插件名称"), QStringLiteral("作者")});
    lvFrameList->setRootIsDecorated(false);
    lvFrameList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Frames->addWidget(lvFrameList);
    Right->addWidget(GroupFrame, 1);

    auto *Buttons = new QGridLayout;
    BtnRecord = Named(new QPushButton(QStringLiteral("开始(&P)"), Client), "BtnRecord");
    BtnCancelMulti = Named(new QPushButton(QStringLiteral("停止(&T)"), Client), "BtnCancelMulti");
    BtnAdvance = Named(new QPushButton(QStringLiteral("高级选项"), Client), "BtnAdvance");
    BtnExit = Named(new QPushButton(QStringLiteral("退出(&E)"), Client), "BtnExit");
    BtnEsc = Named(new QPushButton(QStringLiteral("取消(&C)"), Client), "BtnEsc");
    BtnEsc->hide();
    SetCancelButton(BtnEsc);
    BtnCancelMulti->setEnabled(false);
    Buttons->addWidget(BtnRecord, 0, 0);
    Buttons->addWidget(BtnCancelMulti, 0, 1);
    Buttons->addWidget(BtnAdvance, 1, 0);
    Buttons->addWidget(BtnExit, 1, 1);
    Right->addLayout(Buttons);
    Main->addLayout(Right, 1);

    connect(BtnRecord, &QPushButton::clicked, this, [this] { BtnCapMultiClick(); });
    connect(BtnCancelMulti, &QPushButton::clicked, this, [this] { BtnCancelMultiClick(); });
    // 退出 always closes; Escape and a click on the shot only put the live picture back.
    connect(BtnExit, &QPushButton::clicked, this, [this] {
        HideShotPreview();
        BtnExitClick();
    });
    connect(BtnEsc, &QPushButton::clicked, this, [this] { BtnExitClick(); });
    connect(BtnAdvance, &QPushButton::clicked, this, [this] { BtnAdvanceClick(); });
    connect(BtnSelPath, &QPushButton::clicked, this, [this] { BtnSelPathClick(); });
    connect(BtnNameFormat, &QPushButton::clicked, this, [this] { BtnNameFormatClick(); });
    connect(CameraTypeButtons, &QButtonGroup::idClicked, this, [this] { rgCameraTypeClick(true); });
    connect(cbbSaveFormat, qOverload<int>(&QComboBox::activated), this, [this] { cbbSaveFormatSelect(); });
    connect(SlideSpeed, &QSlider::valueChanged, this, [this] { SlideSpeedChange(); });
    connect(VideoCapFilters, qOverload<int>(&QComboBox::activated), this, [this] { VideoCapFiltersSelect(true); });
    connect(VideoFormats, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!FFormatEventsOff)
            VideoFormatsSelect();
    });
    connect(AudioCapFilters, qOverload<int>(&QComboBox::activated), this, [this] { AudioCapFiltersSelect(); });
    connect(cbAddFrame, &QCheckBox::clicked, this, [this] { cbAddFrameClick(); });
    connect(cbFrameType, qOverload<int>(&QComboBox::activated), this, [this] { cbFrameTypeChange(); });
    connect(cbFrameClass, qOverload<int>(&QComboBox::activated), this, [this] { cbFrameClassClick(); });
    connect(lvFrameList, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FFrameEventsOff)
            lvFrameListChange();
    });
}

bool TfmRecord::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelPreview && Event->type() == QEvent::MouseButtonRelease)
        BtnExitClick();
    else if (Watched == EditSaveDir && Event->type() == QEvent::MouseButtonDblClick)
        BtnSelPathClick();
    return TForm::eventFilter(Watched, Event);
}

QString TfmRecord::IniFileName() const
{
    return RecordProgramFolder() + QStringLiteral("Ovix.ini");
}

int TfmRecord::CameraType() const
{
    return CameraTypeButtons->checkedId();
}

void TfmRecord::SetCameraType(int Kind)
{
    if (QAbstractButton *Button = CameraTypeButtons->button(Kind))
        Button->setChecked(true);
}

QString TfmRecord::SaveFolder() const
{
    return EditSaveDir->text().trimmed();
}

void TfmRecord::FormCreate()
{
    AdoptOwnProgramFolder();
    int Kind = 0, Format = 0, FrameType = 0, Speed = 3;
    bool Advance = false, AddFrame = false;
    try {
        TmhQuickIni Ini(IniFileName());
        EditSaveDir->setText(Ini.ReadWideString("Record", "SavePath", QString()));
        Kind = Ini.ReadInteger("Record", "CameraType", 0);
        Format = Ini.ReadInteger("Record", "SaveFormat", 0);
        // A prefix emptied in the file stays empty; only a missing key takes the default.
        TStringList Keys;
        Ini.ReadSection("Record", Keys);
        auto Prefix = [&](const char *Key, const QString &Default) {
            const AnsiString Name = AnsiString(Key) + "=";
            for (int I = 0; I < Keys.Count(); ++I)
                if (Keys[I].rfind(Name, 0) == 0)
                    return Ini.ReadWideString("Record", Key, QString());
            return Default;
        };
        PhotoPrefix = Prefix("Prefix0", QStringLiteral("照片"));
        VideoPrefix = Prefix("Prefix1", QStringLiteral("录象"));
        AnimationPrefix = Prefix("Prefix2", QStringLiteral("动画"));
        Advance = Ini.ReadBool("Record", "Advance", false);
        AddFrame = Ini.ReadBool("Record", "AddFrm", false);
        FrameType = Ini.ReadInteger("Record", "FrmType", 0);
        SavedFrameClass = Ini.ReadInteger("Record", "FrmClass", 0);
        SavedFrame = Ini.ReadInteger("Record", "Frame", 0);
        Speed = Ini.ReadInteger("Record", "GifSpeed", 3);
    } catch (...) {
    }
    SetCameraType(std::clamp(Kind, 0, 4));
    rgCameraTypeClick(false);
    cbbSaveFormat->setCurrentIndex(std::clamp(Format, 0, std::max(0, cbbSaveFormat->count() - 1)));
    cbAddFrame->setChecked(AddFrame);
    cbFrameType->setCurrentIndex(std::clamp(FrameType, 0, FrameTypeCount - 1));
    SlideSpeed->setValue(std::clamp(Speed, 1, 5));
    SlideSpeedChange();
    GroupDelay->setVisible(Advance);
    GroupCamera->setVisible(Advance);
    Capturing = false;
    LastFrameIndex = -1;
    cbFrameType->setEnabled(AddFrame);
    GroupFrame->setEnabled(AddFrame);
    resize(660, Advance ? 530 : 466);
}

void TfmRecord::FormDestroy()
{
    FDestroyed = true;
    try {
        TmhQuickIni Ini(IniFileName());
        Ini.WriteWideString("Record", "SavePath", SaveFolder());
        Ini.WriteInteger("Record", "CameraType", CameraType());
        Ini.WriteInteger("Record", "SaveFormat", cbbSaveFormat->currentIndex());
        Ini.WriteWideString("Record", "Prefix0", PhotoPrefix);
        Ini.WriteWideString("Record", "Prefix1", VideoPrefix);
        Ini.WriteWideString("Record", "Prefix2", AnimationPrefix);
        Ini.WriteBool("Record", "Advance", !GroupDelay->isHidden());
        Ini.WriteBool("Record", "AddFrm", cbAddFrame->isChecked());
        Ini.WriteInteger("Record", "FrmType", cbFrameType->currentIndex());
        Ini.WriteInteger("Record", "FrmClass", cbFrameClass->currentIndex());
        Ini.WriteInteger("Record", "Frame", lvFrameList->currentItem() ? lvFrameList->indexOfTopLevelItem(lvFrameList->currentItem()) : -1);
        Ini.WriteInteger("Record", "GifSpeed", SlideSpeed->value());
    } catch (...) {
    }
}

void TfmRecord::closeEvent(QCloseEvent *Event)
{
    if (BtnCancelMulti->isEnabled()) {
        try {
            BtnCancelMultiClick();
        } catch (...) {
        }
    }
    StopGraph();
    TForm::closeEvent(Event);
}

void TfmRecord::mousePressEvent(QMouseEvent *Event)
{
    // The whole client area drags the window like its caption.
    if (Event->button() == Qt::LeftButton)
        FDragOffset = Event->globalPosition().toPoint() - frameGeometry().topLeft();
    TForm::mousePressEvent(Event);
}

void TfmRecord::mouseMoveEvent(QMouseEvent *Event)
{
    if (Event->buttons() & Qt::LeftButton)
        move(Event->globalPosition().toPoint() - FDragOffset);
    TForm::mouseMoveEvent(Event);
}

// ---- Devices and the live picture ----

void TfmRecord::VideoCapFiltersSelect(bool BySender)
{
    const int Index = VideoCapFilters->currentIndex();
    if (Index < 0 || Index >= int(FVideoDevices.size())) {
        BtnRecord->setEnabled(false);
        return;
    }
    StopGraph();
    FSource = FVideoDevices[size_t(Index)].Open ? FVideoDevices[size_t(Index)].Open() : nullptr;
    if (!FSource) {
        BtnRecord->setEnabled(false);
        return;
    }
    FFormatEventsOff = true;
    VideoFormats->clear();
    for (const QString &Text : FSource->Formats())
        VideoFormats->addItem(StripFormatText(Text));
    FFormatEventsOff = false;
    SelectDefaultVideoFormat();
    if (BySender)
        VideoFormatsSelect();
    BtnRecord->setEnabled(true);
}

void TfmRecord::SelectDefaultVideoFormat()
{
    FFormatEventsOff = true;
    int Index = 0;
    for (int I = 0; I < VideoFormats->count(); ++I)
        if (VideoFormats->itemText(I).contains(QStringLiteral("640"))) {
            Index = I;
            break;
        }
    VideoFormats->setCurrentIndex(VideoFormats->count() > 0 ? Index : -1);
    FFormatEventsOff = false;
}

void TfmRecord::VideoFormatsSelect()
{
    StopGraph();
    StartPreview();
    Timer.setInterval(500);
    Timer.start();
}

void TfmRecord::AudioCapFiltersSelect()
{
    const int Index = AudioCapFilters->currentIndex();
    if (Index < 0 || Index >= int(FAudioDevices.size()) || !FAudioDevices[size_t(Index)].Open)
        return;
    if (FAudio)
        FAudio->Stop();
    FAudio = FAudioDevices[size_t(Index)].Open();
    AudioFormats->clear();
    InputLines->clear();
    if (!FAudio)
        return;
    for (const TAudioFormat &Format : FAudio->Formats())
        AudioFormats->addItem(StripFormatText(Format.Description()));
    AudioFormats->setCurrentIndex(AudioFormats->count() > 0 ? 0 : -1);
    const std::vector<TAudioInputLine> Lines = FAudio->InputLines();
    for (const TAudioInputLine &Line : Lines)
        InputLines->addItem(Line.Name);
    InputLines->setCurrentIndex(ChooseInputLine(Lines));
}

void TfmRecord::ApplyStreamFormats()
{
    if (FAudio) {
        if (AudioFormats->currentIndex() >= 0)
            FAudio->SelectFormat(AudioFormats->currentIndex());
        FAudio->SelectLine(InputLines->currentIndex());
    }
    if (FSource && VideoFormats->currentIndex() >= 0)
        FSource->SelectFormat(VideoFormats->currentIndex());
}

void TfmRecord::StartPreview()
{
    if (!FSource)
        return;
    ApplyStreamFormats();
    FSource->Start();
    FPreviewTimer.start(1000 / std::max(1, FSource->FrameRate()));
}

void TfmRecord::StopGraph()
{
    FPreviewTimer.stop();
    if (FSource)
        FSource->Stop();
    if (FAudio)
        FAudio->Stop();
}

void TfmRecord::PreviewTick()
{
    if (!FSource || !FSource->Active())
        return;
    const QImage Frame = FSource->LatestFrame();
    if (Frame.isNull())
        return;
    VideoWindow->SetFrame(Frame);
    if (!FWriter.IsOpen())
        return;
    bool Written = FWriter.WriteFrame(Frame, FSource->LatestFrameTime() - FRecordStart);
    if (Written && FAudio)
        Written = FWriter.WriteSound(FAudio->Read());
    if (!Written)
        FRecordProblem = QStringLiteral("视频保存失败（%1），录像已停止：").arg(FWriter.ErrorString()) + FVideoName;
    else if (FAudio && !FAudio->ErrorString().isEmpty())
        FRecordProblem = QStringLiteral("录像已停止（%1），已录下的部分保存在：").arg(FAudio->ErrorString()) + FVideoName;
    if (!FRecordProblem.isEmpty())
        BtnCancelMultiClick();
}

// ---- Settings ----

void TfmRecord::SetFormatList(const QStringList &Items)
{
    cbbSaveFormat->clear();
    cbbSaveFormat->addItems(Items);
    cbbSaveFormat->setCurrentIndex(0);
}

void TfmRecord::rgCameraTypeClick(bool BySender)
{
    const int Kind = CameraType();
    const int Old = rgCameraType->property("Tag").toInt();
    if (Kind == Old)
        return;
    rgCameraType->setProperty("Tag", Kind);
    LabelCapNum->setText(QStringLiteral("0"));
    LabelStatus->setText(KindText(Kind));
    PanelGif->setVisible(Kind == 3 || Kind == 4);
    const int Format = cbbSaveFormat->currentIndex();
    if (Kind == 2) {
        LabelCapNum->setText(QStringLiteral("0:0:0"));
        SetFormatList({QStringLiteral("ASF"), QStringLiteral("AVI")});
    } else if (Kind == 3 || Kind == 4) {
        LabelStatus->setText(QStringLiteral("录制") + KindText(Kind));
        SetFormatList({QStringLiteral("GIF")});
    } else if (Old > 1 || cbbSaveFormat->count() == 0) {
        SetFormatList({QStringLiteral("JPG"), QStringLiteral("BMP")});
    }
    if (!BySender) {
        if (Format >= 0 && Format < cbbSaveFormat->count())
            cbbSaveFormat->setCurrentIndex(Format);
        return;
    }
    if (Kind > 1 || Old > 1)
        cbbSaveFormat->setCurrentIndex(0);
    cbbSaveFormatSelect();
    cbAddFrameClick();
}

void TfmRecord::cbbSaveFormatSelect()
{
    const int Kind = CameraType();
    if (Kind == 2) {
        const bool Avi = cbbSaveFormat->currentIndex() == 1;
        VideoFormats->setEnabled(Avi);
        lblSize->setText(Avi ? QStringLiteral("AVI视频文件较大") : QStringLiteral("ASF只支持320*240"));
    } else if (Kind == 3 || Kind == 4) {
        VideoFormats->setEnabled(true);
        lblSize->setText(QStringLiteral("不超过 %1 帧").arg(MaxGifFrames));
    } else {
        VideoFormats->setEnabled(true);
        lblSize->clear();
    }
}

void TfmRecord::SlideSpeedChange()
{
    switch (SlideSpeed->value()) {
    case 1:
        LabelSpeed->setText(QStringLiteral("很慢"));
        break;
    case 2:
        LabelSpeed->setText(QStringLiteral("慢"));
        break;
    case 4:
        LabelSpeed->setText(QStringLiteral("快"));
        break;
    case 5:
        LabelSpeed->setText(QStringLiteral("很快"));
        break;
    default:
        LabelSpeed->setText(QStringLiteral("中"));
    }
}

void TfmRecord::BtnAdvanceClick()
{
    const bool Show = GroupDelay->isHidden();
    GroupDelay->setVisible(Show);
    GroupCamera->setVisible(Show);
    resize(width(), Show ? 530 : 466);
}

void TfmRecord::BtnSelPathClick()
{
    QString Folder;
    if (SelectFolderRemembered(SaveFolder(), QStringLiteral("选择录象的存放路径："), Folder))
        EditSaveDir->setText(AnsiToWide(WideToAnsiPath(Folder)));
}

void TfmRecord::BtnNameFormatClick()
{
    const int Kind = CameraType();
    const int Format = cbbSaveFormat->currentIndex();
    if (Kind == 2)
        VideoPrefix = ShowCaptureNameFormat(VideoPrefix, Format == 0 ? QStringLiteral(".asf") : QStringLiteral(".avi"));
    else if (Kind >= 3)
        AnimationPrefix = ShowCaptureNameFormat(AnimationPrefix, QStringLiteral(".gif"));
    else
        PhotoPrefix = ShowCaptureNameFormat(PhotoPrefix, Format == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
}

void TfmRecord::BtnExitClick()
{
    if (!PanelPreview->isHidden()) {
        HideShotPreview();
        return;
    }
    close();
}

void TfmRecord::HideShotPreview()
{
    TimerShotPreview.stop();
    PanelPreview->hide();
    PanelPreview->clear();
}

// ---- Runs ----

bool TfmRecord::CheckSaveFolder()
{
    const QString Folder = SaveFolder();
    if (Folder.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择保存路径！"));
        return false;
    }
    if (!QFileInfo(Folder).isDir()) {
        ShowInfoBox(QStringLiteral("选择的保存路径不存在，请重新选择！"));
        EditSaveDir->clear();
        return false;
    }
    return true;
}

QString TfmRecord::NewFileName(const QString &Prefix, const QString &TimePattern, const QString &Extension) const
{
    QString Folder = SaveFolder();
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    const QString Base = Folder + Prefix + Now().toString(TimePattern);
    // A running number keeps products of the same second apart.
    for (int N = 1;; ++N) {
        const QString Name = Base + QStringLiteral("-%1").arg(N, 5, 10, QLatin1Char('0')) + Extension;
        if (!QFileInfo::exists(Name))
            return Name;
    }
}

void TfmRecord::SetRunControls(bool Running)
{
    PanelSetting->setEnabled(!Running);
    GroupCamera->setEnabled(!Running);
    GroupDelay->setEnabled(!Running);
}

void TfmRecord::BtnCapMultiClick()
{
    const int Kind = CameraType();
    if (BtnRecord->property("Tag").toInt() == 1) {
        if (!TimerSleep.isActive() && Capturing)
            TakeSnapshot();
        return;
    }
    if (Capturing)
        return;
    HideShotPreview();
    Capturing = true;
    if (!CheckSaveFolder()) {
        Capturing = false;
        return;
    }
    if (Kind != 0) {
        SetRunControls(true);
        BtnRecord->setEnabled(Kind == 4);
        BtnCancelMulti->setEnabled(true);
        if (Kind >= 3)
            GifFrames.clear();
        if (Kind == 4) {
            BtnRecord->setText(QStringLiteral("再拍一帧(&P)"));
            BtnRecord->setProperty("Tag", 1);
        }
    }
    if (Kind == 2) {
        // A recording that cannot start leaves the window ready for the next try.
        if (!StartVideoRecording()) {
            BtnCancelMultiClick();
            return;
        }
        Timer.start();
        return;
    }
    const int Delay = udSingleDelay->value();
    if (Delay > 0) {
        TimerSleep.setInterval(Delay * 1000);
        TimerSleep.start();
    } else {
        TimerSleepTimer();
    }
}

bool TfmRecord::StartVideoRecording()
{
    LabelStatus->setText(QStringLiteral("正在录像..."));
    LabelCapNum->setVisible(true);
    const bool Asf = cbbSaveFormat->currentIndex() == 0;
    const QString Name = NewFileName(VideoPrefix,
                                     VideoPrefix.isEmpty() ? QStringLiteral("yyyyMMdd_HHmmss") : QStringLiteral("_yyyyMMdd_HHmmss"),
                                     Asf ? QStringLiteral(".asf") : QStringLiteral(".avi"));
    return Asf ? StartAsfCapture(Name) : StartAviCapture(Name);
}

bool TfmRecord::StartAviCapture(const QString &FileName)
{
    return StartCapture(FileName, TCaptureContainer::Avi);
}

bool TfmRecord::StartAsfCapture(const QString &FileName)
{
    return StartCapture(FileName, TCaptureContainer::Asf);
}

bool TfmRecord::StartCapture(const QString &FileName, TCaptureContainer Container)
{
    FVideoName = FileName;
    FRecordProblem.clear();
    ApplyStreamFormats();
    // The sound goes into the file with the picture: without a microphone there is no recording.
    if (!FAudio) {
        ShowInfoBox(QStringLiteral("无法录制视频：没有找到音频输入设备（麦克风）。"));
        return false;
    }
    if (!FSource || !FSource->Active())
        StartPreview();
    const QImage First = FSource ? FSource->LatestFrame() : QImage();
    if (First.isNull()) {
        ShowInfoBox(QStringLiteral("无法录制视频：摄像头没有送出画面。"));
        return false;
    }
    const TAudioFormat Sound = FAudio->Format();
    if (!FWriter.Open(FileName, Container, First.size(), FSource->FrameRate(), &Sound)) {
        ShowInfoBox(QStringLiteral("无法创建视频文件（%1）：").arg(FWriter.ErrorString()) + FileName);
        return false;
    }
    if (!FAudio->Start()) {
        FWriter.Close();
        QFile::remove(FileName);
        ShowInfoBox(QStringLiteral("无法录制视频：音频设备无法录音（%1）。").arg(FAudio->ErrorString()));
        return false;
    }
    FRecordStart = FSource->LatestFrameTime();
    if (!FWriter.WriteFrame(First, 0)) {
        FAudio->Stop();
        FWriter.Close();
        QFile::remove(FileName);
        ShowInfoBox(QStringLiteral("无法创建视频文件（%1）：").arg(FWriter.ErrorString()) + FileName);
        return false;
    }
    return true;
}

void TfmRecord::EndVideoRecording()
{
    if (FAudio)
        FAudio->Stop();
    QString Problem = FRecordProblem;
    FRecordProblem.clear();
    if (FWriter.IsOpen() && !FWriter.Close() && Problem.isEmpty())
        Problem = QStringLiteral("视频保存失败（%1）：").arg(FWriter.ErrorString()) + FVideoName;
    if (!Problem.isEmpty())
        ShowInfoBox(Problem);
}

void TfmRecord::TimerSleepTimer()
{
    TimerSleep.stop();
    const int Kind = CameraType();
    if (Kind == 0) {
        TakeSnapshot();
    } else if (Kind == 1 || Kind == 3 || Kind == 4) {
        LabelCapNum->setText(QStringLiteral("0"));
        TimerTag = udInterval->value();
        if (Timer.interval() < 1000)
            Timer.setInterval(1000);
        TimerTimer();
    }
    // A single shot always ends its run, also while the window's first tick is pending.
    if (Kind == 0 || (!Timer.isActive() && Kind != 4))
        BtnCancelMultiClick();
}

void TfmRecord::TimerTimer()
{
    Timer.stop();
    if (Timer.interval() < 1000) {
        Timer.setInterval(1000);
        ShowFramePreview();
        return;
    }
    if (!Capturing)
        return;
    const int Kind = CameraType();
    if (Kind == 2) {
        if (FWriter.IsOpen()) {
            const int64_t Ms = FWriter.PositionMs();
            LabelCapNum->setText(QStringLiteral("%1:%2:%3").arg(Ms / 3600000).arg(Ms / 60000 % 60).arg(Ms / 1000 % 60));
        }
    } else if (Kind == 1 || Kind == 3 || Kind == 4) {
        if (++TimerTag >= udInterval->value()) {
            TimerTag = 0;
            TakeSnapshot();
        }
    }
    if (Kind != 4 && Capturing)
        Timer.start();
}

int TfmRecord::ShotCount() const
{
    return LabelCapNum->text().toInt();
}

void TfmRecord::TakeSnapshot()
{
    const int Kind = CameraType();
    const QString Extension =
        (Kind >= 3 || cbbSaveFormat->currentIndex() == 0) ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
    const QString Name = NewFileName(PhotoPrefix, QStringLiteral("yyyyMMdd HHmmss"), Extension);
    PreviewPicture.Assign(nullptr);
    if (!Capturing || !FSource)
        return;
    if (!FSource->Active())
        StartPreview();
    const QImage Frame = FSource->LatestFrame();
    if (Frame.isNull() || Frame.height() == 0 || !Capturing)
        return;
    PreviewPicture.FromQImage(Frame.convertToFormat(QImage::Format_RGB888));
    PreviewPicture.SetPixelFormat(pf24bit);
    if (cbAddFrame->isChecked() && !FrameProperty.FrameFile.isEmpty())
        ApplyPhotoFrame(PreviewPicture, FrameProperty.FrameFile);
    LabelCapNum->setText(QString::number(ShotCount() + 1));
    if (!SaveCapturedPicture(PreviewPicture, Name))
        ShowInfoBox(QStringLiteral("照片保存失败：") + Name);
    if (Kind == 0) {
        ShowShotPreview();
    } else if (Kind >= 3) {
        GifFrames << Name;
        if (ShotCount() >= MaxGifFrames && Capturing)
            BtnCancelMultiClick();
    }
}

void TfmRecord::ShowShotPreview()
{
    const QImage Picture = PreviewPicture.ToQImage();
    int W = 0, H = 0;
    if (!CalcFitSize(Picture.width(), Picture.height(), PanelPreview->width(), PanelPreview->height(), W, H))
        return;
    PanelPreview->setPixmap(QPixmap::fromImage(Picture.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    PanelPreview->show();
    PanelPreview->raise();
    TimerShotPreview.start();
}

void TfmRecord::BtnCancelMultiClick()
{
    if (!Capturing)
        return;
    Timer.stop();
    Capturing = false;
    const int Kind = CameraType();
    if (Kind == 2) {
        EndVideoRecording();
        StopGraph();
        StartPreview();
        LabelStatus->setText(KindText(Kind));
    } else if (Kind == 3 || Kind == 4) {
        const QString Name = NewFileName(AnimationPrefix, QStringLiteral("yyyyMMdd HHmmss"), QStringLiteral(".gif"));
        const int Delay = GifDelay(SlideSpeed->value());
        const int Count = int(GifFrames.size());
        LabelStatus->setText(QStringLiteral("保存动画，共%1帧").arg(Count));
        LabelCapNum->hide();
        SaveGifProgress->setRange(0, 3 * Count + 2);
        SaveGifProgress->setValue(0);
        SaveGifProgress->show();
        std::unique_ptr<TGifPicture> Gif = NewQuantizedGif();
        int Added = 0;
        try {
            for (int I = 0; I < Count; ++I) {
                PreviewPicture.Assign(nullptr);
                if (!RecordHostLoadImage(PreviewPicture, GifFrames[I]) || PreviewPicture.Empty())
                    continue;
                SaveGifProgress->setValue(3 * I + 1);
                ExternalColorQuantize(&PreviewPicture);
                SaveGifProgress->setValue(3 * I + 2);
                if (AddGifFrame(PreviewPicture, *Gif, Delay, false, clWhite, 1))
                    ++Added;
                SaveGifProgress->setValue(3 * I + 3);
            }
        } catch (...) {
        }
        SaveGifProgress->setValue(SaveGifProgress->maximum() - 1);
        bool Saved = false;
        if (Added > 0) {
            try {
                Saved = Gif->SaveToWideFile(Name);
            } catch (...) {
                Saved = false;
            }
            if (Saved)
                ShowShotPreview();
        }
        SaveGifProgress->setValue(SaveGifProgress->maximum());
        // The frames go only once the animation is safely written.
        if (Saved) {
            for (const QString &Frame : GifFrames)
                QFile::remove(Frame);
            GifFrames.clear();
        } else if (Count > 0) {
            ShowInfoBox(QStringLiteral("动画保存失败，拍摄的 %1 帧照片保留在：").arg(Count) + SaveFolder());
        }
        LabelStatus->setText(QStringLiteral("录制") + KindText(Kind));
        LabelCapNum->setText(QStringLiteral("0"));
        LabelCapNum->show();
        SaveGifProgress->hide();
    }
    SetRunControls(false);
    BtnRecord->setEnabled(true);
    BtnCancelMulti->setEnabled(false);
    BtnRecord->setText(QStringLiteral("开始(&P)"));
    BtnRecord->setProperty("Tag", 0);
}

// ---- Frame choice ----

void TfmRecord::ListFrameClasses()
{
    QStringList Captions;
    ListRecordFrameClasses(cbFrameType->currentIndex(), FrameClasses, Captions);
    cbFrameClass->clear();
    cbFrameClass->addItems(Captions);
    cbFrameClass->setCurrentIndex(Captions.isEmpty() ? -1 : 0);
}

void TfmRecord::ListFrames()
{
    FFrameEventsOff = true;
    lvFrameList->clear();
    const int Class = cbFrameClass->currentIndex();
    if (Class >= 0 && Class < FrameClasses.size())
        for (const TRecordFrameItem &Item : ScanFrameFolder(cbFrameType->currentIndex(), FrameClasses[Class])) {
            auto *Row = new QTreeWidgetItem(lvFrameList, {Item.Name, Item.Author});
            Row->setData(0, Qt::UserRole, Item.RelativePath);
        }
    FFrameEventsOff = false;
}

void TfmRecord::lvFrameListChange()
{
    QTreeWidgetItem *Item = lvFrameList->currentItem();
    const int Index = Item ? lvFrameList->indexOfTopLevelItem(Item) : -1;
    if (Index == LastFrameIndex || Index == -1)
        return;
    LastFrameIndex = Index;
    ChooseRecordFrame(Item->text(0), Item->data(0, Qt::UserRole).toString(), cbFrameType->currentIndex(),
                      cbFrameClass->currentIndex(), Index);
    ShowFramePreview();
}

void TfmRecord::cbFrameClassClick()
{
    if (cbFrameClass->currentIndex() < 0) {
        lvFrameList->clear();
        FrameProperty.FrameFile.clear();
        ShowFramePreview();
        return;
    }
    ListFrames();
    if (lvFrameList->topLevelItemCount() > 0) {
        FFrameEventsOff = true;
        lvFrameList->setCurrentItem(lvFrameList->topLevelItem(0));
        FFrameEventsOff = false;
    }
    LastFrameIndex = -1;
    if (Timer.interval() >= 1000)
        lvFrameListChange();
}

void TfmRecord::cbFrameTypeChange()
{
    ListFrameClasses();
    if (Timer.interval() >= 1000)
        cbFrameClassClick();
}

void TfmRecord::cbAddFrameClick()
{
    cbFrameType->setEnabled(cbAddFrame->isChecked());
    GroupFrame->setEnabled(cbAddFrame->isChecked());
    ShowFramePreview();
}

void TfmRecord::ShowFramePreview()
{
    const int Kind = FrameProperty.FrameKind;
    QImage Overlay;
    QRgb Key = 0;
    if (!cbAddFrame->isChecked() || CameraType() == 2 || (Kind != fkPhotoFrame && Kind != fkBigHeadFrame) ||
        FrameProperty.FrameFile.isEmpty() ||
        !BuildFrameOverlay(FrameProperty.FrameFile, FrameCameraAddFrm1->size(), Overlay, Key)) {
        FrameCameraAddFrm1->ClearFrame();
        return;
    }
    FrameCameraAddFrm1->DrawFramePreview(Overlay, Key);
}

// ---- Entry ----

void ShowRecordWindow()
{
    std::vector<TCameraDevice> Devices = CameraProvider().VideoDevices();
    if (Devices.empty()) {
        ShowInfoBox(QStringLiteral("没有安装摄像头，或摄像头存在问题无法调用！"));
        return;
    }
    std::vector<TAudioDevice> Audio =
        CameraProvider().AudioDevices ? CameraProvider().AudioDevices() : std::vector<TAudioDevice>();
    std::unique_ptr<TfmRecord> Form;
    try {
        Form = std::make_unique<TfmRecord>(std::move(Devices), std::move(Audio));
        Form->VideoCapFilters->setCurrentIndex(0);
        Form->VideoCapFiltersSelect(false);
        if (Form->AudioCapFilters->count() > 0)
            Form->AudioCapFilters->setCurrentIndex(0);
        Form->AudioCapFiltersSelect();
        Form->cbbSaveFormatSelect();
        Form->StartPreview();
        Form->ListFrameClasses();
        if (Form->SavedFrameClass >= 0 && Form->SavedFrameClass < Form->cbFrameClass->count())
            Form->cbFrameClass->setCurrentIndex(Form->SavedFrameClass);
        Form->ListFrames();
        if (Form->SavedFrame >= 0 && Form->SavedFrame < Form->lvFrameList->topLevelItemCount())
            Form->lvFrameList->setCurrentItem(Form->lvFrameList->topLevelItem(Form->SavedFrame));
        Form->LastFrameIndex = -1;
        Form->lvFrameListChange();
        Form->Timer.setInterval(500);
        Form->Timer.start();
        Form->ShowModal();
    } catch (...) {
    }
    if (Form)
        Form->StopGraph();
}
