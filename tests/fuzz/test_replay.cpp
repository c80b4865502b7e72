// Every file of tests/data (public samples, damaged and hostile files) through
// every fuzz entry point: in the sanitizer build a read past a buffer, a leak
// or undefined behaviour in any decoder fails here.
#include "fuzz/OvixFuzz.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<QString> TestFiles()
{
    std::vector<QString> Files;
    QDirIterator It(QStringLiteral(OVIX_TESTDATA_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext())
        Files.push_back(It.next());
    std::sort(Files.begin(), Files.end());
    return Files;
}

class Replay : public ::testing::TestWithParam<OvixFuzz::TFuzzTarget> {};

} // namespace

TEST_P(Replay, EveryTestFile)
{
    const std::vector<QString> Files = TestFiles();
    ASSERT_TRUE(std::any_of(Files.begin(), Files.end(), [](const QString &F) { return F.contains("/hostile/"); }));
    for (const QString &Name : Files) {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Name.toStdString();
        const QByteArray Data = File.readAll();
        SCOPED_TRACE(Name.toStdString());
        GetParam().Run(reinterpret_cast<const uint8_t *>(Data.constData()), size_t(Data.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay,
                         ::testing::ValuesIn([] {
                             std::vector<OvixFuzz::TFuzzTarget> T;
                             for (const OvixFuzz::TFuzzTarget *P = OvixFuzz::Targets; P->Name; ++P)
                                 T.push_back(*P);
                             return T;
                         }()),
                         [](const auto &Info) { return std::string(Info.param.Name); });
