#pragma once

// What the fuzz targets share: stopping on a failed check with the target's name and the check's text, and
// reading an input as bytes and little-endian numbers, with zeros past its end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vuro::fuzz {

// Each target defines its own name.
extern const char* const target_name;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", target_name, what);
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

class byte_reader {
  public:
    byte_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t unit() { return uint16_t(byte() | (uint16_t(byte()) << 8)); }
    uint32_t word() { return uint32_t(unit()) | (uint32_t(unit()) << 16); }
    uint64_t wide() { return uint64_t(word()) | (uint64_t(word()) << 32); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace vuro::fuzz
