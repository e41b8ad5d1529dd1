// The program's own GetTickCount (Clock.h) shares its name with the Win32 one; the system's is
// renamed out of the way here, the only place that needs both.
#define GetTickCount Win32GetTickCount
#include <windows.h>
#undef GetTickCount

#include "Clock.h"

uint32_t SystemClock::TickMs()
{
    // The 64-bit counter, cut to the 32 wrapping bits the program takes differences of.
    return static_cast<uint32_t>(GetTickCount64());
}

LocalTime SystemClock::Now()
{
    SYSTEMTIME st {};
    GetLocalTime(&st);
    LocalTime t;
    t.Year = st.wYear;
    t.Month = st.wMonth;
    t.Day = st.wDay;
    t.Hour = st.wHour;
    t.Minute = st.wMinute;
    t.Second = st.wSecond;
    t.Millisecond = st.wMilliseconds;
    return t;
}
