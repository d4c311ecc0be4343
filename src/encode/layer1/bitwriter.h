#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::layer1 {

// Appends bit fields, most significant bit first, to a byte vector.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // The low `bits` bits of value, 0 <= bits <= 32.
    void write(std::uint32_t value, int bits) {
        pending_ = (pending_ << bits) | (value & ((std::uint64_t{1} << bits) - 1));
        pendingBits_ += bits;
        while (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
        }
    }

    // Fills the last byte with zero bits.
    void flush() {
        if (pendingBits_ > 0) write(0, 8 - pendingBits_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t pending_ = 0;
    int pendingBits_ = 0;
};

}  // namespace tarvo::layer1
