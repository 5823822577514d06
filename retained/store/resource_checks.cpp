/*
 * Validates paint, glyph, clip and transform descriptors before admission. Each check returns the
 * message of the first rule the descriptor breaks, testing the id before the other fields, or an
 * empty string when all pass. Ranges are inclusive through within; messages about a field put the
 * id in place of {0} through with_id, while refusals of the id itself carry no id.
 */
#include "retained/store/resource_checks.h"

#include "foundation/format.h"

#include <cstdint>
#include <string_view>

namespace vuro {

namespace {

// Both ends included: within(255, 0, 255) is true and within(256, 0, 255) false.
bool within(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

std::string with_id(std::string_view message, const std::string& id) {
    return format_placeholders(message, {id});
}

constexpr std::string_view glyph_id_prefix = "sha256:";
constexpr size_t glyph_digest_digits = 64;
constexpr int32_t max_glyph_side = 4096;
constexpr int32_t max_glyph_bytes = 524288;

// Exactly 71 bytes, 7 of prefix and then 64 hex digits; the length test comes first, so the text
// after the prefix is always exactly 64 bytes.
bool is_sha256_identity(std::string_view id) {
    return id.size() == glyph_id_prefix.size() + glyph_digest_digits && starts_with(id, glyph_id_prefix) &&
           is_hex_text(id.substr(glyph_id_prefix.size()));
}

// Products are formed in 64 bits so that no pair of int32 values can wrap into a matching size.
bool glyph_rows_tightly_packed(const glyph_alpha_descriptor& glyph) {
    // The stride must equal the width, so 16x16 with stride 16 and sizeBytes 256 passes while
    // stride 17 fails; since sides reach 4096, the 524288-byte cap is what bounds the area:
    // 1024x512 passes, 1024x513 fails.
    return glyph.stride == glyph.width && int64_t{glyph.width} * glyph.height == glyph.sizeBytes &&
           within(glyph.sizeBytes, 1, max_glyph_bytes);
}

bool glyph_payload_exact(const glyph_alpha_descriptor& glyph) {
    // Two hex characters per byte: sizeBytes 256 needs a payload of exactly 512 characters.
    return static_cast<int64_t>(glyph.payload.size()) == 2 * int64_t{glyph.sizeBytes} &&
           is_hex_text(glyph.payload);
}

} // namespace

std::string check_paint(const paint_descriptor& paint) {
    if (paint.id.empty()) {
        return "render paint requires a nonempty id";
    }
    // Every channel lies on 0..255, while opacity below uses its own 0..100 scale.
    if (!within(paint.red, 0, 255) || !within(paint.green, 0, 255) || !within(paint.blue, 0, 255) ||
        !within(paint.alpha, 0, 255)) {
        return with_id("render paint {0} requires RGBA channels from 0 through 255", paint.id);
    }
    // Only the sign is checked; radius and border width have no upper bound here.
    if (paint.radius < 0 || paint.borderWidth < 0) {
        return with_id("render paint {0} requires nonnegative radius and border width", paint.id);
    }
    if (!within(paint.opacity, 0, 100)) {
        return with_id("render paint {0} requires opacity from 0 through 100", paint.id);
    }
    return "";
}

std::string check_glyph(const glyph_alpha_descriptor& glyph) {
    if (!is_sha256_identity(glyph.id)) {
        return "render glyph alpha resource requires a sha256 content identity";
    }
    if (glyph.source.empty()) {
        return with_id("render glyph alpha resource {0} requires a source", glyph.id);
    }
    // An exact comparison: any other spelling of the format is refused.
    if (glyph.format != "a8-unorm-hex") {
        return with_id("render glyph alpha resource {0} format must be a8-unorm-hex", glyph.id);
    }
    // Dimensions are checked before packing, so the packing message is reached only with both
    // sides in 1..4096.
    if (!within(glyph.width, 1, max_glyph_side) || !within(glyph.height, 1, max_glyph_side)) {
        return with_id("render glyph alpha resource {0} dimensions must be within 1..4096", glyph.id);
    }
    if (!glyph_rows_tightly_packed(glyph)) {
        return with_id("render glyph alpha resource {0} requires tightly packed rows within 512 KiB",
                       glyph.id);
    }
    if (!glyph_payload_exact(glyph)) {
        return with_id("render glyph alpha resource {0} payload must be exact A8 hexadecimal data", glyph.id);
    }
    return "";
}

std::string check_clip(const clip_descriptor& clip) {
    // Clip ids may run to 256 bytes; a radius of 0 passes, a zero width or height does not.
    if (clip.id.empty() || clip.id.size() > 256) {
        return "retained resource clip requires an id of 1..256 bytes";
    }
    if (clip.width < 1 || clip.height < 1 || clip.radius < 0) {
        return with_id("retained resource clip {0} requires positive bounds and a nonnegative radius",
                       clip.id);
    }
    return "";
}

std::string check_transform(const transform_descriptor& transform) {
    if (transform.id.empty() || transform.id.size() > 64) {
        return "render transform requires a nonempty id of at most 64 bytes";
    }
    // Checked after the length, so an empty or overlong id gets the length message first.
    if (transform.id == "identity") {
        return "render transform id identity is reserved for the built-in identity transform";
    }
    if (!within(transform.translateX, -1000000, 1000000) ||
        !within(transform.translateY, -1000000, 1000000)) {
        return with_id("render transform {0} translation must be within -1000000..1000000", transform.id);
    }
    // Both axes use the same inclusive ranges; a scale of 0 percent is refused.
    if (!within(transform.scaleXPercent, 1, 10000) || !within(transform.scaleYPercent, 1, 10000)) {
        return with_id("render transform {0} scale must be within 1..10000 percent", transform.id);
    }
    // Inclusive on both ends: 360000 and -360000 millidegrees pass.
    if (!within(transform.rotationMillidegrees, -360000, 360000)) {
        return with_id("render transform {0} rotation must be within -360000..360000 millidegrees",
                       transform.id);
    }
    return "";
}

} // namespace vuro
