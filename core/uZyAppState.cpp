#include "core/uZyAppState.h"

QString StartPath;
AnsiString AppVersion;
std::atomic<int> ThreadCount{0};
QString UsageFlags = QStringLiteral("00000000");
bool ExitCommitted = false;

const QString AppTitle = QStringLiteral("Ovix彩图坊");

void SetUsageFlag(int Index)
{
    if (Index >= 1 && Index <= UsageFlags.size())
        UsageFlags[Index - 1] = QLatin1Char('1');
}
