#pragma once
// Commands that embedded web pages send through "ovixact:" links, and the keyed digit
// obfuscation the account pages use.
//
// Link grammar: "ovixact:" (lower case, at the start), the decimal command number,
// optionally ":" and up to nine parameters each ended by "|", the list closed by "|:",
// then any rest text: ovixact:5:a| b c |:x
#include "platform/rtl/AnsiString.h"
#include <cstdint>

struct TOvixURLCommand {
    int32_t Command = -1;   // -1: not a command, or the number is not an integer
    AnsiString Params[9];   // trimmed
};

// Rest becomes "". A link without the prefix gives Command -1. Parameters are only
// touched when a full "|:" list is present (then all nine are set, missing ones
// cleared), so callers clear the record before each call.
void ParseActUrl(const AnsiString &Url, TOvixURLCommand &Command, AnsiString &Rest);

// Turns texts into digit strings and back under a numeric key. This is obfuscation
// for the web service's wire format, not encryption: the key travels with the token.
// Nothing is stored here.
class TVSEAlbum {
public:
    // The text (GBK) as UTF-16; every byte of it, low byte first, becomes a group of
    // exactly three decimal digits under a running key that starts at Key.
    static AnsiString ScrambleText(const AnsiString &Text, int32_t Key);
    // The inverse: every three digits give a byte; the length in characters is the
    // number of digits divided by 6. A group that is not three digits raises
    // EConvertError.
    static AnsiString UnscrambleText(const AnsiString &Digits, int32_t Key);
    // "%d_%s_%d_%s": two random four-digit keys, each followed by the text scrambled
    // under it.
    static AnsiString MakeCheckToken(const AnsiString &Text);
    // The text when both halves give the same one, otherwise "". A key or group that
    // is not a number raises EConvertError.
    static AnsiString ReadCheckToken(const AnsiString &Token);
};
