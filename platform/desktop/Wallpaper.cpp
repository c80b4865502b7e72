#include "platform/desktop/Wallpaper.h"

#include "platform/classes/Registry.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

const QString DesktopKey = QStringLiteral("\\Control Panel\\Desktop");

bool RunCommand(const QString &Program, const QStringList &Arguments)
{
    QProcess Process;
    Process.start(Program, Arguments);
    if (!Process.waitForStarted(5000))
        return false;
    if (!Process.waitForFinished(30000)) {
        Process.kill();
        Process.waitForFinished(1000);
        return false;
    }
    return Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
}

TDesktopCommandRunner &Runner()
{
    static TDesktopCommandRunner Current = RunCommand;
    return Current;
}

enum class TStyle { Center, Tile, Stretch };

// The registry is best effort: a store that cannot be read or written changes
// nothing about applying the picture.
TStyle RecordedStyle(const QString &FileName, bool SaveToProfile)
{
    TStyle Style = TStyle::Center;
    try {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CURRENT_USER);
        if (!Reg.OpenKey(DesktopKey, SaveToProfile))
            return Style;
        if (SaveToProfile)
            Reg.WriteString(QStringLiteral("WallPaper"), FileName);
        const auto Text = [&Reg](const char *Name) {
            try {
                return Reg.ReadString(QString::fromLatin1(Name)).trimmed();
            } catch (const Exception &) {
                return QString();  // a value of another type
            }
        };
        if (Text("TileWallPaper") == QLatin1String("1"))
            Style = TStyle::Tile;
        else if (Text("WallPaperStyle") == QLatin1String("2"))
            Style = TStyle::Stretch;
    } catch (const Exception &) {
    }
    return Style;
}

bool ApplyGnome(const QString &Path, TStyle Style)
{
    const QString Schema = QStringLiteral("org.gnome.desktop.background");
    const auto Set = [&Schema](const QString &Key, const QString &Value) {
        return Runner()(QStringLiteral("gsettings"), {QStringLiteral("set"), Schema, Key, Value});
    };
    if (Path.isEmpty())
        return Set(QStringLiteral("picture-options"), QStringLiteral("none"));
    const QString Uri = QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded);
    const QString Options = Style == TStyle::Tile      ? QStringLiteral("wallpaper")
                            : Style == TStyle::Stretch ? QStringLiteral("stretched")
                                                       : QStringLiteral("centered");
    // picture-uri-dark is missing on older desktops: its failure does not count.
    if (!Set(QStringLiteral("picture-uri"), Uri))
        return false;
    Set(QStringLiteral("picture-uri-dark"), Uri);
    return Set(QStringLiteral("picture-options"), Options);
}

} // namespace

void SetDesktopCommandRunner(TDesktopCommandRunner NewRunner)
{
    Runner() = NewRunner ? std::move(NewRunner) : TDesktopCommandRunner(RunCommand);
}

TDesktopKind CurrentDesktopKind()
{
    const QStringList Names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &Name : Names) {
        if (Name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return TDesktopKind::Kde;
        if (Name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0
            || Name.startsWith(QLatin1String("GNOME-"), Qt::CaseInsensitive)
            || Name.compare(QLatin1String("Unity"), Qt::CaseInsensitive) == 0)
            return TDesktopKind::Gnome;
    }
    return TDesktopKind::Unknown;
}

bool ApplyDesktopWallpaper(const QString &FileName, bool SaveToProfile)
{
    const TStyle Style = RecordedStyle(FileName, SaveToProfile);
    const QString Path = FileName.isEmpty() ? QString() : QFileInfo(FileName).absoluteFilePath();
    switch (CurrentDesktopKind()) {
    case TDesktopKind::Gnome:
        return ApplyGnome(Path, Style);
    case TDesktopKind::Kde:
        // Plasma has no command to take the picture away.
        return !Path.isEmpty() && Runner()(QStringLiteral("plasma-apply-wallpaperimage"), {Path});
    case TDesktopKind::Unknown:
        break;
    }
    return false;
}
