#pragma once
// Finding and ending processes by their program's bare file name.
#include <QString>

// Kind 1: true when a process whose program file name equals ExeName (letter
// case ignored, whole names) runs. Kind 2: ends every such process except the
// calling one; true. Other kinds: false, nothing done. Only processes of the
// calling user count.
bool ProcFuncByName(int Kind, const QString &ExeName);
