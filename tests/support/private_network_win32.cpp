#include "tests/support/private_network.h"

namespace vestrel::testing {

// Windows has no network namespaces: the tests there use loopback ports the system picks.
std::string EnterPrivateNetwork(const char*) { return "Windows has no network namespaces"; }

}  // namespace vestrel::testing
