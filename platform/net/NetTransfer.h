#pragma once
// One download over libcurl: the thin network layer under URL loading and
// the HTTP helper. Certificate and host checks stay on; redirects never step
// down from HTTPS to HTTP.
//
// Threads: a transfer runs on the calling thread and blocks it; any thread
// may run transfers at the same time (each has its own handle).
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

struct TNetTransfer {
    // A complete address ("https://host:port/path?query").
    QString Url;
    // Sent as the login of the address's own host; empty: none.
    QString UserName, Password;
    // Empty: direct connection.
    QString ProxyAddress, ProxyUser, ProxyPassword;
    QString UserAgent;
    // Checked while the transfer waits and between chunks; set: the transfer ends.
    const std::atomic<bool> *Abort = nullptr;
    // Each chunk of the body with the length the server announced (0 when it
    // did not). Returning false ends the transfer.
    std::function<bool(const char *Data, size_t Size, int64_t ContentLength)> OnData;

    // Request header lines ("Name: value") sent in place of libcurl's own.
    QList<QByteArray> Headers;
    // Set: a POST of PostBody with the content type PostContentType.
    bool Post = false;
    QByteArray PostBody, PostContentType;
    // Content encodings offered ("gzip, deflate"); OnData then receives the
    // decoded body. Empty: none offered.
    QByteArray AcceptEncoding;
    // 0: none. Connect: reaching the server; idle: the longest stretch in
    // which no data moves (whole seconds, rounded up).
    int ConnectTimeoutMs = 0, IdleTimeoutMs = 0;
    // 0: none. The whole transfer, however slowly data keeps coming.
    int TotalTimeoutMs = 0;
    // With no ProxyAddress: use the environment's proxy settings (http_proxy ...).
    bool SystemProxy = false;
    // Bytes of the POST body sent so far, and its size.
    std::function<void(int64_t Sent, int64_t Total)> OnUpload;
};

struct TNetResult {
    bool Ok = false;       // the whole body arrived with a status below 400
    bool Aborted = false;  // ended by Abort or by OnData
    bool TimedOut = false; // no connection, or no data, within the transfer's time-outs
    long Status = 0;       // HTTP status, or the FTP reply code
    QString ContentType;   // as the server sent it ("image/png; charset=...")
    QString Error;         // libcurl's text when not Ok; NetLibraryMissing() without it
};

TNetResult NetFetch(const TNetTransfer &Transfer);

// Empty when transfers can be made; otherwise the words that name the missing
// library, shown in place of a fault of the network.
QString NetLibraryMissing();
