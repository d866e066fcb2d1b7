// What a test does when this machine lacks something it needs (a private network namespace, an
// X server, a locale): on a developer's machine it is skipped with the reason; under CI (CI=true)
// a run that cannot test it must not pass, so the test fails instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vestrel::testing {

inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace vestrel::testing

// Skips, or under CI fails, the current test with `why` (a stream expression); returns from the
// calling function (a test body or SetUp).
#define VESTREL_UNAVAILABLE(why)                                                    \
    do {                                                                            \
        if (::vestrel::testing::UnderCi()) FAIL() << why << " (required under CI)"; \
        GTEST_SKIP() << why;                                                        \
    } while (false)
