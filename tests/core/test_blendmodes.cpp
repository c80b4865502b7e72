// Blend functions, their per-channel tables and the small integer helpers.
#include "core/BlendModes.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(BlendModes, TableOfCases)
{
    struct Case {
        int Mode, A, B, Expected;
    } cases[] = {
        {0, 10, 200, 200},
        {1, 200, 100, 78},   {1, 255, 255, 255},
        {2, 200, 100, 222},  {2, 0, 0, 0},
        {3, 200, 100, 100},  {4, 200, 100, 200},
        {5, 50, 200, 150},   {5, 200, 50, 150},
        {6, 255, 255, 0},    {6, 254, 254, 0},    {6, 100, 50, 111},  {6, 0, 0, 0},
        {7, 200, 100, 210},  {7, 10, 20, 30},     {7, 255, 255, 0},
        {8, 255, 255, 255},  {8, 0, 0, 0},        {8, 128, 0, 64},
        {9, 100, 50, 0},     {9, 56, 100, 0},     {9, 57, 100, 1},    {9, 255, 128, 255},
        {10, 100, 200, 134}, {10, 200, 50, 184},  {10, 255, 255, 254}, {10, 128, 0, 76}, {10, 0, 255, 0},
        {11, 100, 64, 50},   {11, 100, 127, 100}, {11, 100, 128, 100}, {11, 100, 200, 188},
        {12, 10, 255, 255},  {12, 100, 100, 165}, {12, 200, 200, 255},
        {13, 200, 0, 0},     {13, 200, 100, 115}, {13, 10, 10, 0},
        {14, 100, 100, 82},  {14, 200, 100, 156}, {14, 0, 255, 255},
        {15, 100, 200, 156}, {15, 100, 100, 82},
        {16, 200, 100, 255}, {16, 20, 30, 50},
        {17, 200, 100, 45},  {17, 100, 100, 0},
        {18, 100, 255, 255}, {18, 100, 100, 64},  {18, 200, 200, 255},
        {19, 255, 10, 255},  {19, 100, 100, 64},
        {20, 100, 0, 0},     {20, 200, 100, 225}, {20, 0, 10, 0},
        {21, 0, 100, 0},     {21, 100, 200, 225},
        {25, 127, 255, 253}, {25, 128, 0, 2},     {25, 64, 128, 64},  {25, 255, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " (" << c.A << ", " << c.B << ")");
        EXPECT_EQ(BlendTableRed[c.Mode](uint8_t(c.A), uint8_t(c.B)), c.Expected);
        EXPECT_EQ(BlendTableGreen[c.Mode](uint8_t(c.A), uint8_t(c.B)), c.Expected);
        EXPECT_EQ(BlendTableBlue[c.Mode](uint8_t(c.A), uint8_t(c.B)), c.Expected);
    }
}

TEST(BlendModes, EdgeRulesOverAllInputs)
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const uint8_t x = uint8_t(a), y = uint8_t(b);
            ASSERT_EQ(BlendColorDodge(x, 255), 255);
            ASSERT_EQ(BlendColorBurn(x, 0), 0);
            ASSERT_EQ(BlendSoftBurn(x, y), BlendSoftDodge(y, x));
            // Stamp: 0 below a + 2b = 256, 255 from 511 on.
            if (a + 2 * b < 256) {
                ASSERT_EQ(BlendStamp(x, y), 0);
            }
            if (a + 2 * b >= 511) {
                ASSERT_EQ(BlendStamp(x, y), 255);
            }
        }
    // Hard light switches formulas on the blend value, overlay on the base.
    EXPECT_EQ(BlendHardLight(255, 127), 255);  // 255 x 127 div 127
    EXPECT_EQ(BlendHardLight(0, 128), 0);      // 255 - 127 x 255 div 127
    EXPECT_EQ(BlendOverlay(127, 127), (127 * 127) >> 7);
    EXPECT_EQ(BlendOverlay(128, 127), 255 - ((127 * 128) >> 7));
}

TEST(BlendModes, SingleChannelModesTouchOneByte)
{
    // A B,G,R pixel blended with the three tables: mode 22 changes red only.
    const uint8_t base[3] = {10, 20, 30}, layer[3] = {200, 210, 220};
    const TBlendFunction *tables[3] = {BlendTableBlue, BlendTableGreen, BlendTableRed};
    const int expected[3][3] = {
        {10, 20, 220},  // 22: red only
        {10, 210, 30},  // 23: green only
        {200, 20, 30},  // 24: blue only
    };
    for (int mode = 22; mode <= 24; ++mode)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(tables[c][mode](base[c], layer[c]), expected[mode - 22][c]) << mode << " byte " << c;
    // Every other entry is shared by the three tables.
    for (int mode = 0; mode < BlendModeCount; ++mode)
        if (mode < 22 || mode > 24) {
            EXPECT_EQ(BlendTableRed[mode], BlendTableGreen[mode]) << mode;
            EXPECT_EQ(BlendTableRed[mode], BlendTableBlue[mode]) << mode;
        }
    EXPECT_EQ(BlendTableRed[25], &BlendOverlay);
}

TEST(BlendModes, CosineTable)
{
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(BlendCosineTable[i], int(std::nearbyint(64 - 64 * std::cos(i * M_PI / 255)))) << i;
    EXPECT_EQ(BlendCosineTable[0], 0);
    EXPECT_EQ(BlendCosineTable[255], 128);
}

TEST(BlendModes, IntegerHelpers)
{
    struct Case {
        int Value, Min, Max, Expected;
    } clamps[] = {{5, 0, 10, 5}, {0, 0, 10, 0}, {-1, 0, 10, 0}, {10, 0, 10, 10}, {11, 0, 10, 10}, {5, 10, 0, 10}};
    for (const Case &c : clamps)
        EXPECT_EQ(ClampInt(c.Value, c.Min, c.Max), c.Expected) << c.Value;
    EXPECT_EQ(ClampByte(-5), 0);
    EXPECT_EQ(ClampByte(300), 255);
    EXPECT_EQ(ClampByte(128), 128);
    EXPECT_EQ(IntMin(3, -2), -2);
    EXPECT_EQ(IntMax(3, -2), 3);
}
