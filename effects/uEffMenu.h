#pragma once
// The effect-menu text of the library: 99 lines ended by CR LF in the ANSI
// code page. Line 1 is the category key "EFF"; ">" lines start a submenu (">-"
// a separator at the top level), "-" a separator inside it, every other line
// is "caption=number".
#include <QString>

// The text as the host reads it; the pointer stays valid while the library is loaded.
const char *EffectMenuText();
// The same text as UTF-16 (for the library's own use and tests).
QString EffectMenuTextWide();
