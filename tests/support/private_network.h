// Moves the calling process into network (and host name) namespaces of its own, with only a
// loopback interface, so that tests can bind port 514 and send to 127.0.0.1 without touching the
// machine's network. Must be called while the process still has one thread (start of main).
#pragma once

#include <string>

namespace vestrel::testing {

// Returns an empty string on success, else why the namespace could not be made.
std::string EnterPrivateNetwork(const char* hostName = "vestrel-test");

// For a test's main(): EnterPrivateNetwork, keeping why it failed for NoPrivateNetwork.
void EnterTestNetwork(const char* hostName = "vestrel-test");
// Why EnterTestNetwork could not make the namespace; empty when it did (or was not called).
const std::string& NoPrivateNetwork();

}  // namespace vestrel::testing
