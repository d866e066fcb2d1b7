// The name --open gives the page: the first file's base name with "-report.html" for its
// extension, so that reports of different files stand side by side in the cache folder.
#include "report/open_page.h"

#include <gtest/gtest.h>

namespace vestrel::report {
namespace {

TEST(PageFileName, IsTheInputsBaseNameWithReportHtml) {
    struct Case {
        const char* name;
        const char* input;
        const char* page;
    } const cases[] = {
        {"Plain", "Mikrotik.txt", "Mikrotik-report.html"},
        {"InAFolder", "/var/log/ap/Mikrotik.txt", "Mikrotik-report.html"},
        {"WindowsFolder", "C:\\ProgramData\\Vestrel\\Mikrotik.txt", "Mikrotik-report.html"},
        {"OnlyTheLastExtension", "Mikrotik.txt.1", "Mikrotik.txt-report.html"},
        {"Compressed", "Mikrotik.txt.2.gz", "Mikrotik.txt.2-report.html"},
        {"NoExtension", "events", "events-report.html"},
        {"HiddenFile", ".events", ".events-report.html"},
        {"DotInAFolderOnly", "logs.d/events", "events-report.html"},
        {"NoNameLeft", "logs/", "report.html"},
        {"DotDot", "..", "report.html"},
        {"BytesKept", "\xD1\xEE\xE1\xFB\xF2\xE8\xFF.txt",
         "\xD1\xEE\xE1\xFB\xF2\xE8\xFF-report.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageFileName(c.input), c.page);
    }
}

}  // namespace
}  // namespace vestrel::report
