/*
 * Checks an image descriptor against the admission rules in a fixed order and returns the message
 * of the first rule broken, or "" when all pass. validate_render_image checks identity, kind,
 * generation, format, color space, alpha mode and state. It then hands a "ready" image to
 * check_ready_pixels and each other admitted state to check_placeholder. The message helper passes
 * the image id and an optional offending value as the two placeholder values.
 */
#include "retained/records/render_image_validation.h"

#include "foundation/format.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vuro {

namespace {

// Limit for both id and contentIdentity; source must be non-empty but has no upper bound here.
constexpr size_t max_text_bytes = 64;
// Largest width and height of a ready image; 512 * 512 * 4 = 1048576, the byte limit the size
// message names.
constexpr int32_t max_ready_side = 512;

constexpr std::array<std::string_view, 4> admitted_color_spaces = {"srgb", "linear-srgb", "display-p3",
                                                                   "rec2020"};
constexpr std::array<std::string_view, 4> admitted_states = {"ready", "loading", "empty", "error"};

// Exact byte comparison, so "SRGB" or "Ready" is rejected.
template <size_t N> bool is_one_of(const std::string& value, const std::array<std::string_view, N>& words) {
    for (const std::string_view word : words) {
        if (value == word) {
            return true;
        }
    }
    return false;
}

bool has_bounded_identity(const image_descriptor& image) {
    return !image.id.empty() && image.id.size() <= max_text_bytes && !image.contentIdentity.empty() &&
           image.contentIdentity.size() <= max_text_bytes && !image.source.empty();
}

// value defaults to empty, so a message with only {0} needs just the image.
std::string message(std::string_view text, const image_descriptor& image, const std::string& value = {}) {
    return format_placeholders(text, {image.id, value});
}

// Rules 8a to 8e: the pixels of a ready image.
std::string check_ready_pixels(const image_descriptor& image) {
    if (!image.resident) {
        return message("render image {0} ready state requires resident pixels", image);
    }
    // Zero or negative sides fail here, so a ready image has at least one pixel.
    if (image.width < 1 || image.width > max_ready_side || image.height < 1 ||
        image.height > max_ready_side) {
        return message("render image {0} dimensions must be within 1..512", image);
    }
    // At most 512 * 512 * 4 after the dimension check, so neither product leaves the int32 range.
    if (image.width * image.height * 4 != image.sizeBytes) {
        return message("render image {0} byte size must equal width*height*4 within 1048576 bytes", image);
    }
    // Two hex digits per byte: a 2 x 2 image has sizeBytes 16 and needs a 32-character payload.
    // sizeBytes is positive by now, so the cast to size_t is exact.
    if (image.payload.size() != static_cast<size_t>(image.sizeBytes) * 2) {
        return message("render image {0} BGRA8 hex payload length must equal sizeBytes*2", image);
    }
    // Length is checked first, so a payload that is both too short and non-hex is reported as a
    // length error.
    if (!is_hex_text(image.payload)) {
        return message("render image {0} BGRA8 payload contains a non-hexadecimal byte", image);
    }
    return "";
}

// Rule 9: a placeholder carries no pixels.
std::string check_placeholder(const image_descriptor& image) {
    // Unlike a ready image, a placeholder may have zero width and height, but not negative ones.
    if (image.resident || image.sizeBytes != 0 || !image.payload.empty() || image.width < 0 ||
        image.height < 0) {
        return message("render image {0} placeholder state requires nonresident empty payload metadata",
                       image);
    }
    return "";
}

} // namespace

std::string validate_render_image(const image_descriptor& image) {
    // This message leaves out the id because the id itself may be empty or too long.
    if (!has_bounded_identity(image)) {
        return "render image requires id/content identity of at most 64 bytes and a source";
    }
    if (image.kind != "image") {
        return message("render image {0} requires kind=image, received {1}", image, image.kind);
    }
    // Zero, the default value, is rejected.
    if (image.generation <= 0) {
        return message("render image {0} requires a positive generation", image);
    }
    if (image.format != "bgra8-hex") {
        return message("render image {0} format {1} is unsupported; admitted format is bgra8-hex", image,
                       image.format);
    }
    if (!is_one_of(image.colorSpace, admitted_color_spaces)) {
        return message("render image {0} colorSpace {1} is unsupported; admitted named SDR spaces are srgb, "
                       "linear-srgb, display-p3, and rec2020",
                       image, image.colorSpace);
    }
    if (image.alphaMode != "straight") {
        return message("render image {0} requires alphaMode=straight", image);
    }
    if (!is_one_of(image.state, admitted_states)) {
        return message("render image {0} has unsupported state {1}", image, image.state);
    }
    // Only the four admitted states reach this point, so the placeholder branch covers exactly
    // loading, empty and error.
    if (image.state == "ready") {
        return check_ready_pixels(image);
    }
    return check_placeholder(image);
}

} // namespace vuro
