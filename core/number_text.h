// Numbers as the programs write them as text, on the screen and in their files.
#pragma once

#include <string>

namespace zebdex {

// As a number is printed: a blank in the place of the sign of one that is not negative,
// then the digits (" 12", "-3").
std::string numberText(long long value);
// As a number item of a line: the same and one blank after it (" 5 ", "-1 ").
std::string numberItem(long long value);
// As a whole number held in single precision is printed: the number's text while it has at
// most seven digits, beyond that a blank, the first digit, a point and up to six more
// digits without trailing zeros, and E+nn (" 1234567", " 2.123366E+07", " 1E+07").
std::string singleText(double value);

}  // namespace zebdex
