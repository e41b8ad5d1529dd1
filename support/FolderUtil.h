#pragma once
#include <string>

// `path` with a '/' added unless it ends in one already; "" becomes "/".
std::string WithTrailingSlash(const std::string& path);

// Creates `folder` and its missing parents (mode 0700: the data folder holds the bot token).
// Returns true when the folder exists afterwards.
bool MakeFolders(const std::string& folder);
