// Rows of the table-driven tests carry a `name`; these give it to the test runner, as the case's
// name and whenever it prints the row. Bring PrintTo into a test's namespace with a using-
// declaration so that the runner finds it for that test's row types.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace vestrel::testing {

template <typename Case>
concept NamedCase = requires(const Case& row) {
    { row.name } -> std::convertible_to<const char*>;
};

template <NamedCase Case>
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

struct CaseName {
    template <NamedCase Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace vestrel::testing
