// Rows of the table-driven tests carry a `name`; these give it to the test runner, as the case's
// name (INSTANTIATE_TEST_SUITE_P's last argument: CaseName()) and whenever it prints the row. Bring
// PrintTo into a test's namespace with a using- declaration so that the runner finds it for that
// test's row types.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace vestrel::testing {

template <typename Case>
concept NamedCase = requires(const Case& row) {
    std::string(row.name);
};

template <NamedCase Case>
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

struct CaseName {
    template <NamedCase Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
    // Rows passed by address.
    template <NamedCase Case>
    std::string operator()(const ::testing::TestParamInfo<const Case*>& info) const {
        return std::string(info.param->name);
    }
};

}  // namespace vestrel::testing
