#pragma once
// Downloading a picture from an HTTP, HTTPS or FTP address.
#include "platform/classes/Streams.h"
#include "platform/rtl/AnsiString.h"

#include <QString>
#include <atomic>
#include <functional>

// The parts of an address as the downloader takes them apart.
struct TPxWebAddress {
    enum TScheme { wsHttp, wsHttps, wsFtp } Scheme = wsHttp;
    QString Host;
    int Port = 80;
    QString Path; // from the first "/" after the host on, "/" included
    QString UserName, Password;
};

// Splits Url: scheme (case-insensitive), host, port (the number after ":",
// 80 when it is not a number; else the scheme's default), path, and
// "user:password@" before the host. False for another scheme, a missing "/"
// after the host, or a login without ":".
bool PxParseWebAddress(const QString &Url, TPxWebAddress &Address);

// Appends the resource at Url to Stream. ContentType receives the part of
// the server's type after "/" (FTP: the file's extension, at most 10
// characters). Progress gets whole percents when the length is known.
// False for a bad address, a failed connection or request, an HTTP status of
// 400 or more, or when Abort ended the transfer (what arrived stays in Stream).
bool DownloadUrl(const QString &Url, TStream &Stream, const QString &ProxyAddress, AnsiString &ContentType,
                 std::atomic<bool> &Abort, const std::function<void(int Percent)> &Progress,
                 const QString &ProxyUser, const QString &ProxyPassword);
