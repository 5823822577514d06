/*
 * Tests validate_render_image with table rows. Each row builds a descriptor from a valid ready
 * image or a valid placeholder, changes a few fields through changed, and expects either an empty
 * string, meaning the image is accepted, or one exact message. expect_cases runs every row and
 * labels each failure with the row's name. The rule_ constants hold messages that many rows share.
 * FirstBrokenRuleDecides fixes the order in which the rules are checked, because a descriptor that
 * breaks several rules must report only the earliest one.
 */
#include "retained/records/render_image_validation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

// A valid ready image of 2 x 2 pixels.
image_descriptor ready_image() {
    // Read in order, the fields are id, kind, generation, width, height, sizeBytes, format,
    // colorSpace, alphaMode, state, resident, contentIdentity, payload and source. The image is 2
    // x 2 x 4 = 16 bytes, which the payload writes as 32 hex digits.
    return {"logo",
            "image",
            1,
            2,
            2,
            16,
            "bgra8-hex",
            "srgb",
            "straight",
            "ready",
            true,
            "content",
            std::string(32, '0'),
            "app"};
}

// A valid placeholder.
image_descriptor loading_image() {
    // The placeholder has zero sizes, is not resident and has an empty payload. PlaceholderRule
    // shows that large dimensions still pass here, while negative sizes, a sizeBytes of 4 or -1,
    // residency or any payload byte do not.
    return {"logo", "image",    1,         0,     0,         0,  "bgra8-hex",
            "srgb", "straight", "loading", false, "content", "", "app"};
}

// name labels the failure output, make builds a fresh descriptor each time the row runs, and
// expected is the exact message, with empty meaning accepted.
struct image_case {
    const char* name;
    std::function<image_descriptor()> make;
    std::string expected;
};

// The image is taken by value, so the change lambda edits a private copy and no base descriptor is
// shared between rows.
image_descriptor changed(image_descriptor image, const std::function<void(image_descriptor&)>& change) {
    change(image);
    return image;
}

// The numbers follow the check order fixed in FirstBrokenRuleDecides: 1 identity and source, 2
// kind, 3 generation, 4 format, 5 colorSpace, 6 alphaMode, 7 state, 8a to 8e the ready pixel
// checks, and 9 the placeholder check. Only rule_1 leaves out the id, since the id itself may be
// what failed.
const std::string rule_1 = "render image requires id/content identity of at most 64 bytes and a source";
const std::string rule_8a = "render image logo ready state requires resident pixels";
const std::string rule_8b = "render image logo dimensions must be within 1..512";
// For ready_image, 2*2*4 = 16 matches sizeBytes. For 512 x 512 the product is 1048576, exactly the
// cap.
const std::string rule_8c = "render image logo byte size must equal width*height*4 within 1048576 bytes";
// Each byte takes two hex digits, so 16 bytes need 32 digits.
const std::string rule_8d = "render image logo BGRA8 hex payload length must equal sizeBytes*2";
const std::string rule_8e = "render image logo BGRA8 payload contains a non-hexadecimal byte";
const std::string rule_9 = "render image logo placeholder state requires nonresident empty payload metadata";

// EXPECT rather than ASSERT, so every row still runs after one fails.
void expect_cases(const std::vector<image_case>& cases) {
    for (const image_case& row : cases) {
        EXPECT_EQ(validate_render_image(row.make()), row.expected) << row.name;
    }
}

// The 64 limit counts bytes, not characters. Each é added here is two bytes, as the row names say,
// so 32 of them make 64 bytes and pass, while 33 make 66 and fail.
TEST(ValidateRenderImage, IdentityAndSourceRule) {
    expect_cases({
        {"id of 64 bytes",
         [] { return changed(ready_image(), [](auto& i) { i.id = std::string(64, 'i'); }); }, ""},
        {"id of 65 bytes",
         [] { return changed(ready_image(), [](auto& i) { i.id = std::string(65, 'i'); }); }, rule_1},
        {"id of 32 two-byte characters",
         [] {
             return changed(ready_image(), [](auto& i) {
                 // Clearing first leaves only the é bytes, without the four bytes of logo.
                 i.id.clear();
                 for (int k = 0; k < 32; ++k) {
                     i.id += "é";
                 }
             });
         },
         ""},
        {"id of 33 two-byte characters is 66 bytes",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.id.clear();
                 for (int k = 0; k < 33; ++k) {
                     i.id += "é";
                 }
             });
         },
         rule_1},
        {"empty id", [] { return changed(ready_image(), [](auto& i) { i.id = ""; }); }, rule_1},
        {"content identity of 64 bytes",
         [] { return changed(ready_image(), [](auto& i) { i.contentIdentity = std::string(64, 'c'); }); },
         ""},
        {"content identity of 65 bytes",
         [] { return changed(ready_image(), [](auto& i) { i.contentIdentity = std::string(65, 'c'); }); },
         rule_1},
        {"empty content identity",
         [] { return changed(ready_image(), [](auto& i) { i.contentIdentity = ""; }); }, rule_1},
        {"empty source", [] { return changed(ready_image(), [](auto& i) { i.source = ""; }); }, rule_1},
    });
}

// Kind, format, colorSpace and state are matched by case, so Image, sRGB and Ready are refused.
// The kind message includes the value received even when it is empty, so the message then ends
// right after received.
TEST(ValidateRenderImage, WordRules) {
    expect_cases({
        {"kind Image", [] { return changed(ready_image(), [](auto& i) { i.kind = "Image"; }); },
         "render image logo requires kind=image, received Image"},
        {"empty kind", [] { return changed(ready_image(), [](auto& i) { i.kind = ""; }); },
         "render image logo requires kind=image, received "},
        {"generation 1", [] { return changed(ready_image(), [](auto& i) { i.generation = 1; }); }, ""},
        {"generation 0", [] { return changed(ready_image(), [](auto& i) { i.generation = 0; }); },
         "render image logo requires a positive generation"},
        {"generation int32 min",
         [] {
             // Any generation that is not positive fails, not only zero.
             return changed(ready_image(),
                            [](auto& i) { i.generation = std::numeric_limits<int32_t>::min(); });
         },
         "render image logo requires a positive generation"},
        {"format bgra8", [] { return changed(ready_image(), [](auto& i) { i.format = "bgra8"; }); },
         "render image logo format bgra8 is unsupported; admitted format is bgra8-hex"},
        {"colorSpace sRGB", [] { return changed(ready_image(), [](auto& i) { i.colorSpace = "sRGB"; }); },
         "render image logo colorSpace sRGB is unsupported; admitted named SDR spaces are srgb, linear-srgb, "
         "display-p3, and rec2020"},
        {"colorSpace linear-srgb",
         [] { return changed(ready_image(), [](auto& i) { i.colorSpace = "linear-srgb"; }); }, ""},
        {"colorSpace display-p3",
         [] { return changed(ready_image(), [](auto& i) { i.colorSpace = "display-p3"; }); }, ""},
        {"colorSpace rec2020",
         [] { return changed(ready_image(), [](auto& i) { i.colorSpace = "rec2020"; }); }, ""},
        {"alphaMode premultiplied",
         [] { return changed(ready_image(), [](auto& i) { i.alphaMode = "premultiplied"; }); },
         "render image logo requires alphaMode=straight"},
        {"state Ready", [] { return changed(ready_image(), [](auto& i) { i.state = "Ready"; }); },
         "render image logo has unsupported state Ready"},
    });
}

// The 512 x 512 row is the largest image accepted: 1048576 bytes and twice that many digits,
// 2097152.
TEST(ValidateRenderImage, ReadyPixelRules) {
    expect_cases({
        {"512 x 512 with 2097152 digits",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.width = 512;
                 i.height = 512;
                 i.sizeBytes = 1048576;
                 i.payload = std::string(2097152, 'A');
             });
         },
         ""},
        {"not resident", [] { return changed(ready_image(), [](auto& i) { i.resident = false; }); }, rule_8a},
        {"width 513", [] { return changed(ready_image(), [](auto& i) { i.width = 513; }); }, rule_8b},
        {"513 x 1",
         [] {
             // 513 x 1 is small in bytes (513*4 = 2052, with 4104 digits, so 8c and 8d hold) but
             // still fails 8b, so the limit applies to each side, not to the area.
             return changed(ready_image(), [](auto& i) {
                 i.width = 513;
                 i.height = 1;
                 i.sizeBytes = 2052;
                 i.payload = std::string(4104, '0');
             });
         },
         rule_8b},
        {"height 513", [] { return changed(ready_image(), [](auto& i) { i.height = 513; }); }, rule_8b},
        {"width 0", [] { return changed(ready_image(), [](auto& i) { i.width = 0; }); }, rule_8b},
        {"height 0", [] { return changed(ready_image(), [](auto& i) { i.height = 0; }); }, rule_8b},
        {"width int32 min",
         [] {
             // A width of int32 min gets the dimension message, because 8b is checked before the
             // byte-size rule 8c.
             return changed(ready_image(), [](auto& i) { i.width = std::numeric_limits<int32_t>::min(); });
         },
         rule_8b},
        {"sizeBytes 15", [] { return changed(ready_image(), [](auto& i) { i.sizeBytes = 15; }); }, rule_8c},
        {"sizeBytes 17", [] { return changed(ready_image(), [](auto& i) { i.sizeBytes = 17; }); }, rule_8c},
        {"31 digits", [] { return changed(ready_image(), [](auto& i) { i.payload.pop_back(); }); }, rule_8d},
        {"33 digits", [] { return changed(ready_image(), [](auto& i) { i.payload += "0"; }); }, rule_8d},
        {"a g among 32 digits", [] { return changed(ready_image(), [](auto& i) { i.payload[31] = 'g'; }); },
         rule_8e},
        {"a zero byte among 32 digits",
         [] { return changed(ready_image(), [](auto& i) { i.payload[0] = '\0'; }); }, rule_8e},
        {"every hex digit",
         [] {
             // Digits and the letters a to f in both cases pass. The zero-byte row above keeps the
             // length at 32 digits and fails 8e rather than 8d, so every byte of the string is
             // checked.
             return changed(ready_image(), [](auto& i) { i.payload = "0123456789abcdefABCDEF0123456789"; });
         },
         ""},
    });
}

// loading, empty and error are all accepted as placeholder states. An empty image of 4096 by int32
// max passes, so among the values tried, only negative dimensions fail.
TEST(ValidateRenderImage, PlaceholderRule) {
    expect_cases({
        {"loading, width 0", [] { return loading_image(); }, ""},
        {"empty with a size",
         [] {
             return changed(loading_image(), [](auto& i) {
                 i.state = "empty";
                 i.width = 4096;
                 i.height = std::numeric_limits<int32_t>::max();
             });
         },
         ""},
        {"error", [] { return changed(loading_image(), [](auto& i) { i.state = "error"; }); }, ""},
        {"width -1", [] { return changed(loading_image(), [](auto& i) { i.width = -1; }); }, rule_9},
        {"height -1", [] { return changed(loading_image(), [](auto& i) { i.height = -1; }); }, rule_9},
        {"one payload byte", [] { return changed(loading_image(), [](auto& i) { i.payload = "0"; }); },
         rule_9},
        {"resident", [] { return changed(loading_image(), [](auto& i) { i.resident = true; }); }, rule_9},
        {"sizeBytes 4", [] { return changed(loading_image(), [](auto& i) { i.sizeBytes = 4; }); }, rule_9},
        {"sizeBytes -1", [] { return changed(loading_image(), [](auto& i) { i.sizeBytes = -1; }); }, rule_9},
    });
}

// Each row breaks two or more rules and expects only the message of the earliest.
TEST(ValidateRenderImage, FirstBrokenRuleDecides) {
    expect_cases({
        {"1 before 2",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.source = "";
                 i.kind = "x";
             });
         },
         rule_1},
        {"2 before 3",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.kind = "x";
                 i.generation = 0;
             });
         },
         "render image logo requires kind=image, received x"},
        {"3 before every later rule",
         [] {
             // Breaking every later word rule and the width still gives the generation message.
             return changed(ready_image(), [](auto& i) {
                 i.generation = 0;
                 i.format = "x";
                 i.colorSpace = "x";
                 i.alphaMode = "x";
                 i.state = "x";
                 i.width = -1;
             });
         },
         "render image logo requires a positive generation"},
        {"4 before 5",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.format = "f";
                 i.colorSpace = "c";
             });
         },
         "render image logo format f is unsupported; admitted format is bgra8-hex"},
        {"5 before 6",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.colorSpace = "c";
                 i.alphaMode = "a";
             });
         },
         "render image logo colorSpace c is unsupported; admitted named SDR spaces are srgb, linear-srgb, "
         "display-p3, and rec2020"},
        {"6 before 7",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.alphaMode = "a";
                 i.state = "s";
             });
         },
         "render image logo requires alphaMode=straight"},
        {"7 before placeholder rule", [] { return changed(ready_image(), [](auto& i) { i.state = "s"; }); },
         "render image logo has unsupported state s"},
        {"8a before 8b",
         [] {
             // A ready image that is not resident gets 8a even with width 0, so residency is
             // checked before dimensions.
             return changed(ready_image(), [](auto& i) {
                 i.resident = false;
                 i.width = 0;
             });
         },
         rule_8a},
        {"8b before 8c",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.width = 513;
                 i.sizeBytes = 0;
             });
         },
         rule_8b},
        {"8c before 8d",
         [] {
             // With sizeBytes 15 and an empty payload, 8c wins before 8d could compare 0 digits
             // with 30.
             return changed(ready_image(), [](auto& i) {
                 i.sizeBytes = 15;
                 i.payload = "";
             });
         },
         rule_8c},
        {"8d before 8e",
         [] { return changed(ready_image(), [](auto& i) { i.payload = std::string(31, 'g'); }); }, rule_8d},
    });
}

// Field values are placed into messages verbatim and are not scanned again, so an id of {1} and a
// kind of {0} appear exactly as given.
TEST(ValidateRenderImage, FieldsArePlacedIntoMessagesOnce) {
    expect_cases({
        {"id {1}",
         [] {
             return changed(ready_image(), [](auto& i) {
                 i.id = "{1}";
                 i.kind = "{0}";
             });
         },
         "render image {1} requires kind=image, received {0}"},
        {"state {0}", [] { return changed(ready_image(), [](auto& i) { i.state = "{0}|:"; }); },
         "render image logo has unsupported state {0}|:"},
    });
}

} // namespace
} // namespace vuro
