#pragma once
#include <string>

// Credentials of the right form; nothing real.
inline const std::string kValidToken = "123456789:AAbbCCddEEffGGhh_ii-JJkkLLmmNNooPPq";
inline const std::string kValidChatId = "-1001234567890";
