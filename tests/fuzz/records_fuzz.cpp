// Canonical identities, the render image and owner fragment validators, and the "{N}" formatting,
// each against a literal reading of its rules: identities against templates filled field by field
// (and equal exactly when the records are equal field by field, however they are written: built,
// appended or written into a reused buffer), validators against the rules tested in their order, and
// format_placeholders against a one-pass scan that converts the digits itself.

#include "records_fuzz_input.h"

#include "foundation/format.h"
#include "retained/admission/identity_list.h"
#include "retained/records/canonical_identity.h"
#include "retained/records/fragment_validation.h"
#include "retained/records/render_image_validation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vuro::records_fuzz {
namespace {

// ---- Reading records ----------------------------------------------------------------------------

// Texts from a few words the validators look for, or any key.
std::string text(fuzz_input& in, std::initializer_list<std::string_view> words) {
    // Picks a listed word when the byte is not a multiple of 4 (three values in four), at index b
    // / 4 modulo the word count; otherwise, or when the list is empty, reads a key. For example, b
    // = 9 with three words gives 9 % 4 = 1, then 9 / 4 = 2 and 2 % 3 = 2, so the third word.
    const uint8_t b = in.byte();
    if (b % 4 != 0 && words.size() > 0) {
        return std::string(*(words.begin() + b / 4 % words.size()));
    }
    return in.key();
}

int32_t number(fuzz_input& in) {
    return in.small_int();
}

// Sizes outside 0..256, or a selector byte that is a multiple of 4, get one of three short texts,
// so the payload length rarely matches. Otherwise it returns 2 * size_bytes characters drawn from
// the 22 hex digits of both cases; size 3 gives 6 characters.
std::string hex_payload(fuzz_input& in, int32_t size_bytes) {
    const uint8_t b = in.byte();
    if (size_bytes < 0 || size_bytes > 256 || b % 4 == 0) {
        return text(in, {"", "00", "0g"});
    }
    std::string payload(static_cast<size_t>(size_bytes) * 2, '0');
    static constexpr std::string_view digits = "0123456789abcdefABCDEF";
    for (char& c : payload) {
        c = digits[in.byte() % digits.size()];
    }
    // Overwrites one character with a raw byte, which may or may not be a hex digit, to reach the
    // non-hexadecimal rule.
    if (b % 4 == 1 && !payload.empty()) {
        payload[in.byte() % payload.size()] = static_cast<char>(in.byte());
    }
    // b % 8 == 2 implies b % 4 == 2, so this never combines with the overwrite above. The extra
    // '0' makes the length sizeBytes * 2 + 1, which is off by one.
    if (b % 8 == 2) {
        payload.push_back('0');
    }
    return payload;
}

// Three times in four it returns 0..4, so zero and small valid sides are common. For example, b =
// 13 gives 13 % 4 = 1, then 13 / 4 = 3 and 3 % 5 = 3. Otherwise any small_int, including
// negatives.
int32_t side(fuzz_input& in) {
    const uint8_t b = in.byte();
    return b % 4 == 0 ? number(in) : static_cast<int32_t>(b / 4 % 5);
}

// Fields are read in declaration order, so a given input always decodes to the same paint.
paint_descriptor read_paint(fuzz_input& in) {
    paint_descriptor p;
    p.id = text(in, {"accent", "p1"});
    p.red = number(in);
    p.green = number(in);
    p.blue = number(in);
    p.alpha = number(in);
    p.radius = number(in);
    p.borderWidth = number(in);
    p.opacity = number(in);
    return p;
}

// Each word list pairs an accepted value with a near miss that differs only in case or spelling
// ("Image", "sRGB", "Ready"). This exercises the validator's exact comparisons. The long id is
// exactly 64 bytes, the largest id the image rule admits.
image_descriptor read_image(fuzz_input& in) {
    image_descriptor i;
    i.id = text(in, {"logo", std::string_view("0123456789012345678901234567890123456789012345678901234567890123")});
    i.kind = text(in, {"image", "Image"});
    i.generation = number(in);
    i.width = side(in);
    i.height = side(in);
    // Half the time sizeBytes follows width * (height % 64) * 4, computed in 64 bits. For sides
    // from 0..4 this equals width*height*4, so ready images can pass. Heights of 64 or more break
    // the match: 2 x 70 gives 2 * 6 * 4 = 48, not 560.
    i.sizeBytes = in.byte() % 2 ? static_cast<int32_t>(int64_t{i.width} * (i.height % 64) * 4) : number(in);
    i.format = text(in, {"bgra8-hex", "bgra8"});
    i.colorSpace = text(in, {"srgb", "linear-srgb", "display-p3", "rec2020", "sRGB"});
    i.alphaMode = text(in, {"straight"});
    i.state = text(in, {"ready", "loading", "empty", "error", "Ready"});
    i.resident = in.byte() & 1;
    i.contentIdentity = text(in, {"sha256:ab", "c"});
    // Must come after sizeBytes, because the payload length is derived from it.
    i.payload = hex_payload(in, i.sizeBytes);
    i.source = text(in, {"app", "s"});
    return i;
}

glyph_alpha_descriptor read_glyph(fuzz_input& in) {
    glyph_alpha_descriptor g;
    g.id = text(in, {"g1"});
    g.width = number(in);
    g.height = number(in);
    g.stride = number(in);
    g.sizeBytes = number(in);
    g.format = text(in, {"a8"});
    g.payload = text(in, {"00ff", ""});
    g.source = text(in, {"font"});
    return g;
}

clip_descriptor read_clip(fuzz_input& in) {
    clip_descriptor c;
    c.id = text(in, {"c1"});
    c.x = number(in);
    c.y = number(in);
    c.width = number(in);
    c.height = number(in);
    c.radius = number(in);
    return c;
}

transform_descriptor read_transform(fuzz_input& in) {
    transform_descriptor t;
    t.id = text(in, {"t1"});
    t.translateX = number(in);
    t.translateY = number(in);
    t.scaleXPercent = number(in);
    t.scaleYPercent = number(in);
    t.rotationMillidegrees = number(in);
    return t;
}

// A command's texts are mostly empty, so that its many fields stay cheap to decode.
std::string command_text(fuzz_input& in) {
    return in.byte() % 4 == 0 ? in.key() : std::string();
}

// With full false only owner and kind are set and the rest stay default. The fragment rules read
// only these two. Owners test the "owner or owner-dot-child" rule against fragment owner "panel".
// "panel.button" and "panel.x.y" are children; "panelx" shares the prefix without a dot; "Panel"
// differs by case; "" is empty. "ClipPush" is a case near miss that must not move the clip depth.
command_descriptor read_command(fuzz_input& in, bool full) {
    command_descriptor c;
    c.owner = text(in, {"panel", "panel.button", "panel.x.y", "panelx", "Panel", ""});
    c.kind = text(in, {"transformPush", "transformPop", "clipPush", "clipPop", "rect", "ClipPush"});
    if (!full) {
        return c;
    }
    c.sequence = number(in);
    c.opaqueText1 = command_text(in);
    c.opaqueText2 = command_text(in);
    c.resourceId = command_text(in);
    c.imageGeneration = number(in);
    c.paintId = command_text(in);
    c.clipId = command_text(in);
    c.transformId = command_text(in);
    c.opaqueInt1 = number(in);
    c.opaqueInt2 = number(in);
    c.opaqueInt3 = number(in);
    c.opaqueInt4 = number(in);
    c.opaqueText3 = command_text(in);
    c.opaqueText4 = command_text(in);
    c.opaqueBlock.text1 = command_text(in);
    c.opaqueBlock.text2 = command_text(in);
    c.opaqueBlock.text3 = command_text(in);
    c.opaqueBlock.text4 = command_text(in);
    // One value in eight is nonzero, so most commands differ only in a few fields.
    for (int32_t& value : c.opaqueValues) {
        value = in.byte() % 8 == 0 ? number(in) : 0;
    }
    c.skipGlyphResolution = in.byte() & 1;
    return c;
}

// Mostly within the geometry bounds and near their edges.
int32_t coordinate(fuzz_input& in) {
    // b % 8 chooses the band. Case 0 is any small_int. Case 1 gives 999999..1000001 and case 2
    // gives -1000001..-999999, straddling the geometry bounds. The other five cases give b / 8 -
    // 4, which is -4..27. For example, b = 9 gives 1000000, and b = 3 gives -4.
    const uint8_t b = in.byte();
    switch (b % 8) {
    case 0:
        return number(in);
    case 1:
        return 1000000 + static_cast<int32_t>(b / 8 % 3) - 1;
    case 2:
        return -1000000 + static_cast<int32_t>(b / 8 % 3) - 1;
    default:
        return static_cast<int32_t>(b / 8) - 4;
    }
}

retained_rect read_rect(fuzz_input& in) {
    // A braced list evaluates its elements left to right, so the four coordinate reads keep the
    // same order on any compiler.
    return {coordinate(in), coordinate(in), coordinate(in), coordinate(in)};
}

// One owner byte in eight gives 127, 128 or 129 'p' characters, straddling the 128-byte owner
// limit.
fragment_descriptor read_fragment(fuzz_input& in, bool full_commands) {
    fragment_descriptor f;
    const uint8_t owner = in.byte();
    f.ownerId = owner % 8 == 0 ? std::string(127 + owner / 8 % 3, 'p') : text(in, {"panel", "p"});
    // Three times in four the generation is 1, so the generation check does not usually mask later
    // rules.
    f.generation = in.byte() % 4 == 0 ? number(in) : 1;
    f.opaqueValue = number(in);
    f.ink = read_rect(in);
    // Half the time layout copies ink and may lose one unit of width, so ink often contains layout
    // exactly or with one unit spare. The INT32_MIN guard keeps the subtraction from overflowing.
    if (in.byte() % 2) {
        f.layout = f.ink;
        f.layout.width -= f.layout.width > INT32_MIN ? in.byte() % 2 : 0;
    } else {
        f.layout = read_rect(in);
    }
    dependency_signature& d = f.dependencies;
    // Each dependency key is empty with chance 1/16; otherwise it is "k".
    for (std::string* key : {&d.key1, &d.key2, &d.key3, &d.key4, &d.key5, &d.source}) {
        *key = in.byte() % 16 == 0 ? std::string() : "k";
    }
    const uint8_t count = in.byte();
    // A byte of 255 gives 4096 or 4097 commands, one on each side of the command limit; any other
    // byte gives 0..6.
    const size_t commands = count == 255 ? 4096 + in.byte() % 2 : count % 7;
    for (size_t n = 0; n < commands; ++n) {
        // Only the first eight commands are decoded from input; the rest repeat them cyclically.
        // This keeps the 4096-command case cheap in input bytes.
        if (n < 8) {
            f.commands.push_back(read_command(in, full_commands));
        } else {
            f.commands.push_back(f.commands[n % 8]);
        }
    }
    f.source = text(in, {"layout", ""});
    return f;
}

// ---- Literal identities -------------------------------------------------------------------------

std::string prefixed(std::string_view s) {
    // Length-prefixes a text, so "abc" becomes "3:abc". A field's length then fixes where it ends,
    // even if it contains '|'.
    return std::to_string(s.size()) + ":" + std::string(s);
}

// Builds the expected identity: a tag followed by "|"-separated pieces. For example,
// fields{"clip-v1"}.str("c1").num(-2) gives "clip-v1|2:c1|-2". Numbers go through int64_t, so
// every int32 prints in plain decimal.
struct fields {
    std::string text;
    fields& str(std::string_view s) {
        text += "|" + prefixed(s);
        return *this;
    }
    fields& num(int64_t v) {
        text += "|" + std::to_string(v);
        return *this;
    }
    fields& flag(bool v) {
        text += v ? "|true" : "|false";
        return *this;
    }
};

// The identity text is the kind tag followed by the fields in a fixed order. The order here is the
// order the built identity must use.
std::string literal(const paint_descriptor& p) {
    fields f{"paint-v1"};
    f.str(p.id).num(p.red).num(p.green).num(p.blue).num(p.alpha).num(p.radius).num(p.borderWidth).num(p.opacity);
    return f.text;
}

std::string literal(const image_descriptor& i) {
    fields f{"image-v1"};
    f.str(i.id).str(i.kind).num(i.generation).num(i.width).num(i.height).num(i.sizeBytes);
    f.str(i.format).str(i.colorSpace).str(i.alphaMode).str(i.state).flag(i.resident);
    f.str(i.contentIdentity).str(i.payload).str(i.source);
    return f.text;
}

std::string literal(const glyph_alpha_descriptor& g) {
    fields f{"glyph-v1"};
    f.str(g.id).num(g.width).num(g.height).num(g.stride).num(g.sizeBytes).str(g.format).str(g.payload).str(g.source);
    return f.text;
}

std::string literal(const clip_descriptor& c) {
    fields f{"clip-v1"};
    f.str(c.id).num(c.x).num(c.y).num(c.width).num(c.height).num(c.radius);
    return f.text;
}

std::string literal(const transform_descriptor& t) {
    fields f{"transform-v1"};
    f.str(t.id).num(t.translateX).num(t.translateY).num(t.scaleXPercent).num(t.scaleYPercent);
    f.num(t.rotationMillidegrees);
    return f.text;
}

std::string literal(const command_descriptor& c) {
    fields f{"command-v1"};
    f.num(c.sequence).str(c.owner).str(c.kind).str(c.opaqueText1).str(c.opaqueText2).str(c.resourceId);
    f.num(c.imageGeneration).str(c.paintId).str(c.clipId).str(c.transformId);
    f.num(c.opaqueInt1).num(c.opaqueInt2).num(c.opaqueInt3).num(c.opaqueInt4);
    f.str(c.opaqueText3).str(c.opaqueText4);
    f.str(c.opaqueBlock.text1).str(c.opaqueBlock.text2).str(c.opaqueBlock.text3).str(c.opaqueBlock.text4);
    for (const int32_t v : c.opaqueValues) {
        f.num(v);
    }
    f.flag(c.skipGlyphResolution);
    // A command identity always ends with this fixed suffix, whatever its fields hold.
    return f.text + "|end|1|1|1";
}

// Layout is written before ink, though read_fragment reads ink first. Commands contribute only
// their count, so 4097 commands end the text with "|4097".
std::string literal(const fragment_descriptor& fr) {
    fields f{"fragment-v1"};
    f.str(fr.ownerId).num(fr.generation).num(fr.opaqueValue);
    f.num(fr.layout.x).num(fr.layout.y).num(fr.layout.width).num(fr.layout.height);
    f.num(fr.ink.x).num(fr.ink.y).num(fr.ink.width).num(fr.ink.height);
    const dependency_signature& d = fr.dependencies;
    f.str(d.key1).str(d.key2).str(d.key3).str(d.key4).str(d.key5).str(d.source).str(fr.source);
    f.text += "|" + std::to_string(fr.commands.size());
    return f.text;
}

// ---- Field-by-field equality --------------------------------------------------------------------

auto tie(const paint_descriptor& p) {
    // std::tie builds a tuple of references, so == compares member by member without copying.
    return std::tie(p.id, p.red, p.green, p.blue, p.alpha, p.radius, p.borderWidth, p.opacity);
}
auto tie(const image_descriptor& i) {
    return std::tie(i.id, i.kind, i.generation, i.width, i.height, i.sizeBytes, i.format, i.colorSpace,
                    i.alphaMode, i.state, i.resident, i.contentIdentity, i.payload, i.source);
}
auto tie(const glyph_alpha_descriptor& g) {
    return std::tie(g.id, g.width, g.height, g.stride, g.sizeBytes, g.format, g.payload, g.source);
}
auto tie(const clip_descriptor& c) {
    return std::tie(c.id, c.x, c.y, c.width, c.height, c.radius);
}
auto tie(const transform_descriptor& t) {
    return std::tie(t.id, t.translateX, t.translateY, t.scaleXPercent, t.scaleYPercent, t.rotationMillidegrees);
}
auto tie(const command_descriptor& c) {
    return std::tie(c.sequence, c.owner, c.kind, c.opaqueText1, c.opaqueText2, c.resourceId, c.imageGeneration,
                    c.paintId, c.clipId, c.transformId, c.opaqueInt1, c.opaqueInt2, c.opaqueInt3, c.opaqueInt4,
                    c.opaqueText3, c.opaqueText4, c.opaqueBlock.text1, c.opaqueBlock.text2, c.opaqueBlock.text3,
                    c.opaqueBlock.text4, c.opaqueValues, c.skipGlyphResolution);
}
// The fragment identity holds the number of commands, not the commands.
auto tie(const fragment_descriptor& f) {
    const dependency_signature& d = f.dependencies;
    // make_tuple is used because commands.size() is a temporary that std::tie cannot bind. Strings
    // go through cref to avoid copying them, and the integers are copied.
    return std::make_tuple(std::cref(f.ownerId), f.generation, f.opaqueValue, f.layout.x, f.layout.y,
                           f.layout.width, f.layout.height, f.ink.x, f.ink.y, f.ink.width, f.ink.height,
                           std::cref(d.key1), std::cref(d.key2), std::cref(d.key3), std::cref(d.key4),
                           std::cref(d.key5), std::cref(d.source), std::cref(f.source), f.commands.size());
}

// Relies on the tie overload for Record, so it covers exactly the fields that literal() writes.
template <typename Record> bool fields_equal(const Record& a, const Record& b) {
    return tie(a) == tie(b);
}

// The resource kinds compare through their own equals, which check_identities holds to the
// field-by-field result. Commands and fragments fall back to fields_equal, so that check is
// trivially true for them.
bool descriptor_equals(const paint_descriptor& a, const paint_descriptor& b) {
    return paint_descriptor::equals(a, b);
}
bool descriptor_equals(const image_descriptor& a, const image_descriptor& b) {
    return image_descriptor::equals(a, b);
}
bool descriptor_equals(const glyph_alpha_descriptor& a, const glyph_alpha_descriptor& b) {
    return glyph_alpha_descriptor::equals(a, b);
}
bool descriptor_equals(const clip_descriptor& a, const clip_descriptor& b) {
    return clip_descriptor::equals(a, b);
}
bool descriptor_equals(const transform_descriptor& a, const transform_descriptor& b) {
    return transform_descriptor::equals(a, b);
}
bool descriptor_equals(const command_descriptor& a, const command_descriptor& b) {
    return fields_equal(a, b);
}
bool descriptor_equals(const fragment_descriptor& a, const fragment_descriptor& b) {
    return fields_equal(a, b);
}

// These overloads route each record to its build_*_identity, so the templates below can call one
// name.
std::string build(const paint_descriptor& r) {
    return build_paint_identity(r);
}
std::string build(const image_descriptor& r) {
    return build_image_identity(r);
}
std::string build(const glyph_alpha_descriptor& r) {
    return build_glyph_identity(r);
}
std::string build(const clip_descriptor& r) {
    return build_clip_identity(r);
}
std::string build(const transform_descriptor& r) {
    return build_transform_identity(r);
}
std::string build(const command_descriptor& r) {
    return build_command_identity(r);
}
std::string build(const fragment_descriptor& r) {
    return build_fragment_identity(r);
}

// Two records of one kind, the second mostly a copy of the first with one field changed (or none), so
// that equal and nearly equal records both occur.
template <typename Record, typename Read> void check_identities(fuzz_input& in, Read read) {
    // An even selector byte reads an independent second record; an odd one keeps an exact copy, so
    // equal pairs are guaranteed to occur.
    const Record a = read(in);
    Record b = a;
    const uint8_t how = in.byte();
    if (how % 2 == 0) {
        b = read(in);
    }
    const std::string ia = build(a);
    const std::string ib = build(b);
    RECORDS_CHECK(ia == literal(a));
    RECORDS_CHECK(ib == literal(b));
    // The identity must separate exactly the records that differ in some field: equal texts if and
    // only if equal fields.
    RECORDS_CHECK((ia == ib) == fields_equal(a, b));
    RECORDS_CHECK(descriptor_equals(a, b) == fields_equal(a, b));

    // The same text appended after other text, and written into a reused buffer of any size.
    std::string out = in.key();
    // The prefix is saved so the check can confirm that appending kept it intact and added only
    // the identity.
    const std::string head = out;
    append_identity(out, a);
    RECORDS_CHECK(out == head + ia);
    append_identity(out, b);
    RECORDS_CHECK(out == head + ia + ib);
    // Half the time the buffer starts with up to 255 * 8 = 2040 'x' bytes. identity_in must return
    // the identity alone whatever the buffer held. Calling a, then b, then a again checks that a
    // longer earlier result leaves no trailing bytes.
    std::string buffer = in.byte() & 1 ? std::string(in.byte() * 8u, 'x') : std::string();
    RECORDS_CHECK(identity_in(buffer, a) == ia);
    RECORDS_CHECK(identity_in(buffer, b) == ib);
    RECORDS_CHECK(identity_in(buffer, a) == ia);

    // has_identity is a comparison with the built identity, whatever the scratch buffer held.
    std::string scratch = in.byte() & 1 ? ib + "tail" : std::string();
    RECORDS_CHECK(has_identity(a, ia, scratch));
    RECORDS_CHECK(has_identity(a, ib, scratch) == (ia == ib));
    RECORDS_CHECK(has_identity(b, ia, scratch) == (ia == ib));
    // byte % size is 0..size-1, so the cut keeps 0..size-1 characters and is always strictly
    // shorter. The size is never zero because every identity starts with a tag. For example, size
    // 10 with byte 23 keeps 10 - 1 - 3 = 6 characters.
    const std::string cut = ia.substr(0, ia.size() - 1 - in.byte() % ia.size());
    RECORDS_CHECK(!has_identity(a, cut, scratch));
    // One extra NUL byte must also fail, so the comparison must check lengths and cannot stop at a
    // terminator.
    RECORDS_CHECK(!has_identity(a, ia + std::string(1, '\0'), scratch));
}

// Field-changing variants for the resource kinds, so that records differing in exactly one field
// occur: the identities must then differ.
template <typename Record, typename Read, typename... Members>
void check_one_field_changes(fuzz_input& in, Read read, Members... members) {
    // The selector byte chooses one member pointer, modulo the number passed. For example, 20 % 14
    // = 6 picks the seventh image member, format.
    const Record a = read(in);
    const uint8_t which = in.byte();
    Record b = a;
    size_t index = 0;
    const size_t chosen = which % sizeof...(Members);
    // The fold expression calls this once per member in order; the counter lets only the chosen
    // member change. Strings get a new key, bools flip, and the other members get a new small_int.
    auto change = [&](auto member) {
        if (index++ != chosen) {
            return;
        }
        using field = std::remove_reference_t<decltype(b.*member)>;
        if constexpr (std::is_same_v<field, std::string>) {
            b.*member = in.key();
        } else if constexpr (std::is_same_v<field, bool>) {
            b.*member = !(b.*member);
        } else {
            b.*member = number(in);
        }
    };
    (change(members), ...);
    // A new key or number can equal the old value. The check therefore ties identity equality to
    // field equality rather than asserting the identities differ.
    RECORDS_CHECK((build(a) == build(b)) == fields_equal(a, b));
}

// ---- Literal validators -------------------------------------------------------------------------

std::string fill(std::string_view tmpl, const std::string& a, const std::string& b = {}) {
    std::string out;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl.substr(i, 3) == "{0}") {
            out += a;
            i += 2;
        } else if (tmpl.substr(i, 3) == "{1}") {
            out += b;
            i += 2;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

// The empty text counts as hex, since no character fails.
bool all_hex(std::string_view s) {
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// The rules are tested in a fixed order, and the first that fails decides the message; "" means
// valid. For example, an image with kind "Image" and format "bgra8" reports the kind.
std::string literal_validate(const image_descriptor& i) {
    if (i.id.empty() || i.id.size() > 64 || i.contentIdentity.empty() || i.contentIdentity.size() > 64 ||
        i.source.empty()) {
        return "render image requires id/content identity of at most 64 bytes and a source";
    }
    if (i.kind != "image") {
        return fill("render image {0} requires kind=image, received {1}", i.id, i.kind);
    }
    if (i.generation <= 0) {
        return fill("render image {0} requires a positive generation", i.id);
    }
    if (i.format != "bgra8-hex") {
        return fill("render image {0} format {1} is unsupported; admitted format is bgra8-hex", i.id, i.format);
    }
    if (i.colorSpace != "srgb" && i.colorSpace != "linear-srgb" && i.colorSpace != "display-p3" &&
        i.colorSpace != "rec2020") {
        return fill("render image {0} colorSpace {1} is unsupported; admitted named SDR spaces are srgb, "
                    "linear-srgb, display-p3, and rec2020",
                    i.id, i.colorSpace);
    }
    if (i.alphaMode != "straight") {
        return fill("render image {0} requires alphaMode=straight", i.id);
    }
    if (i.state != "ready" && i.state != "loading" && i.state != "empty" && i.state != "error") {
        return fill("render image {0} has unsupported state {1}", i.id, i.state);
    }
    // Only "ready" requires resident pixels. The other admitted states take the placeholder rule
    // at the end.
    if (i.state == "ready") {
        if (!i.resident) {
            return fill("render image {0} ready state requires resident pixels", i.id);
        }
        if (i.width < 1 || i.width > 512 || i.height < 1 || i.height > 512) {
            return fill("render image {0} dimensions must be within 1..512", i.id);
        }
        // The product is taken in 64 bits. The largest legal image, 512 x 512 x 4, gives 1048576
        // bytes, which the message cites.
        if (int64_t{i.width} * i.height * 4 != i.sizeBytes) {
            return fill("render image {0} byte size must equal width*height*4 within 1048576 bytes", i.id);
        }
        // Reaching this line means sizeBytes equals width*height*4, so it is at least 4. A 2 x 3
        // image needs 24 bytes and a 48-character payload.
        if (i.payload.size() != static_cast<uint64_t>(i.sizeBytes) * 2) {
            return fill("render image {0} BGRA8 hex payload length must equal sizeBytes*2", i.id);
        }
        if (!all_hex(i.payload)) {
            return fill("render image {0} BGRA8 payload contains a non-hexadecimal byte", i.id);
        }
        return "";
    }
    // Placeholder states allow zero sides but not negative ones, and require no pixels, no size
    // and no payload.
    if (i.resident || i.sizeBytes != 0 || !i.payload.empty() || i.width < 0 || i.height < 0) {
        return fill("render image {0} placeholder state requires nonresident empty payload metadata", i.id);
    }
    return "";
}

// Positions lie within ±1000000 and sizes within 0..1000000, both ends inclusive. coordinate()
// aims at these edges.
bool rect_bounded(const retained_rect& r) {
    return r.x >= -1000000 && r.x <= 1000000 && r.y >= -1000000 && r.y <= 1000000 && r.width >= 0 &&
           r.width <= 1000000 && r.height >= 0 && r.height <= 1000000;
}

// The owner must be 1..128 bytes, so 128 'p' characters pass and 129 fail.
std::string literal_validate(const fragment_descriptor& f) {
    const std::string& o = f.ownerId;
    if (o.empty() || o.size() > 128 || f.source.empty() || f.generation <= 0) {
        return "retained owner fragment requires bounded identity, positive generation, and source";
    }
    if (!rect_bounded(f.layout)) {
        // The inner fill builds the label, and the outer wraps it in the same text
        // check_retained_geometry produces for that label.
        return fill("{0} exceeds bounded retained geometry", fill("fragment {0} layout bounds", o));
    }
    if (!rect_bounded(f.ink)) {
        return fill("{0} exceeds bounded retained geometry", fill("fragment {0} ink bounds", o));
    }
    if (f.layout.width < 1 || f.layout.height < 1 || f.ink.width < 1 || f.ink.height < 1) {
        return fill("fragment {0} requires positive layout and ink bounds", o);
    }
    // Both rectangles passed rect_bounded, so each sum stays within ±2000000 and cannot overflow
    // int32. Edges may coincide: ink equal to layout is contained.
    if (!(f.layout.x >= f.ink.x && f.layout.y >= f.ink.y && f.ink.x + f.ink.width >= f.layout.x + f.layout.width &&
          f.ink.y + f.ink.height >= f.layout.y + f.layout.height)) {
        return fill("fragment {0} ink bounds must contain its layout bounds", o);
    }
    const dependency_signature& d = f.dependencies;
    if (d.key1.empty() || d.key2.empty() || d.key3.empty() || d.key4.empty() || d.key5.empty() || d.source.empty()) {
        return fill("fragment {0}: {1}", o,
                    "retained fragment dependency signature requires five nonempty keys and a source");
    }
    // The 4097-command fragments from read_fragment fail here, and 4096 passes.
    if (f.commands.empty() || f.commands.size() > 4096) {
        return fill("fragment {0} requires 1..4096 commands", o);
    }
    int transform = 0;
    int clip = 0;
    for (const command_descriptor& c : f.commands) {
        // A command belongs to the fragment if its owner equals the fragment owner or starts with
        // the owner plus a dot. For owner "panel", "panel.x.y" passes but "panelx" and "" do not.
        // compare clamps the count to the command owner's length, so shorter owners simply compare
        // unequal.
        if (c.owner != o && c.owner.compare(0, o.size() + 1, o + ".") != 0) {
            return fill("fragment {0} contains foreign command owner {1}", o, c.owner);
        }
        // Each command moves a depth by at most one, so the first time a depth goes negative it is
        // exactly -1. For example, push, pop, pop gives 1, 0, -1.
        transform += c.kind == "transformPush" ? 1 : c.kind == "transformPop" ? -1 : 0;
        clip += c.kind == "clipPush" ? 1 : c.kind == "clipPop" ? -1 : 0;
        if (transform == -1 || clip == -1) {
            return fill("fragment {0} contains an underflowing local stack", o);
        }
    }
    if (transform != 0 || clip != 0) {
        return fill("fragment {0} must balance transform and clip state locally", o);
    }
    return "";
}

// One byte chooses the kind to validate. Each branch checks that the result matches the literal
// rules, that a second call gives the same message, and (for images) that the input is unchanged.
// Fragments use commands with only owner and kind, the only command fields the rules read.
void check_validators(fuzz_input& in) {
    if (in.byte() & 1) {
        const image_descriptor image = read_image(in);
        const image_descriptor before = image;
        const std::string message = validate_render_image(image);
        RECORDS_CHECK(message == literal_validate(image));
        RECORDS_CHECK(validate_render_image(image) == message);
        RECORDS_CHECK(image_descriptor::equals(image, before));
    } else {
        const fragment_descriptor fragment = read_fragment(in, false);
        const std::string message = validate_owner_fragment(fragment);
        RECORDS_CHECK(message == literal_validate(fragment));
        RECORDS_CHECK(validate_owner_fragment(fragment) == message);
        const retained_rect rect = read_rect(in);
        const std::string label = in.key();
        // The geometry check runs on its own with an arbitrary label, and returns "" exactly when
        // the rect is bounded.
        RECORDS_CHECK(check_retained_geometry(rect, label) ==
                      (rect_bounded(rect) ? "" : fill("{0} exceeds bounded retained geometry", label)));
    }
}

// ---- Literal "{N}" formatting -------------------------------------------------------------------

// std::nullopt when a placeholder's digits exceed the unsigned 64-bit range.
std::optional<std::string> literal_format(std::string_view t, const std::vector<std::string>& args) {
    std::string out;
    size_t pos = 0;
    while (pos < t.size()) {
        if (t[pos] == '{') {
            const size_t j = t.find('}', pos + 1);
            if (j != std::string_view::npos && j > pos + 1) {
                const std::string_view body = t.substr(pos + 1, j - pos - 1);
                bool digits = true;
                unsigned __int128 n = 0;
                bool over = false;
                for (const char c : body) {
                    if (c < '0' || c > '9') {
                        digits = false;
                        break;
                    }
                    // The value is clamped once it exceeds the 64-bit range, so n * 10 + 9 never
                    // overflows the 128-bit accumulator. Leading zeros do not count: thirty digits
                    // ending in 1 still give index 1.
                    n = n * 10 + static_cast<unsigned>(c - '0');
                    if (n > UINT64_MAX) {
                        over = true;
                        n = UINT64_MAX;
                    }
                }
                if (digits) {
                    if (over) {
                        // A single overflowing index rejects the whole template, even if it
                        // appears after valid placeholders.
                        return std::nullopt;
                    }
                    if (n < args.size()) {
                        out += args[static_cast<size_t>(n)];
                    } else {
                        out += t.substr(pos, j - pos + 1);
                    }
                    pos = j + 1;
                    continue;
                }
            }
        }
        out += t[pos];
        ++pos;
    }
    return out;
}

std::string template_text(fuzz_input& in) {
    std::string t;
    // Builds up to 11 pieces. These mix stray braces, indexes 0..5 (some past the argument count),
    // zero-padded indexes such as "{002}", huge indexes that are sometimes left unclosed, empty
    // and non-digit bodies, and raw keys.
    for (size_t pieces = in.byte() % 12; pieces > 0; --pieces) {
        const uint8_t b = in.byte();
        switch (b % 10) {
        case 0:
            t += "{";
            break;
        case 1:
            t += "}";
            break;
        case 2:
            t += "{" + std::to_string(b / 10 % 6) + "}";
            break;
        case 3:
            t += "{" + std::string(1 + in.byte() % 3, '0') + std::to_string(b / 10 % 4) + "}";
            break;
        case 4: {
            // Indexes near and past the 64-bit limit.
            static constexpr std::array<std::string_view, 6> huge = {
                "18446744073709551615", "18446744073709551616", "99999999999999999999",
                "000000000000000000000000000001", "4294967296", "18446744073709551614"};
            t += "{" + std::string(huge[b / 10 % huge.size()]) + (in.byte() & 1 ? "}" : "");
            break;
        }
        case 5:
            t += "{}";
            break;
        case 6:
            t += "{ 1}";
            break;
        case 7:
            t += "{-1}";
            break;
        default:
            t += in.key();
            break;
        }
    }
    return t;
}

void check_format(fuzz_input& in) {
    const std::string t = template_text(in);
    std::vector<std::string> args;
    // Up to four arguments. One in four is the text "{0}", so replaced text that looks like a
    // placeholder must be copied, not expanded again.
    for (size_t n = in.byte() % 5; n > 0; --n) {
        args.push_back(in.byte() % 4 == 0 ? "{0}" : in.key());
    }
    const std::optional<std::string> expected = literal_format(t, args);
    std::optional<std::string> got;
    bool threw = false;
    try {
        // format_placeholders must throw std::out_of_range with what() equal to "stoull" exactly
        // when the literal scan returns nullopt, and must otherwise return the same text.
        got = format_placeholders(t, args);
    } catch (const std::out_of_range& error) {
        threw = true;
        RECORDS_CHECK(std::string_view(error.what()) == "stoull");
    }
    RECORDS_CHECK(threw == !expected.has_value());
    RECORDS_CHECK(threw || *got == *expected);

    const std::string a = in.key();
    const std::string b = in.key();
    const int32_t n = number(in);
    RECORDS_CHECK(format_length_prefixed(a) == prefixed(a));
    // The identity key joins two length-prefixed texts and a number with colons. For example, a =
    // "ab", b = "", n = -3 gives "2:ab:0::-3".
    const std::string key = prefixed(a) + ":" + prefixed(b) + ":" + std::to_string(n);
    RECORDS_CHECK(format_identity_key(a, b, n) == key);
    std::string out = t;
    append_identity_key(out, a, b, n);
    RECORDS_CHECK(out == t + key);
    // The reference for starts_with compares a's prefix of b's length, so an empty b always
    // matches.
    RECORDS_CHECK(starts_with(a, b) == (a.size() >= b.size() && a.substr(0, b.size()) == b));
    RECORDS_CHECK(is_hex_text(t) == all_hex(t));
    RECORDS_CHECK(is_hex_text(a + b) == all_hex(a + b));
}

} // namespace
} // namespace vuro::records_fuzz

// Runs up to 16 checks per input, each chosen by one byte modulo 12, and stops early once the
// input is used up. Cases 9 and 10 both validate, so validators get two twelfths of the steps.
// Every remaining value goes to formatting.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vuro;
    using namespace vuro::records_fuzz;
    fuzz_input in(data, size);
    for (int step = 0; step < 16 && in.more(); ++step) {
        switch (in.byte() % 12) {
        case 0:
            check_identities<paint_descriptor>(in, read_paint);
            break;
        case 1:
            check_identities<image_descriptor>(in, read_image);
            break;
        case 2:
            check_identities<glyph_alpha_descriptor>(in, read_glyph);
            break;
        case 3:
            check_identities<clip_descriptor>(in, read_clip);
            break;
        case 4:
            check_identities<transform_descriptor>(in, read_transform);
            break;
        case 5:
            check_identities<command_descriptor>(in, [](fuzz_input& i) { return read_command(i, true); });
            break;
        case 6:
            check_identities<fragment_descriptor>(in, [](fuzz_input& i) { return read_fragment(i, false); });
            break;
        case 7:
            // All fourteen image fields that literal() writes can be the one changed.
            check_one_field_changes<image_descriptor>(
                in, read_image, &image_descriptor::id, &image_descriptor::kind, &image_descriptor::generation,
                &image_descriptor::width, &image_descriptor::height, &image_descriptor::sizeBytes,
                &image_descriptor::format, &image_descriptor::colorSpace, &image_descriptor::alphaMode,
                &image_descriptor::state, &image_descriptor::resident, &image_descriptor::contentIdentity,
                &image_descriptor::payload, &image_descriptor::source);
            break;
        case 8:
            // Only top-level command fields are listed, so opaqueBlock's texts and opaqueValues
            // are never the changed field here.
            check_one_field_changes<command_descriptor>(
                in, [](fuzz_input& i) { return read_command(i, true); }, &command_descriptor::sequence,
                &command_descriptor::owner, &command_descriptor::kind, &command_descriptor::opaqueText1,
                &command_descriptor::opaqueText2, &command_descriptor::resourceId,
                &command_descriptor::imageGeneration, &command_descriptor::paintId, &command_descriptor::clipId,
                &command_descriptor::transformId, &command_descriptor::opaqueInt1, &command_descriptor::opaqueInt2,
                &command_descriptor::opaqueInt3, &command_descriptor::opaqueInt4, &command_descriptor::opaqueText3,
                &command_descriptor::opaqueText4, &command_descriptor::skipGlyphResolution);
            break;
        case 9:
        case 10:
            check_validators(in);
            break;
        default:
            check_format(in);
            break;
        }
    }
    // Failures are reported through RECORDS_CHECK, not through the return value, which is always
    // 0.
    return 0;
}
