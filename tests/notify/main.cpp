#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The loopback server must be reached directly, whatever proxy the machine is set up with.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
