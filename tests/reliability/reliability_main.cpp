// Every check runs the real program inside a private network namespace of its own (CTest runs
// each case as a process of its own), so its traffic reaches no one but the program.
#include <gtest/gtest.h>

#include "tests/reliability/reliability.h"
#include "tests/support/private_network.h"

namespace vestrel::testing {
std::string g_noNetwork;
}

int main(int argc, char** argv) {
    vestrel::testing::g_noNetwork = vestrel::testing::EnterPrivateNetwork("vestrel-reliability");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
