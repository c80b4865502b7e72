#pragma once
// Byte strings in the ANSI code page (GBK, code page 936) and the one pair of
// conversions between them and UTF-16 text.
#include <QString>
#include <string>

using AnsiString = std::string;

// GBK bytes -> UTF-16. Bytes that are not valid GBK become U+FFFD. A path through one
// of the program's aliases for names GBK cannot hold (platform/rtl/PathAlias.h) comes
// back as the real path.
QString AnsiToWide(const AnsiString &text);
// GBK bytes -> UTF-16, nothing else: for texts whose exact characters matter.
QString AnsiToWideRaw(const AnsiString &text);
// UTF-16 -> GBK bytes. Characters GBK lacks become '?' (the platform's lossy "best fit").
AnsiString WideToAnsi(const QString &text);
// True when every character of text survives the round trip through GBK.
bool WideFitsAnsi(const QString &text);
