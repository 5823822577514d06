#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// Four carried strings nested in a command.
struct command_string_block {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
};

// One drawing command of an owner fragment. The store interprets the sequence, owner, kind, the
// resource references and skipGlyphResolution; the opaque fields are only carried into the canonical
// identity.
struct command_descriptor {
    int32_t sequence = 0;
    std::string owner;
    std::string kind;
    std::string opaqueText1;
    std::string opaqueText2;
    std::string resourceId;
    int32_t imageGeneration = 0;
    std::string paintId;
    std::string clipId;
    std::string transformId;
    int32_t opaqueInt1 = 0;
    int32_t opaqueInt2 = 0;
    int32_t opaqueInt3 = 0;
    int32_t opaqueInt4 = 0;
    std::string opaqueText3;
    std::string opaqueText4;
    command_string_block opaqueBlock;
    std::array<int32_t, 18> opaqueValues{};
    bool skipGlyphResolution = false;
};

// An axis-aligned rectangle of layout or ink bounds.
struct retained_rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What a fragment's content was derived from.
struct dependency_signature {
    std::string key1;
    std::string key2;
    std::string key3;
    std::string key4;
    std::string key5;
    std::string source;
};

// One owner's retained drawing.
struct fragment_descriptor {
    std::string ownerId;
    int32_t generation = 0;
    int32_t opaqueValue = 0;
    retained_rect layout;
    retained_rect ink;
    dependency_signature dependencies;
    std::vector<command_descriptor> commands;
    std::string source;
};

} // namespace vuro
