// The bytes of one received datagram as a readable stream: the listener thread's own receive
// buffer, reused for every datagram and lent to a delivery for the length of one call. Owned by
// the listener thread; read by the delivery's thread only while the listener waits. No throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace vestrel {

class TDatagramStream {
public:
    explicit TDatagramStream(std::size_t capacity) : bytes_(capacity) {}

    std::size_t Size() const { return size_; }
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = std::min(position, size_); }

    // Copies up to `count` bytes from the position on and moves the position past them.
    std::size_t Read(void* destination, std::size_t count) {
        const std::size_t taken = std::min(count, size_ - position_);
        if (taken != 0) std::memcpy(destination, bytes_.data() + position_, taken);
        position_ += taken;
        return taken;
    }

    // All bytes of the datagram, whatever the position.
    std::string_view Bytes() const { return {bytes_.data(), size_}; }

    // The listener's side: receive into Buffer(), then Received() with the count.
    std::size_t Capacity() const { return bytes_.size(); }
    char* Buffer() { return bytes_.data(); }
    void Received(std::size_t size) {
        size_ = std::min(size, bytes_.size());
        position_ = 0;
    }

private:
    std::vector<char> bytes_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

}  // namespace vestrel
