/*
 * Writes IPv4 addresses as dotted text and keeps the locked, process-wide count of holders that
 * starts and releases the platform's socket library.
 */
#include "syslog/socket_layer.h"

#include <charconv>
#include <mutex>

namespace vestrel::socket_layer {

namespace {

struct TUseCount {
    std::mutex lock;
    std::size_t count = 0;
};

TUseCount& UseCount() {
    static TUseCount useCount;
    return useCount;
}

}  // namespace

void AssignDottedAddress(std::string& text, const std::array<std::uint8_t, 4>& address) {
    text.clear();
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i != 0) text.push_back('.');
        // Three digits hold the largest octet, 255; to_chars writes no terminator.
        char digits[3];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, address[i]).ptr);
    }
}

TSocketLayerUse::TSocketLayerUse() {
    TUseCount& use = UseCount();
    std::lock_guard lock(use.lock);
    // Counted only after the start succeeds: if it throws, the count stays 0 and the next holder
    // tries again.
    if (use.count == 0) StartSocketLibrary();
    ++use.count;
}

TSocketLayerUse::~TSocketLayerUse() {
    TUseCount& use = UseCount();
    std::lock_guard lock(use.lock);
    if (--use.count == 0) ReleaseSocketLibrary();
}

std::size_t SocketLayerUseCount() {
    TUseCount& use = UseCount();
    std::lock_guard lock(use.lock);
    return use.count;
}

}  // namespace vestrel::socket_layer
