#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vuro {

// Side data shared by every copy of a pixel_buffer handle; all zero when made.
struct pixel_side_record {
    uint64_t reserved0 = 0;
    uint64_t reserved1 = 0;
    // Cache slot for data computed from the pixels. Whoever grows the pixel storage drops it first.
    std::shared_ptr<void> derived;
    uint64_t reserved2 = 0;
};

// A value handle for a software-rendered image of 32-bit pixels 0xAARRGGBB (blue in the low byte),
// row-major with row 0 at the top. Copies share the pixels and the side record; no locking.
class pixel_buffer {
  public:
    // A new empty pixel vector and a new zeroed side record.
    pixel_buffer();
    // Shares both members of the source.
    pixel_buffer(const pixel_buffer& other) = default;
    // Takes both members; the source is left holding neither.
    pixel_buffer(pixel_buffer&& other) noexcept;
    pixel_buffer& operator=(const pixel_buffer& other);
    pixel_buffer& operator=(pixel_buffer&& other) noexcept;
    ~pixel_buffer();

    // Address of pixel `index`; no bounds check: the caller keeps index below pixel_count().
    uint32_t* pixel_at(uint64_t index) const;
    // Number of pixels in the shared vector; 0 for a handle that holds none (moved from).
    int64_t pixel_count() const;

    std::shared_ptr<std::vector<uint32_t>> pixels;
    std::shared_ptr<pixel_side_record> side;
};

} // namespace vuro
