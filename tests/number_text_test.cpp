// Numbers as text: the printed form, the number item of a line, the single-precision form.
#include "core/number_text.h"

#include <gtest/gtest.h>

namespace zebdex {
namespace {

// A number that is not negative gets a blank where the minus sign would stand, so 7 prints as " 7"
// and -1 as "-1". The item is that text with one blank after it. The last value is too big for 32
// bits.
TEST(NumberText, ABlankForTheSignOfANumberThatIsNotNegative) {
    const struct {
        long long value;
        const char* text;
        const char* item;
    } cases[] = {
        {0, " 0", " 0 "},
        {7, " 7", " 7 "},
        {-1, "-1", "-1 "},
        {-40, "-40", "-40 "},
        {123456789012LL, " 123456789012", " 123456789012 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberText(c.value), c.text) << c.value;
        EXPECT_EQ(numberItem(c.value), c.item) << c.value;
    }
}

// Seven digits still print in full, so 9999999 stays plain and 10,000,000 turns to exponent form.
// Digits past the seventh are rounded: 21,233,664 gives 2.123366E+07.
TEST(NumberText, SinglePrecisionFormHasSevenSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, " 0"},
        {1234567, " 1234567"},
        {9999999, " 9999999"},
        {10'000'000, " 1E+07"},
        {20'480'000, " 2.048E+07"},
        {21'233'664, " 2.123366E+07"},
        {2'147'450'880, " 2.147451E+09"},
        {68'719'476'736, " 6.871948E+10"},
        {1'000'000'000'000, " 1E+12"},
    };
    for (const auto& c : cases) EXPECT_EQ(singleText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace zebdex
