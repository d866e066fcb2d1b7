#include "report/open_page.h"

namespace vestrel::report {

std::string PageFileName(const std::string& input) {
    std::string name = input.substr(input.find_last_of("/\\") + 1);
    // A leading dot is a hidden file's name, not an extension.
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    if (name.empty() || name == "." || name == "..") return "report.html";
    return name + "-report.html";
}

}  // namespace vestrel::report
