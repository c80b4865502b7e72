#include "quickview/uMyZyShellList.h"

#include "core/uZyBaseLib.h"
#include "platform/files/ShellItems.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace {

bool IsDigit(QChar C)
{
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// The end of the digit run starting at From.
qsizetype DigitRunEnd(const QString &S, qsizetype From)
{
    while (From < S.size() && IsDigit(S[From]))
        ++From;
    return From;
}

} // namespace

int ShellCompareNames(const QString &A, const QString &B)
{
    // Character by character with case folded, as Ovix's list compares names
    // (so names outside ASCII follow the ASCII ones); digit runs by value.
    qsizetype I = 0, J = 0;
    while (I < A.size() && J < B.size()) {
        if (IsDigit(A[I]) && IsDigit(B[J])) {
            const qsizetype IEnd = DigitRunEnd(A, I), JEnd = DigitRunEnd(B, J);
            qsizetype IFrom = I, JFrom = J;
            while (IFrom < IEnd - 1 && A[IFrom] == QLatin1Char('0'))
                ++IFrom;
            while (JFrom < JEnd - 1 && B[JFrom] == QLatin1Char('0'))
                ++JFrom;
            if (IEnd - IFrom != JEnd - JFrom)
                return IEnd - IFrom < JEnd - JFrom ? -1 : 1;
            const int Digits = QStringView(A).mid(IFrom, IEnd - IFrom).compare(QStringView(B).mid(JFrom, JEnd - JFrom));
            if (Digits != 0)
                return Digits < 0 ? -1 : 1;
            I = IEnd;
            J = JEnd;
            continue;
        }
        const char16_t X = A[I].toCaseFolded().unicode(), Y = B[J].toCaseFolded().unicode();
        if (X != Y)
            return X < Y ? -1 : 1;
        ++I;
        ++J;
    }
    if (A.size() - I != B.size() - J)
        return A.size() - I < B.size() - J ? -1 : 1;
    // Names equal but for case or leading zeros still get a fixed order.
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
