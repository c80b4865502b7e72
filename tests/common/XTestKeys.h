#pragma once
// Key presses made by the X server's XTEST extension, as a keyboard makes
// them: they reach whichever window holds the focus.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

// The major opcode of XTEST on C, 0 when the server has none.
inline uint8_t XTestOpcode(xcb_connection_t *C)
{
    xcb_query_extension_reply_t *Test = xcb_query_extension_reply(C, xcb_query_extension(C, 5, "XTEST"), nullptr);
    const uint8_t Major = Test && Test->present ? Test->major_opcode : 0;
    std::free(Test);
    return Major;
}

// XTEST FakeInput: a key press (2) or release (3) of Code.
inline void FakeKey(xcb_connection_t *C, uint8_t Major, uint8_t Type, uint8_t Code)
{
    struct {
        uint8_t Major, Minor;
        uint16_t Length;
        uint8_t Type, Detail;
        uint16_t Pad0;
        uint32_t Time, Window, Pad1[2];
        int16_t X, Y;
        uint32_t Pad2;
        uint16_t Pad3;
        uint8_t Pad4, Device;
    } Request;
    static_assert(sizeof Request == 36);
    std::memset(&Request, 0, sizeof Request);
    Request.Minor = 2;
    Request.Type = Type;
    Request.Detail = Code;
    iovec Parts[3];
    Parts[2].iov_base = &Request;
    Parts[2].iov_len = sizeof Request;
    xcb_protocol_request_t Header = {1, nullptr, Major, 1};
    xcb_send_request(C, 0, Parts + 2, &Header);
    xcb_flush(C);
}

// The key code that gives Sym, and whether it needs Shift; false when the
// keyboard map has no key for it.
inline bool KeyForSym(xcb_connection_t *C, uint32_t Sym, uint8_t &Code, bool &Shifted)
{
    const xcb_setup_t *Setup = xcb_get_setup(C);
    const uint8_t First = Setup->min_keycode, Last = Setup->max_keycode;
    xcb_get_keyboard_mapping_reply_t *Map =
        xcb_get_keyboard_mapping_reply(C, xcb_get_keyboard_mapping(C, First, uint8_t(Last - First + 1)), nullptr);
    if (!Map)
        return false;
    const xcb_keysym_t *Syms = xcb_get_keyboard_mapping_keysyms(Map);
    const int Count = xcb_get_keyboard_mapping_keysyms_length(Map), PerCode = Map->keysyms_per_keycode;
    bool Found = false;
    // Plain keys first, then shifted ones.
    for (int Level = 0; Level < 2 && !Found && PerCode > Level; ++Level)
        for (int I = Level; I < Count && !Found; I += PerCode)
            if (Syms[I] == Sym) {
                Code = uint8_t(First + I / PerCode);
                Shifted = Level == 1;
                Found = true;
            }
    std::free(Map);
    return Found;
}

// Presses and lets go of the key of Sym (with Shift when the map needs it).
inline bool PressKeySym(xcb_connection_t *C, uint8_t Major, uint32_t Sym)
{
    uint8_t Code = 0, Shift = 0;
    bool Shifted = false, Unused = false;
    if (!KeyForSym(C, Sym, Code, Shifted) || (Shifted && !KeyForSym(C, 0xffe1 /* Shift_L */, Shift, Unused)))
        return false;
    if (Shifted)
        FakeKey(C, Major, 2, Shift);
    FakeKey(C, Major, 2, Code);
    FakeKey(C, Major, 3, Code);
    if (Shifted)
        FakeKey(C, Major, 3, Shift);
    return true;
}

// Types Text of printable ASCII characters key by key; false at a character
// the keyboard map has no key for.
inline bool TypeAscii(xcb_connection_t *C, uint8_t Major, const QString &Text)
{
    for (const QChar Ch : Text)
        if (Ch.unicode() < 0x20 || Ch.unicode() > 0x7e || !PressKeySym(C, Major, Ch.unicode()))
            return false;
    return true;
}
