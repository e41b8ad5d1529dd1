#pragma once

// The decimal separator of the user's number format ('.' when it is not one byte), read from the
// system's settings without switching the process locale, which would change how every other
// number in the program is parsed and printed.
char UserDecimalSeparator();
