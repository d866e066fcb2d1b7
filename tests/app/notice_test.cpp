// The administrator's notices on Linux: each one is one line on standard error, whole, in order.
#include "app/notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace vestrel {
namespace {

// Standard error sent to a file for the life of the object.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::string& path)
        : saved_(::dup(STDERR_FILENO)), path_(path) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(file, 0);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStandardError() { Restore(); }
    std::string Restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return testing::ReadFile(path_);
    }

private:
    int saved_;
    std::string path_;
};

TEST(Notice, EachNoticeIsOneLineOnStandardError) {
    testing::TempDir dir;
    CapturedStandardError captured(dir.File("stderr"));
    Notice("Vestrel: first");
    Notice("");
    Notice("Vestrel: 127.0.0.2 \xEF\xF0\xE8\xE2\xE5\xF2");  // bytes pass through unchanged
    EXPECT_EQ(captured.Restore(),
              "Vestrel: first\n\nVestrel: 127.0.0.2 \xEF\xF0\xE8\xE2\xE5\xF2\n");
}

}  // namespace
}  // namespace vestrel
