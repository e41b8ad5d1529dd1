/*
 * Returns the user's decimal separator when it is a single character, else '.'.
 */
#include "LocaleText.h"

#include <windows.h>

char UserDecimalSeparator()
{
    char radix[4] = {};
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, radix, sizeof radix) == 2 ? radix[0] : '.';
}
