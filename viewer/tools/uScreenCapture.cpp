#include "viewer/tools/uScreenCapture.h"

#include "viewer/uView.h"

#include "codecs/JPEG_IO.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/forms/Named.h"
#include "platform/screen/GlobalHotKey.h"
#include "platform/screen/ScreenWindows.h"
#include "viewer/tools/uScrCapSel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TfmScreenCapture *fmScreenCapture = nullptr;


// ---- rules and names

bool ApplyCaptureRadioRules(int Source, int &Trigger, int &Destination)
{
    if (Source == 3 && Trigger != 0)
        Trigger = 0;
    if (Trigger != 0)
        Destination = 0;
    return Trigger == 0;
}

Qt::KeyboardModifiers CaptureModifiers(int ModifierItem)
{
    Qt::KeyboardModifiers Mods;
    if (ModifierItem == 1 || ModifierItem == 4 || ModifierItem == 5)
        Mods |= Qt::ControlModifier;
    if (ModifierItem == 2 || ModifierItem == 4 || ModifierItem == 6)
        Mods |= Qt::AltModifier;
    if (ModifierItem == 3 || ModifierItem == 5 || ModifierItem == 6)
        Mods |= Qt::ShiftModifier;
    return Mods;
}

int CaptureKey(int KeyItem)
{
    if (KeyItem >= 0 && KeyItem < 10)
        return Qt::Key_0 + KeyItem;
    if (KeyItem >= 10 && KeyItem < 36)
        return Qt::Key_A + KeyItem - 10;
    if (KeyItem >= 36 && KeyItem < 48)
        return Qt::Key_F1 + KeyItem - 36;
    return 0;
}

QStringList CaptureModifierItems()
{
    return {QString(),           QStringLiteral("Ctrl"),       QStringLiteral("Alt"),      QStringLiteral("Shift"),
            QStringLiteral("Ctrl+Alt"), QStringLiteral("Ctrl+Shift"), QStringLiteral("Shift+Alt")};
}

QStringList CaptureKeyItems()
{
    QStringList Keys;
    for (char C = '0'; C <= '9'; ++C)
        Keys << QString(QLatin1Char(C));
    for (char C = 'A'; C <= 'Z'; ++C)
        Keys << QString(QLatin1Char(C));
    for (int F = 1; F <= 12; ++F)
        Keys << QStringLiteral("F%1").arg(F);
    return Keys;
}

QString CaptureTrayHint(int ModifierItem, int KeyItem)
{
    const QString Modifier = CaptureModifierItems().value(ModifierItem);
    const QString Key = CaptureKeyItems().value(KeyItem);
    return QStringLiteral("点击退出捕捉并恢复Ovix\r\n按") + (Modifier.isEmpty() ? QString() : Modifier + QLatin1Char('+')) +
           Key + QStringLiteral("开始捕捉");
}

QString CaptureFileName(const QString &Prefix, int Counter)
{
    return Prefix + QStringLiteral("%1").arg(Counter, 3, 10, QLatin1Char('0')) + QStringLiteral(".jpg");
}

QString CaptureTargetName(const QString &FileName)
{
    if (IsSavableFileType(WideToAnsiPath(FileName)))
        return FileName;
    const QFileInfo Info(FileName);
    const QString Suffix = Info.suffix();
    const QString Base = Suffix.isEmpty() ? FileName : FileName.left(FileName.size() - Suffix.size() - 1);
    return Base + QStringLiteral(".jpg");
}

QRect ScreenAreaWithoutPanels(const QRect &Screen, const QRect &Available)
{
    const QRect Area = Available.intersected(Screen);
    return Area.isEmpty() ? Screen : Area;
}

// ---- the window

namespace {

QButtonGroup *RadioGroup(QGroupBox *Box, const QStringList &Items)
{
    auto *Group = new QButtonGroup(Box);
    auto *Column = new QVBoxLayout(Box);
    for (int I = 0; I < Items.size(); ++I) {
        auto *Radio = new QRadioButton(Items[I], Box);
        Radio->setObjectName(QStringLiteral("%1_%2").arg(Box->objectName()).arg(I));
        Group->addButton(Radio, I);
        Column->addWidget(Radio);
    }
    Group->button(0)->setChecked(true);
    return Group;
}

void CheckItem(QButtonGroup *Group, int Index)
{
    if (QAbstractButton *Button = Group->button(Index))
        Button->setChecked(true);
}

QRect WholeScreen()
{
    QScreen *Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->geometry() : QRect();
}

// The pointer as the desktop draws it by default: a black arrow with a white
// edge, its hot spot at the tip.
void DrawPointer(QImage &Picture, QPoint Tip)
{
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing);
    const QPointF Arrow[] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
    QPolygonF Shape;
    for (const QPointF &Point : Arrow)
        Shape << Point + QPointF(Tip);
    P.setPen(QPen(Qt::white, 1));
    P.setBrush(Qt::black);
    P.drawPolygon(Shape);
}

} // namespace

TfmScreenCapture::TfmScreenCapture(TCaptureHost &Host, QWidget *Parent) : TForm(Parent), FHost(Host)
{
    setObjectName(QStringLiteral("fmScreenCapture"));
    SetCaption(QStringLiteral("屏捕设置"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FGlobalKey = new TGlobalHotKey(this);
    FGlobalKey->OnPressed = [this] {
        QMetaObject::invokeMethod(this, [this] { SysHotkeysHotKey(true); }, Qt::QueuedConnection);
    };
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Grid = new QGridLayout(Client);

    rbSource = Named(new QGroupBox(QStringLiteral("捕捉内容"), Client), "rbSource");
    SourceGroup = RadioGroup(rbSource, {QStringLiteral("活动窗口"), QStringLiteral("整个屏幕"),
                                        QStringLiteral("整个屏幕(不含任务条)"), QStringLiteral("鼠标选取(不能多次捕捉)"),
                                        QStringLiteral("鼠标指向的对象")});
    rbDest = Named(new QGroupBox(QStringLiteral("保存到"), Client), "rbDest");
    DestGroup = RadioGroup(rbDest, {QStringLiteral("Ovix收藏夹->屏捕区"), QStringLiteral("剪贴板(在目标图片Ctrl+V粘贴)"),
                                    QStringLiteral("文件")});
    rbHotKey = Named(new QGroupBox(QStringLiteral("捕捉操作设置"), Client), "rbHotKey");
    HotKeyGroup = new QButtonGroup(rbHotKey);
    auto *Triggers = new QGridLayout(rbHotKey);
    const QStringList TriggerItems{QStringLiteral("热键单次捕捉："), QStringLiteral("定时多次捕捉："),
                                   QStringLiteral("热键多次捕捉：")};
    for (int I = 0; I < 3; ++I) {
        auto *Radio = new QRadioButton(TriggerItems[I], rbHotKey);
        Radio->setObjectName(QStringLiteral("rbHotKey_%1").arg(I));
        HotKeyGroup->addButton(Radio, I);
        Triggers->addWidget(Radio, I, 0);
    }
    HotKeyGroup->button(0)->setChecked(true);
    auto Combo = [this](const char *Name, const QStringList &Items) {
        auto *Box = Named(new QComboBox(rbHotKey), Name);
        Box->addItems(Items);
        return Box;
    };
    cbCtrlKey = Combo("cbCtrlKey", CaptureModifierItems());
    cbKey = Combo("cbKey", CaptureKeyItems());
    ComboBox1 = Combo("ComboBox1", CaptureModifierItems());
    ComboBox2 = Combo("ComboBox2", CaptureKeyItems());
    EditTimer = Named(new QLineEdit(rbHotKey), "EditTimer");
    EditTimer->setValidator(new QIntValidator(0, 999999, EditTimer));
    EditTimer->setMaximumWidth(60);
    Triggers->addWidget(cbCtrlKey, 0, 1);
    Triggers->addWidget(new QLabel(QStringLiteral("+"), rbHotKey), 0, 2);
    Triggers->addWidget(cbKey, 0, 3);
    Triggers->addWidget(EditTimer, 1, 1);
    Triggers->addWidget(new QLabel(QStringLiteral("秒"), rbHotKey), 1, 2);
    Triggers->addWidget(ComboBox1, 2, 1);
    Triggers->addWidget(new QLabel(QStringLiteral("+"), rbHotKey), 2, 2);
    Triggers->addWidget(ComboBox2, 2, 3);
    // Without a desktop-wide grab the keys reach only this program's windows.
    if (!TGlobalHotKey::Available()) {
        lblHotKeyScope = Named(new QLabel(QStringLiteral("此桌面(如Wayland)不支持全局热键：热键只在Ovix窗口处于前台时有效"),
                                          rbHotKey),
                               "lblHotKeyScope");
        lblHotKeyScope->setWordWrap(true);
        Triggers->addWidget(lblHotKeyScope, 3, 0, 1, 4);
    }

    cbBeep = Named(new QCheckBox(QStringLiteral("成功后响铃提醒"), Client), "cbBeep");
    cbMouse = Named(new QCheckBox(QStringLiteral("捕捉鼠标"), Client), "cbMouse");
    cbMouse->setChecked(true);
    Label1 = Named(new QLabel(QStringLiteral("1.多次捕捉按序号保存到屏捕区\r\n2.右下角托盘中双击Ovix图标将退出捕捉"), Client),
                   "Label1");
    Button1 = Named(new QPushButton(QStringLiteral("开始捕捉"), Client), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("取消(&C)"), Client), "Button2");
    SetCancelButton(Button2); // Esc

    Grid->addWidget(rbSource, 0, 0, 2, 1);
    Grid->addWidget(rbDest, 0, 1);
    Grid->addWidget(rbHotKey, 1, 1);
    auto *Checks = new QHBoxLayout;
    Checks->addWidget(cbBeep);
    Checks->addWidget(cbMouse);
    Checks->addStretch(1);
    Grid->addLayout(Checks, 2, 0, 1, 2);
    Grid->addWidget(Label1, 3, 0, 1, 2);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(Button1);
    Buttons->addWidget(Button2);
    Grid->addLayout(Buttons, 4, 0, 1, 2);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    TimerCapObject = Named(new QTimer(this), "TimerCapObject");
    TimerCapObject->setSingleShot(true);
    TimerCapObject->setInterval(50);
    TimerPointer = Named(new QTimer(this), "TimerPointer");
    TimerPointer->setInterval(150);

    connect(SourceGroup, &QButtonGroup::idClicked, this, [this] { ApplyRadioRules(); });
    connect(HotKeyGroup, &QButtonGroup::idClicked, this, [this] { ApplyRadioRules(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [] {
        PostViewAction(2, 100, [] { StopScreenCapture(); });
    });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(TimerCapObject, &QTimer::timeout, this, [this] { TimerCapObjectTimer(); });
    connect(TimerPointer, &QTimer::timeout, this, [this] { PollPointer(); });
    FormCreate();
}

TfmScreenCapture::~TfmScreenCapture()
{
    PauseCapture();
    delete FOutline;
    if (fmScreenCapture == this) {
        fmScreenCapture = nullptr;
        FHost.SetTrayMenu(true);
        FHost.SetTrayHint(QStringLiteral("Ovix彩图坊"));
    }
}

void TfmScreenCapture::FormCreate()
{
    Armed = false;
    LastWindow = QRect();
    fmScreenCapture = this;
    try {
        ReadSettings();
    } catch (...) {
    }
    CaptureBitmap.SetPixelFormat(pf24bit);
    // The active window and the window under the pointer are known on X11 only.
    const bool Windows = ScreenWindowsAvailable();
    for (int Item : {0, 4})
        SourceGroup->button(Item)->setEnabled(Windows);
    if (!Windows && (Source() == 0 || Source() == 4))
        SetSource(1);
}

QString TfmScreenCapture::IniFile() const
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini");
}

int TfmScreenCapture::Source() const { return SourceGroup->checkedId(); }
int TfmScreenCapture::Destination() const { return DestGroup->checkedId(); }
int TfmScreenCapture::Trigger() const { return HotKeyGroup->checkedId(); }
void TfmScreenCapture::SetSource(int Value) { CheckItem(SourceGroup, Value); }
void TfmScreenCapture::SetDestination(int Value) { CheckItem(DestGroup, Value); }
void TfmScreenCapture::SetTrigger(int Value) { CheckItem(HotKeyGroup, Value); }

void TfmScreenCapture::ReadSettings()
{
    TmhQuickIni Ini(IniFile());
    const AnsiString Section = "ScreenCapture";
    SetSource(Ini.ReadInteger(Section, "Source", 0));
    SetDestination(Ini.ReadInteger(Section, "Destination ", 0));
    SetTrigger(Ini.ReadInteger(Section, "Hotkey", 0));
    cbCtrlKey->setCurrentIndex(Ini.ReadInteger(Section, "CtrlKey", 1));
    cbKey->setCurrentIndex(Ini.ReadInteger(Section, "Key", 25));
    EditTimer->setText(AnsiToWide(Ini.ReadString(Section, "TimerInterval", "3")));
    ComboBox1->setCurrentIndex(Ini.ReadInteger(Section, "MCtrlKey", 1));
    ComboBox2->setCurrentIndex(Ini.ReadInteger(Section, "MKey", 25));
    cbBeep->setChecked(Ini.ReadBool(Section, "Beep", true));
}

void TfmScreenCapture::WriteSettings()
{
    bool Number = false;
    int Seconds = EditTimer->text().trimmed().toInt(&Number);
    if (!Number)
        Seconds = 3;
    EditTimer->setText(QString::number(Seconds));
    TmhQuickIni Ini(IniFile());
    const AnsiString Section = "ScreenCapture";
    Ini.WriteInteger(Section, "Source", Source());
    Ini.WriteInteger(Section, "Destination ", Destination());
    Ini.WriteInteger(Section, "Hotkey", Trigger());
    Ini.WriteInteger(Section, "CtrlKey", cbCtrlKey->currentIndex());
    Ini.WriteInteger(Section, "Key", cbKey->currentIndex());
    Ini.WriteString(Section, "TimerInterval", WideToAnsi(EditTimer->text()));
    Ini.WriteBool(Section, "Beep", cbBeep->isChecked());
    Ini.WriteInteger(Section, "MCtrlKey", ComboBox1->currentIndex());
    Ini.WriteInteger(Section, "MKey", ComboBox2->currentIndex());
}

void TfmScreenCapture::ApplyRadioRules()
{
    int Trig = Trigger(), Dest = Destination();
    const bool DestEnabled = ApplyCaptureRadioRules(Source(), Trig, Dest);
    SetTrigger(Trig);
    SetDestination(Dest);
    rbDest->setEnabled(DestEnabled);
}

void TfmScreenCapture::Button1Click()
{
    Counter = 0;
    FilePrefix = WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.CaptureFolder))) + QStringLiteral("屏捕") +
                 QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss"));
    const int Trig = Trigger();
    if (Trig == 1) {
        // Timed shots; Ctrl+P ends them. A desktop that has the key taken
        // leaves the tray to end them.
        HotKey = QKeySequence(Qt::CTRL | Qt::Key_P);
        if (TGlobalHotKey::Available() && !FGlobalKey->Register(Qt::Key_P, Qt::ControlModifier)) {
            FHotKeyOn = false;
            ShowInfoBox(QStringLiteral("不能注册热键，要结束定时捕捉请双击任务托盘的Ovix图标！"));
        } else {
            FHotKeyOn = true;
            ShowInfoBox(QStringLiteral("结束定时捕捉请按 Ctrl+P ！"));
        }
        FHost.SetTrayHint(QStringLiteral("点击退出捕捉并恢复Ovix"));
        bool Number = false;
        int Seconds = EditTimer->text().trimmed().toInt(&Number);
        if (!Number)
            Seconds = 3;
        Timer1->setInterval(std::max(1, Seconds) * 1000);
        Repeat = true;
        Timer1->start();
    } else {
        QComboBox *Mods = Trig == 0 ? cbCtrlKey : ComboBox1;
        QComboBox *Keys = Trig == 0 ? cbKey : ComboBox2;
        const int Key = CaptureKey(Keys->currentIndex());
        if (Key == 0) {
            ShowInfoBox(QStringLiteral("请选择热键！"));
            return;
        }
        const int ModItem = std::max(0, Mods->currentIndex());
        HotKey = QKeySequence(QKeyCombination(CaptureModifiers(ModItem), Qt::Key(Key)));
        if (TGlobalHotKey::Available() && !FGlobalKey->Register(Key, CaptureModifiers(ModItem))) {
            ShowInfoBox(QStringLiteral("不能注册热键，请选择其它热键！"));
            return;
        }
        FHotKeyOn = true;
        FHost.SetTrayHint(CaptureTrayHint(ModItem, Keys->currentIndex()));
    }
    qApp->installEventFilter(this);
    Running = true;
    if (Source() == 4)
        TimerCapObject->start();
    move(-1000, y());
    hide();
    FHost.SetTrayMenu(false);
}

bool TfmScreenCapture::eventFilter(QObject *Watched, QEvent *Event)
{
    // The hot key is an application shortcut: any window of the program
    // takes it, once per press (at its window, before the widgets).
    const QEvent::Type Type = Event->type();
    if (FHotKeyOn && !FGlobalKey->Registered() && (Type == QEvent::KeyPress || Type == QEvent::ShortcutOverride) &&
        !HotKey.isEmpty()) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        const Qt::KeyboardModifiers Mods =
            Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        if (HotKey[0] == QKeyCombination(Mods, Qt::Key(Key->key()))) {
            // While capture mode runs the key is the capture's only: no menu
            // command of the same key (打印 on Ctrl+P) runs with it.
            if (Type == QEvent::ShortcutOverride) {
                Event->accept();
                return true;
            }
            if (Watched->isWindowType() && !Key->isAutoRepeat()) {
                QMetaObject::invokeMethod(this, [this] { SysHotkeysHotKey(true); }, Qt::QueuedConnection);
                return true;
            }
        }
    }
    return TForm::eventFilter(Watched, Event);
}

void TfmScreenCapture::TimerCapObjectTimer()
{
    Armed = true;
    if (ScreenWindowsAvailable())
        TimerPointer->start();
}

void TfmScreenCapture::PollPointer()
{
    if (!Armed || (FOutline && FOutline->isVisible()))
        return;
    QRect Window;
    if (!WindowRectAt(QCursor::pos(), Window) || Window == LastWindow)
        return;
    LastWindow = Window;
    Flash(Window);
}

void TfmScreenCapture::Flash(const QRect &Rect)
{
    if (!FOutline) {
        FOutline = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                            Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        FOutline->setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette Palette = FOutline->palette();
        Palette.setColor(QPalette::Window, QColor(30, 20, 20));
        FOutline->setPalette(Palette);
        FOutline->setAutoFillBackground(true);
    }
    // A 2-pixel frame: the window's shape is its edge only.
    FOutline->setGeometry(Rect);
    const QRect Inner = QRect(QPoint(0, 0), Rect.size());
    FOutline->setMask(QRegion(Inner).subtracted(QRegion(Inner.adjusted(2, 2, -2, -2))));
    FOutline->show();
    QTimer::singleShot(100, FOutline, [Outline = FOutline] { Outline->hide(); });
}

bool TfmScreenCapture::CaptureScreen(const QRect &Area, bool WithPointer)
{
    const QRect Screen = WholeScreen();
    const QRect Wanted = Area.isEmpty() ? Screen : Area;
    if (Wanted.isEmpty())
        return false;
    QImage Picture = GrabScreenArea(Wanted);
    if (Picture.isNull())
        return false;
    Picture = Picture.convertToFormat(QImage::Format_RGB888);
    if (WithPointer)
        DrawPointer(Picture, QCursor::pos() - Wanted.topLeft());
    CaptureBitmap.FromQImage(Picture);
    CaptureBitmap.SetPixelFormat(pf24bit);
    return CaptureBitmap.Width() > 0;
}

bool TfmScreenCapture::SaveCapture()
{
    // A name of this run is never used twice, past 999 too.
    QString Name;
    do
        Name = CaptureFileName(FilePrefix, ++Counter);
    while (WideFileExists(Name));
    if (!IjlSaveBitmapToJpeg(CaptureBitmap, Name, 90, true)) {
        ShowInfoBox(QStringLiteral("保存文件时出现错误，保存失败"));
        return false;
    }
    return true;
}

void TfmScreenCapture::SysHotkeysHotKey(bool Sender)
{
    if (!Running)
        return;
    const int Trig = Trigger();
    if (Trig == 1 && Sender) {
        Timer1->stop();
        Repeat = false;
        StopCapture();
        return;
    }
    QRect Area;
    switch (Source()) {
    case 0:
        // No active window: said; a single shot or a run of timed shots ends
        // there (the timer would only say it again).
        if (!ActiveWindowRect(Area)) {
            if (Trig == 1) {
                Timer1->stop();
                Repeat = false;
            }
            ShowInfoBox(QStringLiteral("没有找到活动窗口，请先点击要捕捉的窗口，再进行捕捉！"));
            if (Trig != 2)
                StopCapture();
            return;
        }
        break;
    case 2: {
        QScreen *Screen = QGuiApplication::primaryScreen();
        Area = Screen ? ScreenAreaWithoutPanels(Screen->geometry(), Screen->availableGeometry()) : QRect();
        break;
    }
    case 4:
        if (!Armed) {
            StopCapture();
            return;
        }
        if (Trig == 0) {
            Armed = false;
            TimerPointer->stop();
        }
        if (!WindowRectAt(QCursor::pos(), Area))
            Area = QRect(0, 0, -1, -1);
        break;
    default:
        break;
    }
    bool Copied = Area.width() >= 0 && CaptureScreen(Area, cbMouse->isChecked());
    if (Copied && Source() == 3 && !SelectScreenRegion(CaptureBitmap)) {
        StopCapture();
        return;
    }
    if (Copied) {
        try {
            switch (Destination()) {
            case 0:
                SaveCapture();
                break;
            case 1:
                QApplication::clipboard()->setImage(CaptureBitmap.ToQImage());
                break;
            case 2: {
                PauseCapture();
                const QString Name = fmView ? fmView->PromptSaveAsName(QString()) : QString();
                if (!Name.isEmpty()) {
                    // The name's own type when the saver writes it, else JPEG under ".jpg".
                    const QString Target = CaptureTargetName(Name);
                    const bool Jpeg = GetFileTypeCode(WideToAnsiPath(Target)) == 3;
                    const bool Saved = Jpeg ? IjlSaveBitmapToJpeg(CaptureBitmap, Target, 90, true)
                                            : SavePictureFile(CaptureBitmap, Target,
                                                              QualityToFormatSetting(WideToAnsiPath(Target), 90),
                                                              QString(), 5, 0, 0);
                    if (!Saved)
                        ShowInfoBox(QStringLiteral("保存文件时出现错误，保存失败"));
                }
                break;
            }
            default:
                break;
            }
        } catch (...) {
        }
    } else {
        ShowInfoBox(QStringLiteral("捕捉屏幕时出现错误，捕捉失败！"));
    }
    if (cbBeep->isChecked())
        RingBell();
    if (Trig == 0)
        StopCapture();
}

void TfmScreenCapture::Timer1Timer()
{
    Timer1->stop();
    SysHotkeysHotKey(false);
    if (Repeat && fmScreenCapture == this)
        Timer1->start();
}

void TfmScreenCapture::PauseCapture()
{
    Timer1->stop();
    TimerCapObject->stop();
    TimerPointer->stop();
    Armed = false;
    FHotKeyOn = false;
    FGlobalKey->Unregister();
    qApp->removeEventFilter(this);
}

void TfmScreenCapture::StopCapture()
{
    if (FStopping)
        return;
    FStopping = true;
    try {
        WriteSettings();
    } catch (...) {
    }
    FHost.RefreshListAfterCapture();
    PauseCapture();
    Running = false;
    Repeat = false;
    if (fmScreenCapture == this) {
        fmScreenCapture = nullptr;
        FHost.SetTrayMenu(true);
        FHost.SetTrayHint(QStringLiteral("Ovix彩图坊"));
    }
    hide();
    // Freed after the event that ended the mode.
    deleteLater();
}

void TfmScreenCapture::closeEvent(QCloseEvent *Event)
{
    Event->ignore();
    if (!FStopping)
        PostViewAction(2, 100, [] { StopScreenCapture(); });
}

void StartScreenCapture(TCaptureHost &Host)
{
    if (fmScreenCapture)
        return;
    auto *Window = new TfmScreenCapture(Host);
    ApplySkin(Window, true);
    Window->ApplyRadioRules();
    Window->adjustSize();
    if (QScreen *Screen = QGuiApplication::primaryScreen())
        Window->move(Screen->availableGeometry().center() - Window->rect().center());
    Window->show();
}

void StopScreenCapture()
{
    if (fmScreenCapture)
        fmScreenCapture->StopCapture();
}

bool ScreenCaptureRunning()
{
    return fmScreenCapture != nullptr;
}

bool ScreenCaptureTrayClick()
{
    if (!fmScreenCapture || !fmScreenCapture->isHidden())
        return false;
    fmScreenCapture->StopCapture();
    return true;
}

void ToggleScreenCapture(TCaptureHost &Host)
{
    if (ScreenCaptureRunning())
        StopScreenCapture();
    else
        StartScreenCapture(Host);
}

void CloseCaptureRegionPicker()
{
    for (QWidget *Window : QApplication::topLevelWidgets())
        if (auto *Picker = qobject_cast<TfmScrCapSel *>(Window))
            Picker->close();
}
