/*
 * Turns numbers into text, with numberText as the shared base that singleText also uses for values
 * below the E form.
 */
#include "core/number_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zebdex {

std::string numberText(long long value) {
    return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string numberItem(long long value) {
    return numberText(value) + " ";
}

std::string singleText(double value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.6e", value);  // d.dddddde+nn
    const int exponent = std::atoi(std::strchr(digits, 'e') + 1);
    if (exponent < 7) return numberText(static_cast<long long>(value));
    std::string fraction(digits + 2, 6);
    // For 10000000 all six digits are zeros: find_last_not_of returns npos, adding 1 wraps to 0,
    // and erase leaves the fraction empty, giving " 1E+07".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    char power[16];
    std::snprintf(power, sizeof power, "E+%02d", exponent);
    return " " + std::string(1, digits[0]) + (fraction.empty() ? "" : "." + fraction) + power;
}

}  // namespace zebdex
