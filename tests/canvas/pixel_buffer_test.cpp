/*
 * Checks how pixel_buffer shares and hands over its storage. A default buffer already owns an
 * empty pixel vector and a zeroed side record. Copies share both through shared pointers, and
 * reassigning a buffer detaches only that buffer. A move leaves the source with null pointers and
 * a pixel count of 0.
 */
#include "canvas/pixel_buffer.h"

#include <gtest/gtest.h>

#include <utility>

namespace vuro {
namespace {

// Writes through the default buffer's pixel pointer, so this relies on that pointer being
// non-null, as the first test checks.
pixel_buffer buffer_of(std::initializer_list<uint32_t> pixels) {
    pixel_buffer buffer;
    *buffer.pixels = pixels;
    return buffer;
}

TEST(PixelBuffer, StartsEmptyWithAZeroedSideRecord) {
    const pixel_buffer buffer;
    ASSERT_TRUE(buffer.pixels);
    ASSERT_TRUE(buffer.side);
    EXPECT_EQ(buffer.pixel_count(), 0);
    EXPECT_EQ(buffer.side->reserved0, 0u);
    EXPECT_EQ(buffer.side->reserved1, 0u);
    EXPECT_EQ(buffer.side->reserved2, 0u);
    EXPECT_FALSE(buffer.side->derived);
}

TEST(PixelBuffer, CopiesShareThePixelsUntilReassigned) {
    pixel_buffer original = buffer_of({1, 2, 3});
    pixel_buffer copy = original;
    // The original and the copy each own one share, so a write through either one shows in both.
    EXPECT_EQ(original.pixels.use_count(), 2);
    EXPECT_EQ(original.side.use_count(), 2);
    *copy.pixel_at(1) = 20;
    EXPECT_EQ(*original.pixel_at(1), 20u);

    // Assigning a new buffer to the copy drops the copy's share, so the original keeps {1, 2, 3}
    // and becomes the sole owner again.
    copy = buffer_of({7});
    *copy.pixel_at(0) = 70;
    EXPECT_EQ(*original.pixel_at(0), 1u);
    EXPECT_EQ(original.pixel_count(), 3);
    EXPECT_EQ(original.pixels.use_count(), 1);
}

TEST(PixelBuffer, SelfAssignmentChangesNothing) {
    pixel_buffer buffer = buffer_of({5, 6});
    const pixel_buffer other = buffer;
    pixel_buffer& same = buffer;
    buffer = same;
    EXPECT_EQ(buffer.pixels, other.pixels);
    EXPECT_EQ(buffer.side, other.side);
    // Still 2, so self-assignment must not release and re-take the shared pointers.
    EXPECT_EQ(buffer.pixels.use_count(), 2);
    EXPECT_EQ(buffer.side.use_count(), 2);
    buffer = std::move(same);
    EXPECT_EQ(buffer.pixels, other.pixels);
    EXPECT_EQ(buffer.side, other.side);
}

TEST(PixelBuffer, MovingLeavesTheSourceHoldingNothing) {
    pixel_buffer source = buffer_of({1, 2});
    const auto pixels = source.pixels;
    const auto side = source.side;
    pixel_buffer target = buffer_of({9});
    const std::weak_ptr<std::vector<uint32_t>> replaced = target.pixels;

    target = std::move(source);
    EXPECT_EQ(target.pixels, pixels);
    EXPECT_EQ(target.side, side);
    // The target's old vector had no other owner, so the move assignment freed it.
    EXPECT_TRUE(replaced.expired());
    EXPECT_EQ(source.pixel_count(), 0);
    EXPECT_FALSE(source.pixels);
    EXPECT_FALSE(source.side);

    const pixel_buffer constructed(std::move(target));
    EXPECT_EQ(constructed.pixels, pixels);
    EXPECT_EQ(target.pixel_count(), 0);
    EXPECT_FALSE(target.side);
}

} // namespace
} // namespace vuro
