#pragma once
// The ASCII case helpers live in PathText.h; the window's files still include them by this name.
#include "PathText.h"
