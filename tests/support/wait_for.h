// Polls `done` every 20 ms until it holds or `timeout` has passed: for conditions another process
// brings about, such as a socket bound or a line in a file. Returns whether it held.
#pragma once

#include <chrono>
#include <thread>

namespace vestrel::testing {

template <class Done>
bool WaitFor(std::chrono::milliseconds timeout, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vestrel::testing
