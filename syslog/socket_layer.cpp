#include "syslog/socket_layer.h"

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

TSocketLayerUse::TSocketLayerUse() {
    TUseCount& use = UseCount();
    std::lock_guard lock(use.lock);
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
