#pragma once
// Access to the two string kinds by code unit, for the routines that handle an
// AnsiString (GBK bytes) and a QString alike. An AnsiString is handled byte by
// byte: GBK trail bytes are 0x40..0xFE, so ASCII characters below 0x40 never match
// inside a double-byte character; letters and the higher ASCII characters need the
// lead-byte test of CharLen.
#include "platform/rtl/AnsiString.h"

#include <QString>
#include <cstdint>

namespace CodeUnits {

inline int Len(const QString &S) { return int(S.size()); }
inline int Len(const AnsiString &S) { return int(S.size()); }
inline unsigned Code(const QString &S, int I) { return S[I].unicode(); }
inline unsigned Code(const AnsiString &S, int I) { return uint8_t(S[size_t(I)]); }
inline unsigned Code(char C) { return uint8_t(C); }
inline unsigned Code(QChar C) { return C.unicode(); }
inline QString Mid(const QString &S, int From, int N = -1) { return S.mid(From, N); }
inline AnsiString Mid(const AnsiString &S, int From, int N = -1)
{
    if (From >= Len(S))
        return {};
    return N < 0 ? S.substr(size_t(From)) : S.substr(size_t(From), size_t(N));
}

inline bool IsGbkLead(unsigned C) { return C >= 0x81 && C <= 0xFE; }
inline bool IsGbkTrail(unsigned C) { return C >= 0x40 && C <= 0xFE && C != 0x7F; }

// Length in bytes of the GBK character at I: a lead byte takes a trail byte with it.
inline int CharLen(const AnsiString &S, int I)
{
    return IsGbkLead(Code(S, I)) && I + 1 < Len(S) && IsGbkTrail(Code(S, I + 1)) ? 2 : 1;
}
inline int CharLen(const QString &, int) { return 1; }

} // namespace CodeUnits
