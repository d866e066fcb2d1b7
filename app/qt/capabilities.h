// Linux capabilities: the program may start with cap_net_bind_service (granted to the program
// file so that it can bind port 514) or as root with every capability. Once the port is bound,
// nothing it does needs any of them.
#pragma once

namespace vestrel {

// Drops every capability of the process for good: the effective, permitted and inheritable
// sets, the ambient set, and the bounding set as far as the process may change it, in the main
// thread and in every other thread that takes signals (capabilities belong to each thread; see
// the source). Main thread. Throws std::system_error when the sets cannot be lowered.
void DropCapabilities();

}  // namespace vestrel
