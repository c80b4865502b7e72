#include "batch/uRenameFiles.h"

#include "platform/files/RenameNoReplace.h"
#include "platform/files/TempFiles.h"

#include <QFileInfo>
#include <QStringList>

namespace {

bool Present(const QString &Path)
{
    const QFileInfo Info(Path);
    return Info.exists() || Info.isSymLink();
}

} // namespace

TRenameOutcome RenameFilesInTwoSteps(const std::vector<TRenameItem> &Items,
                                     const std::function<void(const char *Step)> &OnStep)
{
    TRenameOutcome Outcome;
    std::vector<QString> Parked(Items.size());
    const auto Step = [&](const char *Name) {
        if (OnStep)
            OnStep(Name);
    };
    const auto Fail = [&](size_t At, const QString &Target) {
        // The files not yet placed go back under their names.
        for (size_t m = At; m < Items.size(); ++m) {
            if (Parked[m].isEmpty())
                continue;
            QString Said;
            if (PutAsideBack(Parked[m], Items[m].Path, &Said).isEmpty())
                Outcome.Said << QStringLiteral("%1 仍在 %2").arg(Items[m].Path, Parked[m]);
            else if (!Said.isEmpty())
                Outcome.Said << Said;
        }
        Outcome.Ok = false;
        Outcome.Failed = int(At);
        Outcome.Target = Target;
        return Outcome;
    };
    for (size_t m = 0; m < Items.size(); ++m) {
        const QString &Path = Items[m].Path;
        for (int Try = 0; Parked[m].isEmpty() && Try < 100; ++Try) {
            const QString Aside = AsideName(Path);
            if (!NoteAsideFile(Aside, Path))
                break;
            Step("noted");
            if (RenameNoReplace(Path, Aside)) {
                Parked[m] = Aside;
                Step("parked");
            } else {
                const bool Taken = errno == EEXIST;
                ForgetTempFile(Aside);
                if (!Taken)
                    break;
            }
        }
        if (Parked[m].isEmpty())
            return Fail(0, Items[m].NameFor(0));
    }
    for (size_t m = 0; m < Items.size(); ++m) {
        QString Target = Items[m].NameFor(0);
        for (int Try = 1;; ++Try) {
            if (!Present(Target)) {
                if (RenameNoReplace(Parked[m], Target)) {
                    Step("placed");
                    ForgetTempFile(Parked[m]);
                    Parked[m].clear();
                    Outcome.Renamed += Target != Items[m].Path;
                    break;
                }
                if (errno != EEXIST)
                    return Fail(m, Target);
            }
            if (Try > 1000000)
                return Fail(m, Target);
            Target = Items[m].NameFor(Try);
        }
    }
    return Outcome;
}
