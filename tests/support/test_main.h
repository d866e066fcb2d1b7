// The main() of a test that runs in a private network namespace: the namespace entered before
// any thread starts (threads, and the processes the test starts, inherit it), then the tests.
// A test that needs the namespace says so with VESTREL_NEED_PRIVATE_NETWORK() in its SetUp.
// Usage: int main(int argc, char** argv) { return vestrel::testing::TestMain(argc, argv); }
#pragma once

#include <gtest/gtest.h>

#include "tests/support/private_network.h"
#include "tests/support/unavailable.h"

namespace vestrel::testing {

inline int TestMain(int argc, char** argv, const char* hostName = "vestrel-test") {
    EnterTestNetwork(hostName);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace vestrel::testing

// Skips, or under CI fails, the current test when the namespace could not be made.
#define VESTREL_NEED_PRIVATE_NETWORK()                                                  \
    do {                                                                                \
        const std::string& why = ::vestrel::testing::NoPrivateNetwork();                \
        if (!why.empty()) VESTREL_UNAVAILABLE("no private network namespace: " << why); \
    } while (false)
