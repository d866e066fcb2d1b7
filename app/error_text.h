// The texts of the program's error boxes, and its one notice on standard error, shared by every
// front-end. Pure functions; never throw
// anything but std::bad_alloc. The texts are bytes: the program's own parts are ASCII, and a
// message may carry the operating system's text in the system's code page, so every front-end
// decodes an error text as the system's code page (not as the Windows-1251 of the captions).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vestrel {

// The application's title: the caption of the box a failure in the main loop shows.
inline constexpr std::string_view kApplicationTitle = "Vestrel";

// The failure's class name as the program knows it, without namespaces ("ECouldNotBindSocket").
std::string ExceptionClassName(const std::exception& failure);

// The text of the box shown when the start fails:
// "Exception <class> in module <module> at <address>." <br> "<message><dot>" <br>
std::string StartErrorText(std::string_view className, std::string_view moduleName,
                           std::uint32_t address, std::string_view message,
                           std::string_view lineBreak = "\n");

// StartErrorText for `failure`, caught by the start-up routine at `where` in the program file
// `programPath` loaded at `moduleBase`: the module is the file's name without its folder, the
// address the offset of `where` in it (0 when the base is unknown).
std::string StartErrorTextFor(const std::exception& failure, std::string_view programPath,
                              std::uintptr_t where, std::uintptr_t moduleBase,
                              std::string_view lineBreak = "\n");

// The text of the box shown when a failure escapes a window event: the message, with "." added
// when it is not empty and its last byte sorts after ".".
std::string LoopErrorText(std::string_view message);

// The one line written to standard error at start when the system granted the receiver a smaller
// receive buffer than it asked for (`granted` and `requested` in bytes): what was granted, what
// it costs, and how to raise the limit. Empty when nothing is short (or nothing is known).
std::string ReceiveBufferNotice(int granted, int requested);

}  // namespace vestrel
