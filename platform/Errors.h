#pragma once
#include <stdexcept>
#include <string>

// The program's own error class. Conditions the program cannot go on from are thrown as this
// (or a subclass) and caught in one place; TypeName() is what the fatal-error text shows.
class TwinsiftError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* TypeName() const noexcept { return "TwinsiftError"; }
};

// The system's words for an errno value, on every system.
std::string ErrnoText(int err);
