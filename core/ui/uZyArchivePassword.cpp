#include "core/ui/uZyArchivePassword.h"

#include "platform/rtl/AnsiString.h"

#include <QApplication>
#include <QInputDialog>

namespace {
TPasswordPromptHook PromptHook;
}

void SetArchivePasswordHook(TPasswordPromptHook Hook)
{
    PromptHook = std::move(Hook);
}

bool AskArchivePassword(QByteArray &Password)
{
    const QString Caption = QApplication::applicationDisplayName();
    const QString Prompt = QStringLiteral("请输入压缩文件的解压密码：");
    const QString Answer = PromptHook ? PromptHook(Caption, Prompt)
                                      : QInputDialog::getText(QApplication::activeWindow(), Caption, Prompt, QLineEdit::Password);
    const AnsiString Typed = WideToAnsi(Answer.trimmed());
    Password = QByteArray::fromStdString(Typed);
    return !Password.isEmpty();
}
