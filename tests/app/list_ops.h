// One change to a list, for table-driven tests of what follows the list.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "monitor/text_list.h"

namespace vestrel::testing {

struct Op {
    enum Kind { Append, Delete } kind;
    std::string text;   // Append
    std::size_t index;  // Delete
};

inline Op AppendOp(std::string text) { return Op{Op::Append, std::move(text), 0}; }
inline Op DeleteOp(std::size_t index) { return Op{Op::Delete, {}, index}; }

inline void Apply(TextList& list, const Op& op) {
    if (op.kind == Op::Append) {
        list.Append(op.text);
    } else {
        list.Delete(op.index);
    }
}

}  // namespace vestrel::testing
