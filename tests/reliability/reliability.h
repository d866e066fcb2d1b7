// The fixture every reliability check shares: a temporary directory, the program started there
// on Qt's offscreen platform in the C locale, without file-permission overrides.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/test_main.h"
#include "tests/support/unavailable.h"

namespace vestrel::testing {

class ProgramCheck : public ::testing::Test {
protected:
    void SetUp() override {
        VESTREL_NEED_PRIVATE_NETWORK();
        // The program's runtime directory too (XDG_RUNTIME_DIR): private, or Qt says so on
        // standard error.
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
    }

    // With `env` added, in `workDir` when one is given.
    ProgramRunner MakeProgram(std::vector<std::string> env = {},
                              const std::filesystem::path& workDir = {}) {
        env.insert(env.begin(), {"LC_ALL=C", "QT_QPA_PLATFORM=offscreen"});
        ProgramRunner program(VESTREL_PROGRAM, workDir.empty() ? dir_.Path() : workDir,
                              std::move(env));
        program.ObeyFilePermissions();
        return program;
    }

    TempDir dir_;
};

}  // namespace vestrel::testing
