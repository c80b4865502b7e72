#pragma once
// Online material of the decoration and GIF tools: whether the message
// service answers, and one item of the material store downloaded into the
// program's "PluginOnline" cache (zip packages unpacked beside it). Main
// thread only.
#include <QString>

// GET of "<message service>/new/Online.htm": true only for the answer "1".
// Callers ask only while the cached ServiceOnline (core/uZyGlobal.h) is false.
bool IsServiceOnline();

// The program folder + "PluginOnline" (no trailing '/').
QString OnlineMaterialFolder();

// Fetches item ItemId of class ClassId (Ext with its dot) unless the cached
// copy's date lies within 60 seconds of PublishTime ("yyyy-mm-dd hh:nn:ss",
// "%20" for blanks). Refuses with a message when the program is older than
// MinVersion ("3.54", i.e. 3.5.4, when empty). A zip package is unpacked into its folder
// (entries that would leave it are never written) and LocalFile becomes its
// first top-level file. False after a message, or silently on a cancel.
bool DownloadOnlineMaterial(const QString &Caption, int ClassId, int ItemId, QString &LocalFile, int CenterY,
                            int CenterX, const QString &MinVersion, const QString &PublishTime, const QString &Ext);

// The program's version against the store's minimum (false: too old).
bool ProgramVersionAtLeast(const QString &ProgramVersion, const QString &MinVersion);
