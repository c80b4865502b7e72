#pragma once
// The enabled-transition list on a check list box (one checkable row per
// transition, in table order). Main thread only.
#include "platform/rtl/AnsiString.h"

class QListWidget;

// Checks the rows the list names; "255" checks every row. Rows not named
// keep their marks.
void CheckEffectList(QListWidget *Box, const AnsiString &List);
// The checked rows as a list; "255" when every row or none is checked.
void GetCheckedEffects(QListWidget *Box, AnsiString &List);
