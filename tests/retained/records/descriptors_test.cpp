/*
 * Checks the plain record types the retained layer stores. It tests that each descriptor's static
 * equals compares every field exactly and in both directions, that records copy by value and keep
 * values that validation would refuse, and that the saturating helpers cap counts at the int32
 * range. The make_ helpers build one baseline record per type by positional aggregate
 * initialization. The table-driven helper then changes one field per row on a fresh copy, so a
 * field left out of equals shows up as a failing row named after it.
 */
#include "retained/records/commands.h"
#include "retained/records/resource_delta.h"
#include "retained/records/resource_descriptors.h"
#include "retained/records/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

paint_descriptor make_paint() {
    return {"p1", 10, 20, 30, 40, 4, 1, 100};
}

image_descriptor make_image() {
    return {"logo", "image",    2,       1,    1,         4,          "bgra8-hex",
            "srgb", "straight", "ready", true, "content", "00112233", "app"};
}

glyph_alpha_descriptor make_glyph() {
    // The id is the sha256: prefix plus 64 characters, the length of a hex SHA-256 digest; the
    // glyph row below changes only its last character.
    return {"sha256:" + std::string(64, 'a'), 1, 1, 1, 1, "a8-unorm-hex", "ff", "font"};
}

clip_descriptor make_clip() {
    return {"c1", 10, -20, 300, 40, 6};
}

transform_descriptor make_transform() {
    return {"t1", 5, -5, 100, 200, 90000};
}

// Each row changes one field; equals must notice every one of them, so no field can be left out of the
// comparison unnoticed.
template <typename Record> struct field_change {
    // Row label printed when equals misses the change.
    const char* field;
    // Mutates exactly one field of the copy it is handed.
    std::function<void(Record&)> change;
};

template <typename Record>
void expect_every_field_compared(Record base, const std::vector<field_change<Record>>& changes) {
    // A record must equal itself before any difference can mean anything.
    EXPECT_TRUE(Record::equals(base, base));
    for (const auto& row : changes) {
        // Each row starts from a fresh copy of the base, so changes never pile up across rows.
        Record changed = base;
        row.change(changed);
        // Both argument orders are checked, so a comparison that is asymmetric, or reads a field
        // from only one side, still fails.
        EXPECT_FALSE(Record::equals(base, changed)) << row.field;
        EXPECT_FALSE(Record::equals(changed, base)) << row.field;
    }
}

TEST(DescriptorEquality, PaintComparesEveryField) {
    // The two id rows show the comparison is exact, with no case folding and no trimming of
    // trailing spaces.
    expect_every_field_compared<paint_descriptor>(make_paint(),
                                                  {
                                                      {"id case", [](auto& p) { p.id = "P1"; }},
                                                      {"id trim", [](auto& p) { p.id = "p1 "; }},
                                                      {"red", [](auto& p) { p.red += 1; }},
                                                      {"green", [](auto& p) { p.green += 1; }},
                                                      {"blue", [](auto& p) { p.blue += 1; }},
                                                      {"alpha", [](auto& p) { p.alpha += 1; }},
                                                      {"radius", [](auto& p) { p.radius += 1; }},
                                                      {"borderWidth", [](auto& p) { p.borderWidth += 1; }},
                                                      {"opacity", [](auto& p) { p.opacity -= 1; }},
                                                  });
}

TEST(DescriptorEquality, ImageComparesEveryFieldIncludingResidentSourceAndPayload) {
    // The kind row differs only in letter case and the source row only empties the string, and
    // both must still count as changes.
    expect_every_field_compared<image_descriptor>(
        make_image(), {
                          {"id", [](auto& i) { i.id = "logo2"; }},
                          {"kind", [](auto& i) { i.kind = "Image"; }},
                          {"generation", [](auto& i) { i.generation += 1; }},
                          {"width", [](auto& i) { i.width += 1; }},
                          {"height", [](auto& i) { i.height += 1; }},
                          {"sizeBytes", [](auto& i) { i.sizeBytes += 1; }},
                          {"format", [](auto& i) { i.format = "bgra8"; }},
                          {"colorSpace", [](auto& i) { i.colorSpace = "rec2020"; }},
                          {"alphaMode", [](auto& i) { i.alphaMode = "premultiplied"; }},
                          {"state", [](auto& i) { i.state = "loading"; }},
                          {"resident", [](auto& i) { i.resident = false; }},
                          {"contentIdentity", [](auto& i) { i.contentIdentity = "other"; }},
                          {"payload", [](auto& i) { i.payload = "00112234"; }},
                          {"source", [](auto& i) { i.source = ""; }},
                      });
}

TEST(DescriptorEquality, GlyphComparesEveryField) {
    // The payload row changes only the case of the hex digits, so payload is compared as text and
    // not as decoded bytes.
    expect_every_field_compared<glyph_alpha_descriptor>(make_glyph(),
                                                        {
                                                            {"id", [](auto& g) { g.id.back() = 'b'; }},
                                                            {"width", [](auto& g) { g.width += 1; }},
                                                            {"height", [](auto& g) { g.height += 1; }},
                                                            {"stride", [](auto& g) { g.stride += 1; }},
                                                            {"sizeBytes", [](auto& g) { g.sizeBytes += 1; }},
                                                            {"format", [](auto& g) { g.format = "a8"; }},
                                                            {"payload", [](auto& g) { g.payload = "FF"; }},
                                                            {"source", [](auto& g) { g.source = "x"; }},
                                                        });
}

TEST(DescriptorEquality, ClipComparesEveryField) {
    expect_every_field_compared<clip_descriptor>(make_clip(), {
                                                                  {"id", [](auto& c) { c.id = "c2"; }},
                                                                  {"x", [](auto& c) { c.x += 1; }},
                                                                  {"y", [](auto& c) { c.y += 1; }},
                                                                  {"width", [](auto& c) { c.width += 1; }},
                                                                  {"height", [](auto& c) { c.height += 1; }},
                                                                  {"radius", [](auto& c) { c.radius += 1; }},
                                                              });
}

TEST(DescriptorEquality, TransformComparesEveryField) {
    expect_every_field_compared<transform_descriptor>(
        make_transform(), {
                              {"id", [](auto& t) { t.id = "t2"; }},
                              {"translateX", [](auto& t) { t.translateX += 1; }},
                              {"translateY", [](auto& t) { t.translateY += 1; }},
                              {"scaleXPercent", [](auto& t) { t.scaleXPercent += 1; }},
                              {"scaleYPercent", [](auto& t) { t.scaleYPercent += 1; }},
                              {"rotationMillidegrees", [](auto& t) { t.rotationMillidegrees += 1; }},
                          });
}

TEST(DescriptorEquality, StringsCompareByBytesIncludingEmbeddedZeros) {
    paint_descriptor a = make_paint();
    paint_descriptor b = make_paint();
    // The length argument keeps the embedded zero; compared as C strings, both ids would stop
    // after the first byte and look equal.
    a.id = std::string("p\0a", 3);
    b.id = std::string("p\0b", 3);
    EXPECT_FALSE(paint_descriptor::equals(a, b));
    b.id = a.id;
    EXPECT_TRUE(paint_descriptor::equals(a, b));
}

TEST(DescriptorRecords, HoldValuesThatAdmissionWouldRefuse) {
    // An empty source, zero width and the lowest generation survive a copy unchanged, so the
    // records do no checking of their own.
    image_descriptor image = make_image();
    image.source = "";
    image.width = 0;
    image.generation = std::numeric_limits<int32_t>::min();
    const image_descriptor copy = image;
    EXPECT_TRUE(image_descriptor::equals(copy, image));
    EXPECT_EQ(copy.generation, std::numeric_limits<int32_t>::min());
}

TEST(FragmentRecords, CopiesAreDeep) {
    fragment_descriptor original;
    original.ownerId = "panel";
    // The copy below is changed in a nested string, a nested value and the list length, and the
    // original must keep all three.
    original.commands.resize(2);
    original.commands[1].opaqueBlock.text2 = "kept";
    original.commands[1].opaqueValues[17] = 5;

    fragment_descriptor copy = original;
    copy.commands[1].opaqueBlock.text2 = "changed";
    copy.commands[1].opaqueValues[17] = 6;
    copy.commands.pop_back();

    ASSERT_EQ(original.commands.size(), 2u);
    EXPECT_EQ(original.commands[1].opaqueBlock.text2, "kept");
    EXPECT_EQ(original.commands[1].opaqueValues[17], 5);
}

TEST(ResourceDeltaCountEntries, AddsTheFiveListLengths) {
    resource_delta delta;
    // An empty delta counts zero.
    EXPECT_EQ(resource_delta::count_entries(delta), 0);
    delta.paints.resize(3);
    delta.images.resize(2);
    delta.clips.resize(1);
    delta.transforms.resize(4);
    // 3 + 2 + 1 + 4 across paints, images, clips and transforms, with glyphs still empty.
    EXPECT_EQ(resource_delta::count_entries(delta), 10);
    // 65536 glyphs bring the total to 65546, a sum past the 16-bit range.
    delta.glyphs.resize(65536);
    EXPECT_EQ(resource_delta::count_entries(delta), 65546);
}

TEST(ResourceDeltaCountEntries, SumsSizesWithoutWrapping) {
    // Lists this long cannot be built in a test; the sum count_entries uses is checked on sizes alone.
    constexpr size_t int32_max = std::numeric_limits<int32_t>::max();
    // Each row lists sizes and expects their sum clamped at int32 max; rows with fewer than five
    // sizes show the helper takes any number of them.
    const struct {
        std::initializer_list<size_t> sizes;
        int32_t expected;
    } cases[] = {
        {{}, 0},
        {{3, 2, 0, 1, 4}, 10},
        {{int32_max, 0, 0, 0, 0}, std::numeric_limits<int32_t>::max()},
        {{int32_max, 1, 0, 0, 0}, std::numeric_limits<int32_t>::max()},
        {{1u << 30, 1u << 30, 1u << 30, 1u << 30, 1u << 30}, std::numeric_limits<int32_t>::max()},
        {{std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max()},
         std::numeric_limits<int32_t>::max()},
    };
    // The five 2^30 row sums to 5,368,709,120, and the two size_t max row would wrap an unchecked
    // size_t sum, yet both must report int32 max.
    for (const auto& row : cases) {
        EXPECT_EQ(count_sizes_saturated(row.sizes), row.expected);
    }
}

TEST(Saturation, ClampsToTheInt32Range) {
    // Values already in range, negatives included, pass through unchanged.
    EXPECT_EQ(saturate_to_int32(0), 0);
    EXPECT_EQ(saturate_to_int32(-7), -7);
    EXPECT_EQ(saturate_to_int32(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
    // 2^31 is one past int32 max and clamps down to it; int64 min clamps up to int32 min.
    EXPECT_EQ(saturate_to_int32(int64_t{1} << 31), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturate_to_int32(std::numeric_limits<int64_t>::min()), std::numeric_limits<int32_t>::min());
    // saturating_add stops at the int64 ends instead of wrapping.
    EXPECT_EQ(saturating_add(std::numeric_limits<int64_t>::max(), 1), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(saturating_add(std::numeric_limits<int64_t>::min(), -1), std::numeric_limits<int64_t>::min());
}

} // namespace
} // namespace vuro
