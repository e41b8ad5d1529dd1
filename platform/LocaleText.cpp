/*
 * Builds a separate locale object from the environment's numeric settings, reads its radix through
 * nl_langinfo_l, then frees it.
 */
#include "LocaleText.h"

#include <langinfo.h>
#include <locale.h>

char UserDecimalSeparator()
{
    char result = '.';
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        if (radix && radix[0] && !radix[1])
            result = radix[0];
        freelocale(loc);
    }
    return result;
}
