#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::layer1 {

// Appends bit fields, most significant bit first, to a byte vector; the last bits reach it
// with flush().
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // The low `bits` bits of value, 0 <= bits <= 32. Bytes reach out four at a time.
    void write(std::uint32_t value, int bits) {
        pending_ = (pending_ << bits) | (value & ((std::uint64_t{1} << bits) - 1));
        pendingBits_ += bits;
        if (pendingBits_ >= 32) {
            pendingBits_ -= 32;
            const auto word = static_cast<std::uint32_t>(pending_ >> pendingBits_);
            const std::uint8_t bytes[4] = {
                static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
            out_.insert(out_.end(), bytes, bytes + 4);
        }
    }

    // Writes out what is pending, the last byte filled with zero bits.
    void flush() {
        if (pendingBits_ % 8 != 0) write(0, 8 - pendingBits_ % 8);
        while (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t pending_ = 0;
    int pendingBits_ = 0;
};

}  // namespace tarvo::layer1
