#pragma once
// The fixture of the GIF and album window tests: a program folder of the
// test's own with its work folder, message boxes answered with Answer and
// their texts noted, the folders put back afterwards.
#include "core/uZyGlobal.h"
#include "core/ui/uZyMsgBox.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace giftest {

// What a share to the messenger says; the shared file is then on the clipboard.
inline const QString ShareNotice = QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！");

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path() + "/";
        Saved = FolderData;
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(Root));
        QDir().mkpath(Root + "work");
        SetFolderText(FolderData.WorkFolder, WideToAnsi(Root + "work/"));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Noted(Text);
            return Answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        FolderData = Saved;
    }
    // A message box's text; kept in Messages unless a test suite says otherwise.
    virtual void Noted(const QString &Text) { Messages << Text; }
    // The file a share left on the clipboard.
    static QString SharedFile() { return QGuiApplication::clipboard()->mimeData()->urls().value(0).toLocalFile(); }

    QTemporaryDir Dir;
    QString Root;
    TWindowFolder Saved{};
    QStringList Messages;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
};

} // namespace giftest
