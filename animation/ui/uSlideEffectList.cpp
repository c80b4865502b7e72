#include "animation/ui/uSlideEffectList.h"
#include "animation/uSlideConfig.h"

#include <QListWidget>

namespace {

std::vector<bool> CheckedRows(QListWidget *Box)
{
    std::vector<bool> Checked(size_t(Box->count()));
    for (int I = 0; I < Box->count(); ++I)
        Checked[size_t(I)] = Box->item(I)->checkState() == Qt::Checked;
    return Checked;
}

} // namespace

void CheckEffectList(QListWidget *Box, const AnsiString &List)
{
    if (!Box)
        return;
    std::vector<bool> Checked = CheckedRows(Box);
    MarkEffectRows(Checked, List);
    for (int I = 0; I < Box->count(); ++I)
        if (Checked[size_t(I)])
            Box->item(I)->setCheckState(Qt::Checked);
}

void GetCheckedEffects(QListWidget *Box, AnsiString &List)
{
    List = Box ? JoinEffectRows(CheckedRows(Box)) : AnsiString("255");
}
