// The texts of the program's error boxes, shared by every front-end. Pure functions; never throw
// anything but std::bad_alloc.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vestrel {

// The failure's class name as the program knows it, without namespaces ("ECouldNotBindSocket").
std::string ExceptionClassName(const std::exception& failure);

// The text of the box shown when the start fails:
// "Exception <class> in module <module> at <address>." <br> "<message><dot>" <br>
std::string StartErrorText(std::string_view className, std::string_view moduleName,
                           std::uint32_t address, std::string_view message,
                           std::string_view lineBreak = "\n");

// The text of the box shown when a failure escapes a window event: the message, with "." added
// when it is not empty and its last byte sorts after ".".
std::string LoopErrorText(std::string_view message);

}  // namespace vestrel
