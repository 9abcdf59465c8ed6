#pragma once
// A zeroed byte block for one step of a call: on the stack when it is small,
// as the blocks of a crossing's few pixels are, on the heap otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orbelin {

template <std::size_t OnStack>
class ZeroedBytes {
public:
    explicit ZeroedBytes(std::size_t size) {
        if (size > OnStack) {
            onHeap_.assign(size, 0);
            data_ = onHeap_.data();
        } else {
            std::memset(onStack_.data(), 0, size);
        }
    }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    std::uint8_t* data() { return data_; }

private:
    std::array<std::uint8_t, OnStack> onStack_;
    std::vector<std::uint8_t> onHeap_;
    std::uint8_t* data_ = onStack_.data();
};

}  // namespace orbelin
