#include "IoErrors.h"

// The status codes are Windows' own: the system already tells a vanished file (2) from a
// vanished folder (3), so nothing needs to be looked at again.
uint32_t IoErrorCode(int err, const std::string&) { return static_cast<uint32_t>(err); }
