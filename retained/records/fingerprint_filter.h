#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vuro {

// One bit per key fingerprint in use, chosen by the fingerprint's top bits so that it does not follow a
// slot chosen by its low bits: a lookup of an absent key mostly ends at a clear bit, in a table small
// enough to stay in the cache, instead of walking a chain or probing a slot table. An empty filter holds
// nothing and must be sized before keys are added.
class fingerprint_filter {
  public:
    // Clears every bit and gives the filter this many 64-bit words.
    void reset(size_t words) { words_.assign(words, 0); }
    void clear() { words_.clear(); }
    bool empty() const { return words_.empty(); }
    size_t bits() const { return words_.size() * 64; }

    void add(uint32_t fingerprint) {
        const size_t bit = bit_of(fingerprint);
        words_[bit / 64] |= uint64_t{1} << (bit % 64);
    }

    // False only when no fingerprint added since the last reset has the bit of this one.
    bool may_hold(uint32_t fingerprint) const {
        const size_t bit = bit_of(fingerprint);
        return (words_[bit / 64] >> (bit % 64) & 1) != 0;
    }

  private:
    size_t bit_of(uint32_t fingerprint) const {
        return static_cast<size_t>((uint64_t{fingerprint} * bits()) >> 32);
    }

    std::vector<uint64_t> words_;
};

} // namespace vuro
