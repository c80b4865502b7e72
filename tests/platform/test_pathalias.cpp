// The alias links of one process: one run folder, whichever copy of the code
// (the program's or a module's) makes it, gone on every way out.
#include "platform/rtl/PathAlias.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_test_pathalias {

// A module makes the folder first, is unloaded (its links stay for the
// program), the program's own code finds the same folder, and the program's
// end without destructors (as Ovix ends) removes it.
TEST(PathAlias, OneRunFolderPerProcessGoneAtTheEnd)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Base = Dir.path() + "/Names";
    ASSERT_EQ(::mkdir(QFile::encodeName(Base).constData(), 0700), 0);
    const QString Report = Dir.path() + "/report";
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        void *Module = ::dlopen(OVIX_ALIAS_MODULE, RTLD_NOW | RTLD_LOCAL);
        auto *Make = Module ? reinterpret_cast<const char *(*)(const char *)>(::dlsym(Module, "AliasModuleRunFolder"))
                            : nullptr;
        if (!Make)
            ::_exit(2);
        const QString FromModule = QFile::decodeName(Make(QFile::encodeName(Base).constData()));
        ::dlclose(Module);
        const bool Stayed = QFileInfo(FromModule).isDir();
        const QString Own = AliasRunFolder(Base);
        QFile Out(Report);
        if (!Out.open(QIODevice::WriteOnly))
            ::_exit(3);
        Out.write(QFile::encodeName(FromModule) + '\n' + QFile::encodeName(Own) + '\n' + (Stayed ? "stayed" : "gone"));
        Out.close();
        RemoveAliasRunFolders();
        ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    QFile In(Report);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = In.readAll().split('\n');
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_FALSE(Lines[0].isEmpty());
    EXPECT_EQ(Lines[0], Lines[1]);
    EXPECT_EQ(Lines[2], "stayed");
    EXPECT_EQ(QDir(Base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace platform_test_pathalias
