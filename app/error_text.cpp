/*
 * Builds the strings that tell of a failure or a short buffer, keeping no state between calls. For
 * a failed start, StartErrorTextFor works out the module name, the offset and the class name, and
 * StartErrorText puts them into the final layout. The other texts stand alone.
 */
#include "app/error_text.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace vestrel {

// std::exception is polymorphic, so typeid names the thrown object's own class, not the base.
// Everything up to the last "::" is then cut: vestrel::ECouldNotBindSocket becomes
// ECouldNotBindSocket.
std::string ExceptionClassName(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter. When it fails,
    // the raw name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

std::string StartErrorText(std::string_view className, std::string_view moduleName,
                           std::uint32_t address, std::string_view message,
                           std::string_view lineBreak) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(address));
    std::string text = "Exception ";
    text.append(className).append(" in module ").append(moduleName);
    text.append(" at ").append(hex).append(".").append(lineBreak);
    text.append(message);
    if (!message.empty() && message.back() != '.') text.append(".");
    text.append(lineBreak);
    return text;
}

std::string StartErrorTextFor(const std::exception& failure, std::string_view programPath,
                              std::uintptr_t where, std::uintptr_t moduleBase,
                              std::string_view lineBreak) {
    std::string_view module = programPath;
    if (const auto slash = module.find_last_of("\\/"); slash != std::string_view::npos) {
        module.remove_prefix(slash + 1);
    }
    // A `where` below the base would wrap round to a huge offset, so it gives 0 like an unknown
    // base.
    const std::uint32_t address =
        moduleBase != 0 && where >= moduleBase ? static_cast<std::uint32_t>(where - moduleBase) : 0;
    return StartErrorText(ExceptionClassName(failure), module, address, failure.what(), lineBreak);
}

std::string LoopErrorText(std::string_view message) {
    std::string text(message);
    // Where char is signed, bytes from 0x80 up would compare as negative and get no dot without
    // the cast. "Failed" gains a dot; "Failed!" does not, since "!" sorts before ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text.append(".");
    return text;
}

std::string ReceiveBufferNotice(int granted, int requested) {
    if (granted <= 0 || granted >= requested) return {};
    return "Vestrel: the system granted a receive buffer of " + std::to_string(granted / 1024) +
           " KiB of the " + std::to_string(requested / 1024) +
           " KiB asked for, so a burst of access-point lines larger than that is lost. Raise the"
           " limit with 'sudo sysctl -w net.core.rmem_max=" +
           std::to_string(requested) +
           "' (for every boot: 'net.core.rmem_max = " + std::to_string(requested) +
           "' in /etc/sysctl.d/60-vestrel.conf), then restart Vestrel.\n";
}

}  // namespace vestrel
