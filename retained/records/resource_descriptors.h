#pragma once

#include <cstdint>
#include <string>

namespace vuro {

// The five render resources an application hands to the retained store. They are plain values: they
// hold any field values, and admission decides what is acceptable. Fields are in declaration order,
// which is also the order of comparison and of the canonical identity.

struct paint_descriptor {
    std::string id;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 0;
    int32_t radius = 0;
    int32_t borderWidth = 0;
    int32_t opacity = 0;

    // True when every field of a equals the same field of b.
    static bool equals(const paint_descriptor& a, const paint_descriptor& b);
};

struct image_descriptor {
    std::string id;
    std::string kind;
    int32_t generation = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sizeBytes = 0;
    std::string format;
    std::string colorSpace;
    std::string alphaMode;
    std::string state;
    bool resident = false;
    std::string contentIdentity;
    std::string payload;
    std::string source;

    static bool equals(const image_descriptor& a, const image_descriptor& b);
};

struct glyph_alpha_descriptor {
    std::string id;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t sizeBytes = 0;
    std::string format;
    std::string payload;
    std::string source;

    static bool equals(const glyph_alpha_descriptor& a, const glyph_alpha_descriptor& b);
};

struct clip_descriptor {
    std::string id;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t radius = 0;

    static bool equals(const clip_descriptor& a, const clip_descriptor& b);
};

struct transform_descriptor {
    std::string id;
    int32_t translateX = 0;
    int32_t translateY = 0;
    int32_t scaleXPercent = 0;
    int32_t scaleYPercent = 0;
    int32_t rotationMillidegrees = 0;

    static bool equals(const transform_descriptor& a, const transform_descriptor& b);
};

} // namespace vuro
