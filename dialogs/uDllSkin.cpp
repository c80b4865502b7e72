#include "dialogs/uDllSkin.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <dlfcn.h>

QString SkinFile;

namespace {
QString &OwnModuleOverride()
{
    static QString Name;
    return Name;
}
} // namespace

void SetOwnModuleFileName(const QString &FileName)
{
    OwnModuleOverride() = FileName;
}

QString GetOwnModuleFileName()
{
    if (!OwnModuleOverride().isEmpty())
        return OwnModuleOverride();
    Dl_info Info{};
    if (dladdr(reinterpret_cast<void *>(&GetOwnModuleFileName), &Info) && Info.dli_fname)
        return QFileInfo(QFile::decodeName(Info.dli_fname)).absoluteFilePath();
    return QCoreApplication::applicationFilePath();
}

QString ChooseSkinFile(const QString &ProgramFolder)
{
    TmhQuickIni Ini(ProgramFolder + QStringLiteral("Ovix.ini"));
    const QString Name = AnsiToWide(Ini.ReadString("Browser", "Skin2", ""));
    if (!Name.isEmpty()) {
        const QString Named = ProgramFolder + QStringLiteral("SkinQ/") + Name + QStringLiteral(".skn");
        if (QFileInfo(Named).isFile())
            return Named;
    }
    return ProgramFolder + QStringLiteral("SkinQ/default.dskn");
}

void LoadSkinSetting()
{
    QDir Up = QFileInfo(GetOwnModuleFileName()).absoluteDir();
    Up.cdUp();
    const QString Program = Up.absolutePath() + QLatin1Char('/');
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Program));
    SkinFile = ChooseSkinFile(Program);
}

TColor GetSkinPanelColor(const TSkinData &SkinData)
{
    QRgb Pixel = 0;
    if (!SkinData.ElementCentrePixel(QStringLiteral("panel"), Pixel))
        return 0x303030;
    return (qRed(Pixel) + qGreen(Pixel) + qBlue(Pixel)) / 3 <= 127 ? 0xD0D0D0 : 0x303030;
}

void SetFormFontColor(QWidget *Form, TColor Colour)
{
    if (!Form)
        return;
    const TColor Rgb = ColorToRGB(Colour);
    const QColor Qc(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
    for (QLabel *Label : Form->findChildren<QLabel *>()) {
        QPalette P = Label->palette();
        P.setColor(QPalette::WindowText, Qc);
        Label->setPalette(P);
    }
}

void ApplyDialogSkin(QWidget *Form, TSkinData &SkinData, bool RecolourLabels)
{
    LoadSkinSetting();
    SkinData.LoadFromFile(SkinFile);
    if (RecolourLabels)
        SetFormFontColor(Form, GetSkinPanelColor(SkinData));
}

namespace OvixLib {

TFrameImageView::TFrameImageView(QWidget *Owner) : QWidget(Owner), Image1(new TZyImage(this))
{
    setObjectName(QStringLiteral("FrameImageView"));
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, Qt::white);
    setPalette(P);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->SetStretch(true);
    Image1->setToolTip(QStringLiteral("这是多帧图像，鼠标单击显示下一帧"));
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Image1);
    const QScreen *Screen = QGuiApplication::primaryScreen();
    BoxHeight = std::min(800, (Screen ? Screen->geometry().height() : 1080) - 300);
}

TFrameImageView::~TFrameImageView() = default;

void TFrameImageView::Clear()
{
    Image1->SetTransparent(false);
    PictureWidth = 0;
    PictureHeight = 0;
    resize(0, height());
}

bool TFrameImageView::Refresh()
{
    const TGraphic *G = Image1->Picture().Graphic();
    PictureWidth = G ? G->Width() : 0;
    PictureHeight = G ? G->Height() : 0;
    FitToPanel();
    RefreshZyImage(*Image1);
    return true;
}

bool TFrameImageView::ShowFile(const QString &FileName)
{
    int W = 0, H = 0;
    const bool Loaded = LoadThumbnailPicture(Image1->Picture().Bitmap(), FileName, BoxWidth, BoxHeight, FrameIndex,
                                             FrameCount, W, H);
    if (Loaded) {
        PictureWidth = W;
        PictureHeight = H;
        FitToPanel();
        RefreshZyImage(*Image1);
    }
    return Loaded;
}

void TFrameImageView::FitToPanel()
{
    if (PictureHeight == 0) {
        resize(width(), 0);
        return;
    }
    const int BoxW = std::max(PanelWidth - 6, 2), BoxH = std::max(PanelHeight - 6, 2);
    const double Ratio = double(PictureWidth) / PictureHeight;
    int W = PictureWidth, H = PictureHeight;
    if (double(BoxW) / BoxH >= Ratio) {
        if (BoxH < PictureHeight) {
            W = int(std::lround(BoxH * Ratio));
            H = BoxH;
        }
    } else if (BoxW < PictureWidth) {
        W = BoxW;
        H = BoxW * PictureHeight / PictureWidth;
    }
    setGeometry((PanelWidth - W) / 2, (PanelHeight - H) / 2, W, H);
}

} // namespace OvixLib

bool TextHasAnyChar(const AnsiString &Text, const AnsiString &Chars)
{
    for (size_t I = 0; I < Chars.size();) {
        const auto Lead = uint8_t(Chars[I]);
        const size_t Len = (Lead > 128 && I + 1 < Chars.size() && uint8_t(Chars[I + 1]) >= 129) ? 2 : 1;
        if (Text.find(Chars.substr(I, Len)) != AnsiString::npos)
            return true;
        I += Len;
    }
    return false;
}

bool DeleteFolderWithFiles(const QString &Folder, bool ShowErrors)
{
    QDir Dir(Folder);
    const QFileInfoList Entries =
        Dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &Entry : Entries) {
        if (Entry.isDir() && !Entry.isSymLink()) {
            if (!DeleteFolderWithFiles(Entry.absoluteFilePath() + QLatin1Char('/'), ShowErrors))
                return false;
            continue;
        }
        QFile File(Entry.absoluteFilePath());
        if (!Entry.isSymLink())
            File.setPermissions(File.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        if (!File.remove()) {
            if (ShowErrors)
                ShowInfoBox(QStringLiteral("不能删除文件：") + Entry.absoluteFilePath());
            return false;
        }
    }
    QString Path = Folder;
    if (Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return QDir().rmdir(Path);
}

