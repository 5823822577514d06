#include "canvas/pixel_buffer.h"

#include <utility>

namespace vuro {

// If the side record cannot be allocated, the already made pixel vector is released by its member
// destructor before the failure propagates.
pixel_buffer::pixel_buffer()
    : pixels(std::make_shared<std::vector<uint32_t>>()), side(std::make_shared<pixel_side_record>()) {}

pixel_buffer::pixel_buffer(pixel_buffer&& other) noexcept
    : pixels(std::move(other.pixels)), side(std::move(other.side)) {}

pixel_buffer& pixel_buffer::operator=(const pixel_buffer& other) {
    if (this == &other) {
        return *this;
    }
    side = other.side;
    pixels = other.pixels;
    return *this;
}

pixel_buffer& pixel_buffer::operator=(pixel_buffer&& other) noexcept {
    // Without this guard a self-move would drop the side record and keep the pixels.
    if (this == &other) {
        return *this;
    }
    side.reset();
    pixels = std::move(other.pixels);
    side = std::move(other.side);
    return *this;
}

pixel_buffer::~pixel_buffer() {
    side.reset();
    pixels.reset();
}

uint32_t* pixel_buffer::pixel_at(uint64_t index) const {
    return pixels->data() + index;
}

int64_t pixel_buffer::pixel_count() const {
    return pixels ? static_cast<int64_t>(pixels->size()) : 0;
}

} // namespace vuro
