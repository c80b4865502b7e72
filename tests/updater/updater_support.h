#pragma once
// Shared helpers of the updater tests: a throw-away program folder with its own
// registry and socket folder, a signing key, and bounded waits.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// An Ed25519 key pair made for the test.
class TTestSigner {
public:
    TTestSigner();
    ~TTestSigner();
    QByteArray PublicKey() const;  // base64
    QByteArray Sign(const QByteArray &Text) const;  // base64 of the trimmed text's signature

private:
    void *FKey = nullptr;
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The program folder, with a trailing '/'.
    QString Folder() const { return FDir.path() + QStringLiteral("/prog/"); }
    void WriteFile(const QString &Path, const QByteArray &Data);
    QByteArray ReadFile(const QString &Path) const;
    // Runs events until Done or about 20 s have passed.
    static bool WaitFor(const std::function<bool()> &Done);
    // Texts of the message boxes answered by the hook (OK, or Answer).
    QStringList Boxes;
    int Answer = 1;
    // Runs as each box shows, before it is answered.
    std::function<void(const QString &Text)> OnBox;

    QTemporaryDir FDir;
};
