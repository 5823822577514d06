#pragma once

// Reads a fuzz input as a stream of small decisions: bytes, numbers and short keys. Past the end every
// read gives zero, so any input decodes to some sequence of operations.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vuro::records_fuzz {

class fuzz_input {
  public:
    fuzz_input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool more() const { return pos_ < size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return value;
    }

    // Mostly small numbers, sometimes the edges of the int32 range.
    int32_t small_int() {
        const uint8_t b = byte();
        switch (b % 16) {
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX;
        case 2:
            return -1;
        case 3:
            return static_cast<int32_t>(u32());
        default:
            return static_cast<int32_t>(b / 16) - 4;
        }
    }

    // Keys of a few bytes from a small alphabet, which collide often, and some hostile ones: empty,
    // long, NUL, bytes outside the hash alphabet, invalid UTF-8, braces and the separators "|" and ":".
    std::string key() {
        static constexpr std::string_view alphabet = std::string_view("abAB0:.|{} \0\xc3\xff@\0", 16);
        const uint8_t b = byte();
        if (b < 224) {
            std::string key;
            for (size_t n = b % 5; n > 0; --n) {
                key.push_back(alphabet[byte() % alphabet.size()]);
            }
            return key;
        }
        switch (b % 8) {
        case 0:
            return {};
        case 1:
            return std::string(300 + byte(), 'a');
        case 2:
            return std::string(1, '\0');
        case 3:
            return "5:paint:2:p1:0";
        case 4:
            return "\xc3\x28\xa0\xa1";
        default: {
            std::string key;
            for (size_t n = byte() % 24; n > 0; --n) {
                key.push_back(static_cast<char>(byte()));
            }
            return key;
        }
        }
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

[[noreturn]] inline void fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    std::abort();
}

} // namespace vuro::records_fuzz

#define RECORDS_CHECK(condition)                                                                              \
    do {                                                                                                   \
        if (!(condition)) {                                                                                \
            ::vuro::records_fuzz::fail(#condition, __LINE__);                                                      \
        }                                                                                                  \
    } while (0)
