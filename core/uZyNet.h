#pragma once
// The one HTTP object of the main program: each exchange is a single call that
// gives a trimmed text or a file. Every failure (no connection, time-out, the
// connection closed from outside, a status of 300 or more) gives an empty text
// or false; nothing is retried or reported. Redirects are followed; HTTPS
// certificates are checked. All addresses, texts and file names are ANSI.
//
// Threads: one object serves one thread at a time; only CloseConnection may be
// called from another thread.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class TZyNet {
public:
    // A rough stage of the running request (the values of the system's
    // internet status codes): sending, response received, request complete.
    enum TStatus { StatusSendingRequest = 30, StatusResponseReceived = 41, StatusRequestComplete = 100 };
    using TStatusEvent = std::function<void(int Status)>;
    // Bytes so far and the length the server announced (0 when none).
    using TProgressEvent = std::function<void(int64_t Done, int64_t Total)>;

    TZyNet(TStatusEvent OnStatusChange = {}, TProgressEvent OnDownloadProgress = {},
           TProgressEvent OnUploadProgress = {});
    virtual ~TZyNet();
    TZyNet(const TZyNet &) = delete;
    TZyNet &operator=(const TZyNet &) = delete;

    // With Close: cuts the running request short (it then fails in its thread).
    void CloseConnection(bool Close);

    // GET with the cache-buster; the body trimmed.
    AnsiString GetText(const AnsiString &Url);
    // GET of the address as it is; with EncodeQuery the query goes through
    // EncodeQueryValues first.
    AnsiString GetPage(const AnsiString &Url, bool EncodeQuery);
    // POSTs the address's query, plus the cache-buster field, as a form.
    AnsiString PostForm(const AnsiString &Url);
    // Fields: name=value entries in comma text; goes on as PostMultipart.
    AnsiString UploadFile(const AnsiString &Url, const AnsiString &Fields, const AnsiString &FieldName,
                          const AnsiString &FileName, bool CacheBuster);
    // The file as one part named FieldName, then each name=value field.
    AnsiString PostMultipart(const AnsiString &Url, const AnsiString &FieldName, const AnsiString &FileName,
                             const TStringList &Fields, bool CacheBuster);
    // Saves the body to FileName. An existing file answers true at once without
    // Overwrite (nothing is fetched). With it, the body is written to a hidden
    // file beside FileName and replaces it only once whole: a failed download
    // keeps the old file and LastFailure says why. A referer switches this
    // object to a browser-like request header, offering compressed transfer;
    // the body is saved decoded. True when the body was saved under FileName.
    bool DownloadFile(const AnsiString &Url, const AnsiString &FileName, bool Overwrite, const AnsiString &Referer);
    // DownloadFile of the address with the cache-buster, no referer.
    bool DownloadFresh(const AnsiString &Url, const AnsiString &FileName, bool Overwrite);

    // After an exchange: true when no answer came at all (no connection, a
    // time-out, the network library missing), and why (the missing
    // component named, else the transfer's own words).
    bool LastUnreached() const { return FUnreached; }
    QString LastUnreachedWhy() const { return FUnreachedWhy; }
    // After an exchange: the server did not connect or sent nothing within the time-outs.
    bool LastTimedOut() const { return FTimedOut; }
    // After an exchange: its HTTP status (0 when no answer came), and the words
    // for the user of why it gave nothing (empty after a whole answer).
    long LastStatus() const { return FStatus; }
    QString LastFailure() const { return FFailure; }
    // An empty body counts as a failed download (a picture is never empty).
    void SetEmptyDownloadFails(bool Fails) { FEmptyFails = Fails; }

    // Connect and idle time-outs of the requests (0: none).
    void SetTimeouts(int Milliseconds) { FTimeoutMs = Milliseconds; }
    // The longest a whole request may take (0: no limit).
    void SetTotalTimeout(int Milliseconds) { FTotalMs = Milliseconds; }

private:
    struct TAnswer {
        bool Ok = false;
        QByteArray Body;
    };
    TAnswer Request(const AnsiString &Url, bool Post, const QByteArray &Body, const QByteArray &ContentType);
    AnsiString TextOf(const TAnswer &Answer) const;

    TStatusEvent FOnStatusChange;
    TProgressEvent FOnDownloadProgress, FOnUploadProgress;
    QList<QByteArray> FHeader;
    QByteArray FAcceptEncoding;
    int FTimeoutMs = 0, FTotalMs = 0;
    std::atomic<bool> FClose{false};
    bool FUnreached = false, FTimedOut = false;
    QString FUnreachedWhy;
    long FStatus = 0;
    QString FFailure;
    bool FEmptyFails = false;
};

// The message service answered: set by the news worker's first configuration
// and by the material store's own check, read by the usage report. Any thread.
extern std::atomic<bool> ServiceOnline;

// Url + "?ts=" or "&ts=" + the local time "yymmddhhnnss".
AnsiString AddCacheBuster(const AnsiString &Url);
// Encodes each query value for forms when the address holds a double-byte
// character; names, entries without '=' and plain addresses stay as they are.
void EncodeQueryValues(AnsiString &Url);
// Form encoding: letters, digits and *@._-$!'() stay, a blank becomes '+',
// every other byte %XX.
AnsiString EncodeFormValue(const AnsiString &Value);
// A download whose name or folder comes from outside input: written only
// when FileName lies inside Folder (PathInsideFolder), else false without a
// request. Fresh adds the cache-buster.
bool DownloadInsideFolder(TZyNet &Net, const QString &Url, const QString &Folder, const QString &FileName, bool Fresh,
                          const AnsiString &Referer = AnsiString());
// A temporary TZyNet with the time-out (when above 0) downloading with overwrite.
bool DownloadUrlToFile(const AnsiString &Url, const AnsiString &FileName, int TimeoutMs);
// Makes the file writable and deletes it.
bool DeleteFileForced(const AnsiString &FileName);
