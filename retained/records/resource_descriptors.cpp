/*
 * Defines field-by-field equality for the five resource descriptor types. Each equals compares
 * every field of its type with ==, so two descriptors are equal only when the id and all values
 * match. Integers are compared raw, with no normalisation of units or ranges.
 */
#include "retained/records/resource_descriptors.h"

namespace vuro {

// Each comparison walks the fields in declaration order and stops at the first difference; strings
// compare by byte length and bytes.

bool paint_descriptor::equals(const paint_descriptor& a, const paint_descriptor& b) {
    return a.id == b.id && a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha &&
           a.radius == b.radius && a.borderWidth == b.borderWidth && a.opacity == b.opacity;
}

bool image_descriptor::equals(const image_descriptor& a, const image_descriptor& b) {
    // Short-circuiting on declaration order means two images that differ in any metadata field are
    // told apart before their possibly long hex payloads are compared.
    return a.id == b.id && a.kind == b.kind && a.generation == b.generation && a.width == b.width &&
           a.height == b.height && a.sizeBytes == b.sizeBytes && a.format == b.format &&
           a.colorSpace == b.colorSpace && a.alphaMode == b.alphaMode && a.state == b.state &&
           a.resident == b.resident && a.contentIdentity == b.contentIdentity && a.payload == b.payload &&
           a.source == b.source;
}

bool glyph_alpha_descriptor::equals(const glyph_alpha_descriptor& a, const glyph_alpha_descriptor& b) {
    // stride is compared on its own, so glyphs with equal payloads but different strides are
    // unequal.
    return a.id == b.id && a.width == b.width && a.height == b.height && a.stride == b.stride &&
           a.sizeBytes == b.sizeBytes && a.format == b.format && a.payload == b.payload &&
           a.source == b.source;
}

bool clip_descriptor::equals(const clip_descriptor& a, const clip_descriptor& b) {
    // Position counts, so the same rectangle moved by one unit is a different clip.
    return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.radius == b.radius;
}

bool transform_descriptor::equals(const transform_descriptor& a, const transform_descriptor& b) {
    // Rotation compares whole millidegrees, so 0 and 360000 are unequal though they turn by the
    // same angle.
    return a.id == b.id && a.translateX == b.translateX && a.translateY == b.translateY &&
           a.scaleXPercent == b.scaleXPercent && a.scaleYPercent == b.scaleYPercent &&
           a.rotationMillidegrees == b.rotationMillidegrees;
}

} // namespace vuro
