// The one failure that ends a report: the file cannot be read, or the result cannot be written.
// Its message names the file and the reason.
#pragma once

#include <stdexcept>

namespace vestrel::report {

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vestrel::report
