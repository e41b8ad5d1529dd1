// Started by the tests as a real process that ends through ExitAfterTelegramSends.
// Usage: helper none|send <base url> <exit wait ms>
#include "TelegramAlerter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    // Shows whether the normal exit path ran.
    std::atexit([] { std::fputs("[atexit]", stdout); });
    // Left in the stdio buffer: the exit must still flush it.
    std::fputs("[started]", stdout);

    TTelegramEndpoint endpoint;
    endpoint.BaseUrl = argv[2];
    endpoint.Timeouts.Receive = std::chrono::milliseconds(30000);
    TTelegramAlerter alerter(endpoint);
    if (mode == "send") {
        alerter.SetCredentials("123456789:AAbbCCddEEffGGhh_ii-JJkkLLmmNNooPPq", "12345");
        alerter.SetEnabled(true);
        alerter.Send("bye");
    }
    ExitAfterTelegramSends(7, std::chrono::milliseconds(std::atoi(argv[3])));
}
