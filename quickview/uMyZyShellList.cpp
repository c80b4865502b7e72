#include "quickview/uMyZyShellList.h"

#include "core/uZyBaseLib.h"
#include "platform/files/ShellItems.h"
#include "platform/rtl/SysUtils.h"

#include <QCollator>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace {

// The user's locale; the C locale has no collation rules (and no numeric
// mode), so it sorts as English does.
QCollator &NameCollator()
{
    thread_local QString Name;
    thread_local QCollator Collator;
    QLocale Locale;
    if (Locale.language() == QLocale::C)
        Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (Locale.name() != Name) {
        Name = Locale.name();
        Collator = QCollator(Locale);
        Collator.setNumericMode(true);
        Collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return Collator;
}

} // namespace

int ShellCompareNames(const QString &A, const QString &B)
{
    const int R = NameCollator().compare(A, B);
    if (R != 0)
        return R;
    // Names equal to the collator (case only) still get a fixed order.
    return A.compare(B);
}

QString BrowserCacheFolder()
{
    return IncludeTrailingPathDelimiter(QDir::cleanPath(GetSpecialFolderW(CSIDL_INTERNET_CACHE)));
}

bool IsShellListPath(const QString &Path)
{
    if (!Path.startsWith(QLatin1Char('/')))
        return false;
    return IncludeTrailingPathDelimiter(QDir::cleanPath(Path)) != BrowserCacheFolder();
}

void TMyZyShellList::SetRoot(const QString &Path)
{
    if (Path == FRoot)
        return;
    FRoot = Path;
    Populate();
}

void TMyZyShellList::Populate()
{
    FItems.clear();
    ++FPopulations;
    const QString Folder = FRoot == QLatin1String("rfDesktop")
                               ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                               : FRoot;
    TEnumOptions Options;
    Options.Folders = (FObjectTypes & otFolders) != 0;
    Options.Files = (FObjectTypes & otNonFolders) != 0;
    Options.HiddenFiles = (FObjectTypes & otHidden) != 0;
    Options.Sort = TFolderSort::ByName;
    std::vector<TNamespace> Found = EnumerateFolder(Folder, Options);
    FItems.reserve(Found.size());
    for (TNamespace &N : Found)
        FItems.push_back({std::move(N.FullPath), std::move(N.NameInFolder), N.Folder});
    std::stable_sort(FItems.begin(), FItems.end(), [](const TShellFolder &A, const TShellFolder &B) {
        if (A.Folder != B.Folder)
            return A.Folder;
        return ShellCompareNames(A.Name, B.Name) < 0;
    });
}
