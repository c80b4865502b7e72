#pragma once
// The password prompt of archive extraction.
#include <QByteArray>
#include <QString>
#include <functional>

// Asks for the password with an input box captioned with the application's
// name ("请输入压缩文件的解压密码："). The trimmed answer becomes Password; true
// (try again) only when it is not empty.
bool AskArchivePassword(QByteArray &Password);

// Answers the prompt in place of the user (tests); an empty hook shows the box again.
using TPasswordPromptHook = std::function<QString(const QString &Caption, const QString &Prompt)>;
void SetArchivePasswordHook(TPasswordPromptHook Hook);
