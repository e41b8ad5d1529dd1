#pragma once
#include <cstdint>
#include <string>

// Byte count as "1.50 KB", "0.00 GB" and so on, with the user's decimal separator.
std::string FormatSize(int64_t n);
// The decimal separator FormatSize uses; tests may override it ('\0' restores the locale's).
char DecimalSeparator();
void SetDecimalSeparatorForTesting(char sep);

// Rounds to the nearest integer, an exact half to the even neighbour.
int64_t RoundHalfEven(double v);
