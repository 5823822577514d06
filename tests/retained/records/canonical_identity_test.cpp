/*
 * Checks the canonical identity strings built for paints, images, glyphs, clips, transforms,
 * commands and fragments. They are compared with worked examples and with template definitions
 * written here with format_placeholders. An identity is a tag with its version, then the fields
 * joined by '|': numbers in decimal, texts as byte length, a colon and the bytes. Inputs include
 * separators, placeholders, multi-byte UTF-8, zero bytes, long runs and int32 extremes. Three ways
 * of writing are compared: build_*_identity returning a string, append_identity adding to a
 * buffer, and identity_in writing into a reused buffer. Further tests cover a thread's first
 * identity, a buffer too small, and a buffer that is one of the record's own strings.
 */
#include "retained/records/canonical_identity.h"

#include "foundation/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vuro {
namespace {

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// The identities as the templates define them, filled with format_placeholders; the builders must give
// the same bytes.
std::string text(const std::string& value) {
    // Byte length, a colon, then the bytes unchanged: "c1" becomes "2:c1" and an empty text "0:".
    return format_length_prefixed(value);
}

std::string number(int64_t value) {
    // Plain decimal with a leading minus for negatives, as std::to_string writes it.
    return std::to_string(value);
}

std::string template_paint(const paint_descriptor& p) {
    // Fields in the same order as the aggregate initializers in the worked examples, so {"accent",
    // 255, ...} gives "paint-v1|6:accent|255|...".
    return format_placeholders("paint-v1|{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}",
                               {text(p.id), number(p.red), number(p.green), number(p.blue), number(p.alpha),
                                number(p.radius), number(p.borderWidth), number(p.opacity)});
}

std::string template_image(const image_descriptor& i) {
    // Fourteen fields. resident is argument {10} and is written by format_bool as true or false,
    // not as a number.
    return format_placeholders("image-v1|{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{11}|{12}|{13}",
                               {text(i.id), text(i.kind), number(i.generation), number(i.width),
                                number(i.height), number(i.sizeBytes), text(i.format), text(i.colorSpace),
                                text(i.alphaMode), text(i.state), format_bool(i.resident),
                                text(i.contentIdentity), text(i.payload), text(i.source)});
}

std::string template_glyph(const glyph_alpha_descriptor& g) {
    return format_placeholders("glyph-v1|{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}",
                               {text(g.id), number(g.width), number(g.height), number(g.stride),
                                number(g.sizeBytes), text(g.format), text(g.payload), text(g.source)});
}

std::string template_clip(const clip_descriptor& c) {
    return format_placeholders(
        "clip-v1|{0}|{1}|{2}|{3}|{4}|{5}",
        {text(c.id), number(c.x), number(c.y), number(c.width), number(c.height), number(c.radius)});
}

std::string template_transform(const transform_descriptor& t) {
    return format_placeholders("transform-v1|{0}|{1}|{2}|{3}|{4}|{5}",
                               {text(t.id), number(t.translateX), number(t.translateY),
                                number(t.scaleXPercent), number(t.scaleYPercent),
                                number(t.rotationMillidegrees)});
}

std::string template_command(const command_descriptor& c) {
    // The command is written in two steps. This head holds the twenty named fields and then
    // becomes a single argument of the second template, so placeholders inside its field texts are
    // never expanded again.
    const std::string head = format_placeholders("command-v1|{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{"
                                                 "11}|{12}|{13}|{14}|{15}|{16}|{17}|{18}|{19}",
                                                 {number(c.sequence),
                                                  text(c.owner),
                                                  text(c.kind),
                                                  text(c.opaqueText1),
                                                  text(c.opaqueText2),
                                                  text(c.resourceId),
                                                  number(c.imageGeneration),
                                                  text(c.paintId),
                                                  text(c.clipId),
                                                  text(c.transformId),
                                                  number(c.opaqueInt1),
                                                  number(c.opaqueInt2),
                                                  number(c.opaqueInt3),
                                                  number(c.opaqueInt4),
                                                  text(c.opaqueText3),
                                                  text(c.opaqueText4),
                                                  text(c.opaqueBlock.text1),
                                                  text(c.opaqueBlock.text2),
                                                  text(c.opaqueBlock.text3),
                                                  text(c.opaqueBlock.text4)});
    std::vector<std::string> whole = {head};
    // One decimal field per opaque value. With the eighteen values the worked example shows, the
    // head, these values, the flag and the four trailing fields fill exactly the 24 slots {0} to
    // {23}.
    for (const int32_t value : c.opaqueValues) {
        whole.push_back(number(value));
    }
    whole.push_back(format_bool(c.skipGlyphResolution));
    // Every command identity closes with the fixed trailer "end|1|1|1".
    whole.insert(whole.end(), {"end", "1", "1", "1"});
    return format_placeholders("{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{11}|{12}|{13}|{14}|{15}|{16}|{"
                               "17}|{18}|{19}|{20}|{21}|{22}|{23}",
                               whole);
}

std::string template_fragment(const fragment_descriptor& f) {
    const dependency_signature& d = f.dependencies;
    // The commands appear only as their count in the last field; their content is left out.
    return format_placeholders(
        "fragment-v1|{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{11}|{12}|{13}|{14}|{15}|{16}|{17}|{18}",
        {text(f.ownerId), number(f.generation), number(f.opaqueValue), number(f.layout.x), number(f.layout.y),
         number(f.layout.width), number(f.layout.height), number(f.ink.x), number(f.ink.y),
         number(f.ink.width), number(f.ink.height), text(d.key1), text(d.key2), text(d.key3), text(d.key4),
         text(d.key5), text(d.source), text(f.source), number(static_cast<int64_t>(f.commands.size()))});
}

// Texts that a careless builder would mangle: separators, placeholders, multi-byte UTF-8, zero bytes,
// and long texts on either side of the sizes at which the builders stop buffering short fields.
const std::vector<std::string> awkward_texts = {"",
                                                "p1",
                                                "ab|c",
                                                "a:b",
                                                "{0}",
                                                "{1}{12}",
                                                "{",
                                                "}",
                                                "x|{0}|y",
                                                "é",
                                                "日本語",
                                                "🙂",
                                                std::string("a\0b", 3),
                                                "9:",
                                                "|end|1|1|1",
                                                // Every length a short copy handles on its own way.
                                                "a|c:e",
                                                "ab|de:",
                                                "abc|efg:",
                                                "abcdefgh|jk",
                                                "abcdefg|ijklmno",
                                                "abcdefgh|jklmnop",
                                                "abcdefgh|jklmnopq",
                                                std::string(128, 'x'),
                                                std::string(129, '|'),
                                                std::string(1023, '{'),
                                                std::string(1500, ':')};

// Zero, small values of both signs, a six-digit value, and the int32 extremes with int32_min + 1
// beside the minimum.
const std::vector<int32_t> awkward_numbers = {0, 1, -1, 42, -7, 100000, int32_min, int32_max, int32_min + 1};

// The index wraps modulo the list size, so any running counter picks a valid entry.
std::string awkward_text(size_t i) {
    return awkward_texts[i % awkward_texts.size()];
}

int32_t awkward_number(size_t i) {
    return awkward_numbers[i % awkward_numbers.size()];
}

TEST(CanonicalIdentity, MatchesTheWorkedExamples) {
    // The id "c1" is two bytes, hence "2:c1"; negative numbers keep their sign.
    EXPECT_EQ(build_clip_identity({"c1", 10, -20, 300, 40, 6}), "clip-v1|2:c1|10|-20|300|40|6");
    EXPECT_EQ(build_paint_identity({"accent", 255, 128, 0, 255, 4, 1, 100}),
              "paint-v1|6:accent|255|128|0|255|4|1|100");
    // A default transform has an empty id and zero numbers, giving "0:" and five zeros.
    EXPECT_EQ(build_transform_identity({}), "transform-v1|0:|0|0|0|0|0");

    command_descriptor command;
    command.sequence = 7;
    command.owner = "panel";
    command.kind = "image";
    command.resourceId = "logo";
    command.imageGeneration = 2;
    command.paintId = "fill";
    // Unset texts show as "0:" and unset numbers as 0, so the head keeps every field even when it
    // is empty.
    const std::string head =
        "command-v1|7|5:panel|5:image|0:|0:|4:logo|2|4:fill|0:|0:|0|0|0|0|0:|0:|0:|0:|0:|0:";
    std::string tail;
    // The eighteen opaque values, all zero by default.
    for (int i = 0; i < 18; ++i) {
        tail += "|0";
    }
    // skipGlyphResolution defaults to false. Setting it changes only that word before the trailer.
    EXPECT_EQ(build_command_identity(command), head + tail + "|false|end|1|1|1");
    command.skipGlyphResolution = true;
    EXPECT_EQ(build_command_identity(command), head + tail + "|true|end|1|1|1");
}

TEST(CanonicalIdentity, WritesWholeRecordsExactly) {
    // Aggregate order matches the template: id, kind, generation, width, height, sizeBytes,
    // format, colorSpace, alphaMode, state, resident, contentIdentity, payload, source.
    const image_descriptor image = {"logo", "image",    2,       1,    1,       4,          "bgra8-hex",
                                    "srgb", "straight", "ready", true, "sha:1", "00ff00ff", "app"};
    EXPECT_EQ(build_image_identity(image), "image-v1|4:logo|5:image|2|1|1|4|9:bgra8-hex|4:srgb|8:straight|5:"
                                           "ready|true|5:sha:1|8:00ff00ff|3:app");

    const glyph_alpha_descriptor glyph = {"g", 2, 1, 2, 2, "a8-unorm-hex", "00ff", "font"};
    EXPECT_EQ(build_glyph_identity(glyph), "glyph-v1|1:g|2|1|2|2|12:a8-unorm-hex|4:00ff|4:font");

    fragment_descriptor fragment;
    fragment.ownerId = "panel";
    fragment.generation = 3;
    fragment.opaqueValue = -4;
    fragment.layout = {10, 10, 90, 90};
    fragment.ink = {0, 0, 100, 100};
    fragment.dependencies = {"k1", "k2", "k3", "k4", "k5", "deps"};
    fragment.commands.resize(2);
    fragment.source = "ui";
    // The two default commands show only as the final "2".
    EXPECT_EQ(build_fragment_identity(fragment),
              "fragment-v1|5:panel|3|-4|10|10|90|90|0|0|100|100|2:k1|2:k2|2:k3|2:k4|2:k5|4:deps|2:ui|2");
}

TEST(CanonicalIdentity, LengthPrefixCountsBytesNotCharacters) {
    // "é" is two UTF-8 bytes, "日本" six and "🙂" four. The prefixes carry those byte counts, not the
    // counts of characters.
    EXPECT_EQ(build_clip_identity({"é", 0, 0, 1, 1, 0}), "clip-v1|2:é|0|0|1|1|0");
    EXPECT_EQ(build_clip_identity({"日本", 0, 0, 1, 1, 0}), "clip-v1|6:日本|0|0|1|1|0");
    EXPECT_EQ(build_paint_identity({"🙂", 0, 0, 0, 0, 0, 0, 0}), "paint-v1|4:🙂|0|0|0|0|0|0|0");
}

TEST(CanonicalIdentity, RendersInt32Extremes) {
    EXPECT_EQ(build_transform_identity({"t", int32_max, int32_min, 0, -1, 1}),
              "transform-v1|1:t|2147483647|-2147483648|0|-1|1");
}

// Every number around the short forms the writer takes a shortcut for, in decimal as std::to_string
// writes it.
TEST(CanonicalIdentity, RendersEveryShortNumberInDecimal) {
    // Covers every value from -1100 to 1100. ASSERT_EQ stops at the first mismatch instead of
    // reporting the rest of the range.
    for (int32_t value = -1100; value <= 1100; ++value) {
        const std::string text = std::to_string(value);
        ASSERT_EQ(build_clip_identity({"c", value, 0, 0, 0, 0}), "clip-v1|1:c|" + text + "|0|0|0|0");
    }
}

TEST(CanonicalIdentity, CopiesSeparatorsAndPlaceholdersInFieldsUnchanged) {
    // The '|' inside the id is copied as is; only the prefix 4 tells where the id ends.
    EXPECT_EQ(build_paint_identity({"ab|c", 1, 2, 3, 4, 5, 6, 7}), "paint-v1|4:ab|c|1|2|3|4|5|6|7");
    EXPECT_EQ(build_paint_identity({"{0}", 1, 2, 3, 4, 5, 6, 7}), "paint-v1|3:{0}|1|2|3|4|5|6|7");
    EXPECT_EQ(build_clip_identity({"a:b", 1, 2, 3, 4, 5}), "clip-v1|3:a:b|1|2|3|4|5");

    // The command's head is itself an argument of the second step; a "{1}" inside it stays as written.
    command_descriptor command;
    command.owner = "{1}";
    command.kind = "{0}|{2}";
    const std::string identity = build_command_identity(command);
    // The first 28 characters run exactly through kind's value, so both the "{1}" owner and the
    // "{0}|{2}" kind are checked as written.
    EXPECT_EQ(identity.substr(0, 28), "command-v1|0|3:{1}|7:{0}|{2}");
    EXPECT_EQ(identity, template_command(command));
}

TEST(CanonicalIdentity, LengthPrefixesKeepNeighbouringFieldsApart) {
    // The same bytes split differently between two fields give different identities.
    command_descriptor a;
    a.opaqueText1 = "ab|";
    a.opaqueText2 = "c";
    command_descriptor b;
    b.opaqueText1 = "ab";
    b.opaqueText2 = "|c";
    // Without prefixes both would read "ab||c". With them a writes "3:ab||1:c" and b writes
    // "2:ab|2:|c".
    EXPECT_NE(build_command_identity(a), build_command_identity(b));
    EXPECT_NE(build_paint_identity({"ab|c", 1, 2, 3, 4, 5, 6, 7}),
              build_paint_identity({"ab", 1, 2, 3, 4, 5, 6, 7}));
}

TEST(CanonicalIdentity, EveryCommandFieldShowsInTheIdentity) {
    const command_descriptor base;
    const std::string base_identity = build_command_identity(base);
    // Each opaque value on its own, changed from its default 0 to 1, must change the identity, so
    // no slot is dropped or shares another's place.
    for (size_t i = 0; i < base.opaqueValues.size(); ++i) {
        command_descriptor changed = base;
        changed.opaqueValues[i] = 1;
        EXPECT_NE(build_command_identity(changed), base_identity) << "opaqueValues " << i;
    }
    command_descriptor block = base;
    // The last text of the nested block must show too.
    block.opaqueBlock.text4 = "x";
    EXPECT_NE(build_command_identity(block), base_identity);
}

TEST(CanonicalIdentity, ImagesDifferingOnlyInResidentDifferInArgumentTen) {
    image_descriptor image = {"i",    "image",    1,         0,     0,   0,  "bgra8-hex",
                              "srgb", "straight", "loading", false, "c", "", "s"};
    const std::string not_resident = build_image_identity(image);
    image.resident = true;
    const std::string resident = build_image_identity(image);
    // The two strings differ only in argument ten, false against true.
    EXPECT_EQ(not_resident,
              "image-v1|1:i|5:image|1|0|0|0|9:bgra8-hex|4:srgb|8:straight|7:loading|false|1:c|0:|1:s");
    EXPECT_EQ(resident,
              "image-v1|1:i|5:image|1|0|0|0|9:bgra8-hex|4:srgb|8:straight|7:loading|true|1:c|0:|1:s");
}

TEST(CanonicalIdentity, FragmentIdentityHoldsOnlyTheCommandCount) {
    fragment_descriptor a;
    a.commands.resize(3);
    fragment_descriptor b = a;
    // Changing a command's content leaves the fragment identity alone. Removing a command changes
    // the count from 3 to 2, and with it the identity.
    b.commands[0].kind = "other";
    EXPECT_EQ(build_fragment_identity(a), build_fragment_identity(b));
    b.commands.pop_back();
    EXPECT_NE(build_fragment_identity(a), build_fragment_identity(b));
}

// Builds records whose fields cycle through the awkward texts and numbers, and compares every builder
// with the template definition; the same identities appended one after another into one buffer give
// the templates' outputs one after another, and so does one buffer reused for each.
TEST(CanonicalIdentity, BuildersGiveTheTemplateOutputByteForByte) {
    std::string appended;
    std::string expected_appended;
    std::string reused;
    // Each record is written three ways: by the template, by append_identity into one buffer that
    // keeps growing across all records and rounds, and by identity_in into one buffer reused each
    // time.
    const auto append_both = [&](const auto& record, const std::string& expected) {
        append_identity(appended, record);
        expected_appended += expected;
        EXPECT_EQ(identity_in(reused, record), expected);
    };
    for (size_t round = 0; round < 60; ++round) {
        // t advances one awkward text per text field and n one awkward number per number field.
        // Starting n at round * 7 shifts the numbers against the texts from round to round.
        size_t t = round;
        size_t n = round * 7;
        const paint_descriptor paint = {awkward_text(t++),   awkward_number(n++), awkward_number(n++),
                                        awkward_number(n++), awkward_number(n++), awkward_number(n++),
                                        awkward_number(n++), awkward_number(n++)};
        EXPECT_EQ(build_paint_identity(paint), template_paint(paint));
        append_both(paint, template_paint(paint));

        image_descriptor image;
        image.id = awkward_text(t++);
        image.kind = awkward_text(t++);
        image.generation = awkward_number(n++);
        image.width = awkward_number(n++);
        image.height = awkward_number(n++);
        image.sizeBytes = awkward_number(n++);
        image.format = awkward_text(t++);
        image.colorSpace = awkward_text(t++);
        image.alphaMode = awkward_text(t++);
        image.state = awkward_text(t++);
        image.resident = round % 2 == 0;
        image.contentIdentity = awkward_text(t++);
        // The payload grows by 13 bytes a round, reaching 767 extra bytes in round 59, so later
        // rounds write longer identities.
        image.payload = awkward_text(t++) + std::string(round * 13, 'f');
        image.source = awkward_text(t++);
        EXPECT_EQ(build_image_identity(image), template_image(image));
        append_both(image, template_image(image));

        const glyph_alpha_descriptor glyph = {awkward_text(t++),   awkward_number(n++), awkward_number(n++),
                                              awkward_number(n++), awkward_number(n++), awkward_text(t++),
                                              awkward_text(t++),   awkward_text(t++)};
        EXPECT_EQ(build_glyph_identity(glyph), template_glyph(glyph));
        append_both(glyph, template_glyph(glyph));

        const clip_descriptor clip = {awkward_text(t++),   awkward_number(n++), awkward_number(n++),
                                      awkward_number(n++), awkward_number(n++), awkward_number(n++)};
        EXPECT_EQ(build_clip_identity(clip), template_clip(clip));
        append_both(clip, template_clip(clip));

        const transform_descriptor transform = {awkward_text(t++),   awkward_number(n++),
                                                awkward_number(n++), awkward_number(n++),
                                                awkward_number(n++), awkward_number(n++)};
        EXPECT_EQ(build_transform_identity(transform), template_transform(transform));
        append_both(transform, template_transform(transform));

        command_descriptor command;
        command.sequence = awkward_number(n++);
        // Every text field of the command, the nested block included, takes the next awkward text.
        for (std::string* field :
             {&command.owner, &command.kind, &command.opaqueText1, &command.opaqueText2, &command.resourceId,
              &command.paintId, &command.clipId, &command.transformId, &command.opaqueText3,
              &command.opaqueText4, &command.opaqueBlock.text1, &command.opaqueBlock.text2,
              &command.opaqueBlock.text3, &command.opaqueBlock.text4}) {
            *field = awkward_text(t++);
        }
        for (int32_t* field : {&command.imageGeneration, &command.opaqueInt1, &command.opaqueInt2,
                               &command.opaqueInt3, &command.opaqueInt4}) {
            *field = awkward_number(n++);
        }
        for (int32_t& value : command.opaqueValues) {
            value = awkward_number(n++);
        }
        // The flag is true every third round and resident every second, so all four combinations
        // occur.
        command.skipGlyphResolution = round % 3 == 0;
        EXPECT_EQ(build_command_identity(command), template_command(command));
        append_both(command, template_command(command));

        fragment_descriptor fragment;
        fragment.ownerId = awkward_text(t++);
        fragment.generation = awkward_number(n++);
        fragment.opaqueValue = awkward_number(n++);
        fragment.layout = {awkward_number(n++), awkward_number(n++), awkward_number(n++),
                           awkward_number(n++)};
        fragment.ink = {awkward_number(n++), awkward_number(n++), awkward_number(n++), awkward_number(n++)};
        fragment.dependencies = {awkward_text(t++), awkward_text(t++), awkward_text(t++),
                                 awkward_text(t++), awkward_text(t++), awkward_text(t++)};
        // Fragments carry from 0 to 4 commands.
        fragment.commands.resize(round % 5);
        fragment.source = awkward_text(t++);
        EXPECT_EQ(build_fragment_identity(fragment), template_fragment(fragment));
        append_both(fragment, template_fragment(fragment));
    }
    // The whole buffer equals the templates laid end to end only if no append altered an identity
    // written before it.
    EXPECT_EQ(appended, expected_appended);
}

// The builders write into a buffer that grows as they write; the identity must be read from where the
// buffer is after the writing, whether it started empty (a thread's first identity) or too small.
TEST(CanonicalIdentity, IdentityIsReadFromTheBufferAfterItGrew) {
    clip_descriptor clip = {"c1", 10, -20, 300, 40, 6};
    const std::string clip_identity = "clip-v1|2:c1|10|-20|300|40|6";
    paint_descriptor paint = {"accent", 255, 128, 0, 255, 4, 1, 100};
    const std::string paint_identity = "paint-v1|6:accent|255|128|0|255|4|1|100";
    image_descriptor image;
    // A 1000-byte payload makes this identity far longer than the other two.
    image.payload = std::string(1000, 'f');
    const std::string image_identity = template_image(image);

    std::string first_on_thread[3];
    // A fresh thread, joined before the checks, so these are the first identities built on it.
    std::thread([&] {
        first_on_thread[0] = build_clip_identity(clip);
        first_on_thread[1] = build_image_identity(image);
        first_on_thread[2] = build_paint_identity(paint);
    }).join();
    EXPECT_EQ(first_on_thread[0], clip_identity);
    EXPECT_EQ(first_on_thread[1], image_identity);
    EXPECT_EQ(first_on_thread[2], paint_identity);

    std::string empty;
    EXPECT_EQ(identity_in(empty, clip), clip_identity);
    std::string small = "x";
    // shrink_to_fit asks for the capacity to drop to fit "x", so writing the image identity has to
    // grow the buffer. The paint identity then reuses the grown buffer.
    small.shrink_to_fit();
    EXPECT_EQ(identity_in(small, image), image_identity);
    EXPECT_EQ(identity_in(small, paint), paint_identity);
}

// A record's own string may be where its identity is written: the identity is that of the record as
// it was before the call, as appending a string to itself gives the string twice.
TEST(CanonicalIdentity, IsWrittenIntoOneOfTheRecordsOwnStrings) {
    paint_descriptor paint = {"accent", 255, 128, 0, 255, 4, 1, 100};
    // Appending into paint.id keeps "accent" in front, and the identity is built from the id as it
    // was, "6:accent".
    append_identity(paint.id, paint);
    EXPECT_EQ(paint.id, "accentpaint-v1|6:accent|255|128|0|255|4|1|100");

    command_descriptor command;
    command.sequence = 7;
    command.owner = "panel";
    command.kind = "image";
    command.opaqueBlock.text2 = std::string(300, 'b');
    // Read before the call, so the appended text can be compared with the record's identity
    // unchanged by the write.
    const std::string before = build_command_identity(command);
    append_identity(command.opaqueBlock.text2, command);
    EXPECT_EQ(command.opaqueBlock.text2, std::string(300, 'b') + before);

    fragment_descriptor fragment;
    fragment.ownerId = "panel";
    fragment.dependencies.source = "layout";
    fragment.commands.resize(2);
    const std::string fragment_before = build_fragment_identity(fragment);
    // identity_in writes into the record's own field and still returns the identity of the record
    // as it was before.
    EXPECT_EQ(identity_in(fragment.dependencies.source, fragment), fragment_before);

    image_descriptor image;
    image.payload = std::string(1000, 'f');
    const std::string image_before = build_image_identity(image);
    EXPECT_EQ(identity_in(image.payload, image), image_before);
}

TEST(CanonicalIdentity, LargeImagePayloadIsCopiedWhole) {
    image_descriptor image;
    // 512 * 512 * 8 is 2097152 bytes, copied whole after the prefix "2097152:". Every other field
    // of the default image is empty or zero.
    image.payload = std::string(512 * 512 * 8, 'a');
    EXPECT_EQ(build_image_identity(image),
              "image-v1|0:|0:|0|0|0|0|0:|0:|0:|0:|false|0:|2097152:" + image.payload + "|0:");
}

} // namespace
} // namespace vuro
