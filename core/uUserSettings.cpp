#include "core/uUserSettings.h"

#include "platform/classes/Registry.h"
#include "platform/files/TempFiles.h"

#include <cerrno>

QString WriteUserSettings(const std::function<void(TRegistry &Registry)> &Write)
{
    try {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        if (Registry.OpenKey(QStringLiteral("Software\\Varnel\\Ovix"), true)) {
            Write(Registry);
            return QString();
        }
    } catch (...) {
    }
    return UserSettingsFailureText();
}

QString UserSettingsFailureText()
{
    const int Error = TRegistry::LastWriteError();
    return QStringLiteral("保存设置失败：") + FileErrorText(Error != 0 ? Error : EIO) +
           QStringLiteral("\r\n\r\n出错文件：") + TRegistry::StoreFile(HKEY_CURRENT_USER);
}
