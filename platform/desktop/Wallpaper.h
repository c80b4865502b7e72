#pragma once
// The desktop wallpaper: in place of the platform's set-wallpaper call.
//
// The style is read, as the platform does, from the current user's registry
// key "Control Panel\Desktop": "TileWallPaper" "1" tiles, otherwise
// "WallPaperStyle" "2" stretches, anything else centres. The picture is handed
// to the desktop through its own command, started with an argument list:
//   GNOME  gsettings set org.gnome.desktop.background picture-uri / picture-uri-dark / picture-options
//   KDE    plasma-apply-wallpaperimage FILE
// Other desktops offer no command; the call then says it could not.
//
// The command runner is process-wide; replace it only while no wallpaper is
// being applied (at start-up or in a test).
#include <QString>
#include <QStringList>
#include <functional>

// Runs Program with Arguments and waits for it; true when it ran and ended with 0.
using TDesktopCommandRunner = std::function<bool(const QString &Program, const QStringList &Arguments)>;
// An empty runner restores the default (QProcess, bounded wait). Tests install
// one so that the real desktop is never changed.
void SetDesktopCommandRunner(TDesktopCommandRunner Runner);

enum class TDesktopKind { Unknown, Gnome, Kde };
// From XDG_CURRENT_DESKTOP (a colon-separated list such as "ubuntu:GNOME").
TDesktopKind CurrentDesktopKind();

// Applies FileName (made absolute) as the wallpaper; an empty name removes the
// picture (GNOME only). With SaveToProfile "WallPaper" of the key above is set
// to FileName first. False when the desktop offers no command for it or the
// command failed.
bool ApplyDesktopWallpaper(const QString &FileName, bool SaveToProfile);
