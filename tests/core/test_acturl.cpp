// "ovixact:" links and the digit obfuscation of the account pages.
#include "core/uZyActUrl.h"

#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(ActUrl, ParsesCommandLinks)
{
    struct Case {
        const char *Url;
        int Command;
        std::vector<const char *> Params; // expected parameters 0..n-1; the rest empty
        bool ParamsTouched;
        const char *Rest;
    };
    const Case Cases[] = {
        {"ovixact:12", 12, {}, false, ""},
        {"ovixact:5: a |  b c |:x", 5, {"a", "b c"}, true, "x"},
        {"ovixact:abc:1|:", -1, {}, false, ""},
        {"OVIXACT:5:a|:", -1, {}, false, ""},
        {"http://example.com/ovixact:5", -1, {}, false, ""},
        {"ovixact:7:a|b", 7, {}, false, ""},
        {"ovixact:8:|:rest|:more", 8, {""}, true, "rest|:more"},
        {"ovixact:9:1|2|3|4|5|6|7|8|9|10|11|12|:", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, true, ""},
        {"ovixact:x", -1, {}, false, ""},
        {"ovixact:$10", 16, {}, false, ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Url);
        TOvixURLCommand Cmd;
        for (AnsiString &P : Cmd.Params)
            P = "old";
        AnsiString Rest = "stale";
        ParseActUrl(C.Url, Cmd, Rest);
        EXPECT_EQ(Cmd.Command, C.Command);
        EXPECT_EQ(Rest, C.Rest);
        for (size_t I = 0; I < 9; ++I) {
            const AnsiString Expected = !C.ParamsTouched ? "old" : (I < C.Params.size() ? C.Params[I] : "");
            EXPECT_EQ(Cmd.Params[I], Expected) << "parameter " << I;
        }
    }
}

TEST(ActUrl, ScrambleRoundTrips)
{
    const AnsiString Texts[] = {"", "p@ss word", WideToAnsi(QStringLiteral("密码123")), "a_b|c"};
    for (const AnsiString &Text : Texts) {
        for (int32_t Key : {0, 1, 4321, 9999, -5}) {
            const AnsiString Digits = TVSEAlbum::ScrambleText(Text, Key);
            EXPECT_EQ(Digits.size(), size_t(AnsiToWide(Text).size()) * 6);
            EXPECT_EQ(Digits.find_first_not_of("0123456789"), AnsiString::npos);
            EXPECT_EQ(TVSEAlbum::UnscrambleText(Digits, Key), Text);
        }
    }
    // Different keys give different digits for the same text.
    EXPECT_NE(TVSEAlbum::ScrambleText("secret", 1234), TVSEAlbum::ScrambleText("secret", 1235));
    EXPECT_THROW(TVSEAlbum::UnscrambleText("12a456", 1), EConvertError);
}

TEST(ActUrl, CheckTokens)
{
    SetRandSeed(77);
    const AnsiString Text = WideToAnsi(QStringLiteral("口令abc"));
    const AnsiString Token = TVSEAlbum::MakeCheckToken(Text);
    EXPECT_EQ(TVSEAlbum::ReadCheckToken(Token), Text);

    // Halves made from different texts.
    const AnsiString Mixed = "1234_" + TVSEAlbum::ScrambleText("one", 1234) + "_5678_" +
                             TVSEAlbum::ScrambleText("two", 5678);
    EXPECT_EQ(TVSEAlbum::ReadCheckToken(Mixed), "");
    // Not a token at all.
    EXPECT_THROW(TVSEAlbum::ReadCheckToken("password"), EConvertError);
    EXPECT_THROW(TVSEAlbum::ReadCheckToken("12_abcdef_34_000000"), EConvertError);
}
