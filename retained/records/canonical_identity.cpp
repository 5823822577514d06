#include "retained/records/canonical_identity.h"

#include "foundation/decimal_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace vuro {

namespace {

// Room planned per field: "|" and an int32 of up to 11 characters, or a text's "|<length>:" for any
// length below 10^10. Texts of 10^10 bytes or more plan for their own wider length prefix.
constexpr size_t planned_field_bytes = 12;

size_t decimal_digits(size_t value) {
    size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The identities are written straight into the text's own buffer, which is sized once for the widest
// rendering the field count and the text bytes allow and cut to the written length at the end, so that
// a command's forty-odd short fields cost no string append and no room check each. The output is the
// one the identity templates give when filled with format_placeholders, without parsing a template per
// call.
//
// Each field writer takes the write position and returns the position after the field. The position
// is a local value rather than a member, so that it stays in a register: a write through a char
// pointer may alias any member, which would make the compiler reload and store it at every byte.
// The writers are forced inline, since a call per field costs more than writing it.
#define VURO_FIELD_WRITER [[gnu::always_inline]] inline

VURO_FIELD_WRITER char* put_bytes(char* out, std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return out + bytes.size();
}

// Most texts of a record are empty or a few bytes long: those are copied with at most two overlapping
// fixed-size moves, which reach no byte outside the text, instead of a memcpy call.
VURO_FIELD_WRITER char* put_short(char* out, std::string_view bytes) {
    const size_t n = bytes.size();
    const char* from = bytes.data();
    if (n > 16) {
        std::memcpy(out, from, n);
    } else if (n >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        out[0] = from[0];
        out[n / 2] = from[n / 2];
        out[n - 1] = from[n - 1];
    }
    return out + n;
}

// "|<byte length>:<bytes>"; its bytes count in the text bytes the identity was planned with.
VURO_FIELD_WRITER char* put_text(char* out, std::string_view value) {
    *out = '|';
    out = write_decimal(out + 1, value.size());
    *out = ':';
    return put_short(out + 1, value);
}

// "|<signed decimal>" of an int32, which fits the room planned for a field.
VURO_FIELD_WRITER char* put_number(char* out, int32_t value) {
    *out = '|';
    return write_decimal(out + 1, value);
}

char* put_flag(char* out, bool value) {
    return put_bytes(out, value ? "|true" : "|false");
}

#undef VURO_FIELD_WRITER

// Makes room in text for an identity written from position start on (what text holds before start
// stays) and writes its version word; fields bounds the number of fields, literals included, and
// text_bytes the bytes of their texts. Grown geometrically, so that many identities written one after
// another into one buffer do not reallocate it for each one.
[[gnu::noinline]] char* begin_identity(std::string& text, size_t start, std::string_view version,
                                       size_t fields, size_t text_bytes) {
    // Every text is at most text_bytes long, so its length prefix is no wider than that of text_bytes.
    const size_t field_bytes = std::max(planned_field_bytes, decimal_digits(text_bytes) + 2);
    const size_t wanted = start + version.size() + fields * field_bytes + text_bytes;
    if (wanted > text.capacity()) {
        text.reserve(std::max(wanted, 2 * text.capacity()));
    }
    if (wanted > text.size()) {
        text.resize(wanted);
    }
    return put_bytes(text.data() + start, version);
}

// Where the identity ends in the text, which may hold room beyond that position.
size_t end_identity(const std::string& text, const char* out) {
    return static_cast<size_t>(out - text.data());
}

size_t command_text_bytes(const command_descriptor& c) {
    return c.owner.size() + c.kind.size() + c.opaqueText1.size() + c.opaqueText2.size() +
           c.resourceId.size() + c.paintId.size() + c.clipId.size() + c.transformId.size() +
           c.opaqueText3.size() + c.opaqueText4.size() + c.opaqueBlock.text1.size() +
           c.opaqueBlock.text2.size() + c.opaqueBlock.text3.size() + c.opaqueBlock.text4.size();
}

size_t write_identity(std::string& text, size_t start, const paint_descriptor& p) {
    char* out = begin_identity(text, start, "paint-v1", 8, p.id.size());
    out = put_text(out, p.id);
    for (const int32_t value : {p.red, p.green, p.blue, p.alpha, p.radius, p.borderWidth, p.opacity}) {
        out = put_number(out, value);
    }
    return end_identity(text, out);
}

size_t write_identity(std::string& text, size_t start, const image_descriptor& i) {
    const size_t text_bytes = i.id.size() + i.kind.size() + i.format.size() + i.colorSpace.size() +
                              i.alphaMode.size() + i.state.size() + i.contentIdentity.size() +
                              i.payload.size() + i.source.size();
    char* out = begin_identity(text, start, "image-v1", 14, text_bytes);
    out = put_text(out, i.id);
    out = put_text(out, i.kind);
    for (const int32_t value : {i.generation, i.width, i.height, i.sizeBytes}) {
        out = put_number(out, value);
    }
    for (const std::string* value : {&i.format, &i.colorSpace, &i.alphaMode, &i.state}) {
        out = put_text(out, *value);
    }
    out = put_flag(out, i.resident);
    for (const std::string* value : {&i.contentIdentity, &i.payload, &i.source}) {
        out = put_text(out, *value);
    }
    return end_identity(text, out);
}

size_t write_identity(std::string& text, size_t start, const glyph_alpha_descriptor& g) {
    char* out = begin_identity(text, start, "glyph-v1", 8,
                               g.id.size() + g.format.size() + g.payload.size() + g.source.size());
    out = put_text(out, g.id);
    for (const int32_t value : {g.width, g.height, g.stride, g.sizeBytes}) {
        out = put_number(out, value);
    }
    for (const std::string* value : {&g.format, &g.payload, &g.source}) {
        out = put_text(out, *value);
    }
    return end_identity(text, out);
}

size_t write_identity(std::string& text, size_t start, const clip_descriptor& c) {
    char* out = begin_identity(text, start, "clip-v1", 6, c.id.size());
    out = put_text(out, c.id);
    for (const int32_t value : {c.x, c.y, c.width, c.height, c.radius}) {
        out = put_number(out, value);
    }
    return end_identity(text, out);
}

size_t write_identity(std::string& text, size_t start, const transform_descriptor& t) {
    char* out = begin_identity(text, start, "transform-v1", 6, t.id.size());
    out = put_text(out, t.id);
    for (const int32_t value :
         {t.translateX, t.translateY, t.scaleXPercent, t.scaleYPercent, t.rotationMillidegrees}) {
        out = put_number(out, value);
    }
    return end_identity(text, out);
}

// The head's twenty fields, then the eighteen opaque values, the flag and the constant tail.
size_t write_identity(std::string& text, size_t start, const command_descriptor& c) {
    char* out = begin_identity(text, start, "command-v1", 20 + 18 + 2, command_text_bytes(c));
    out = put_number(out, c.sequence);
    out = put_text(out, c.owner);
    out = put_text(out, c.kind);
    out = put_text(out, c.opaqueText1);
    out = put_text(out, c.opaqueText2);
    out = put_text(out, c.resourceId);
    out = put_number(out, c.imageGeneration);
    out = put_text(out, c.paintId);
    out = put_text(out, c.clipId);
    out = put_text(out, c.transformId);
    out = put_number(out, c.opaqueInt1);
    out = put_number(out, c.opaqueInt2);
    out = put_number(out, c.opaqueInt3);
    out = put_number(out, c.opaqueInt4);
    out = put_text(out, c.opaqueText3);
    out = put_text(out, c.opaqueText4);
    out = put_text(out, c.opaqueBlock.text1);
    out = put_text(out, c.opaqueBlock.text2);
    out = put_text(out, c.opaqueBlock.text3);
    out = put_text(out, c.opaqueBlock.text4);
    for (const int32_t value : c.opaqueValues) {
        out = put_number(out, value);
    }
    out = put_flag(out, c.skipGlyphResolution);
    out = put_bytes(out, "|end|1|1|1");
    return end_identity(text, out);
}

// The number of commands is the one field wider than an int32; it is planned as two fields.
size_t write_identity(std::string& text, size_t start, const fragment_descriptor& f) {
    const dependency_signature& d = f.dependencies;
    const size_t text_bytes = f.ownerId.size() + d.key1.size() + d.key2.size() + d.key3.size() +
                              d.key4.size() + d.key5.size() + d.source.size() + f.source.size();
    char* out = begin_identity(text, start, "fragment-v1", 19 + 1, text_bytes);
    out = put_text(out, f.ownerId);
    for (const int32_t value : {f.generation, f.opaqueValue, f.layout.x, f.layout.y, f.layout.width,
                                f.layout.height, f.ink.x, f.ink.y, f.ink.width, f.ink.height}) {
        out = put_number(out, value);
    }
    for (const std::string* value : {&d.key1, &d.key2, &d.key3, &d.key4, &d.key5, &d.source, &f.source}) {
        out = put_text(out, *value);
    }
    *out = '|';
    out = write_decimal(out + 1, static_cast<uint64_t>(f.commands.size()));
    return end_identity(text, out);
}

// Written in a buffer kept for the thread and copied out at its exact size, so that a stored identity
// keeps no room planned for wider fields.
template <typename Record> std::string identity_of(const Record& record) {
    // Large payloads pass through it too; it does not keep room for them afterwards.
    constexpr size_t kept_buffer_bytes = 65536;
    thread_local std::string buffer;
    std::string identity(identity_in(buffer, record));
    if (buffer.capacity() > kept_buffer_bytes) {
        std::string().swap(buffer);
    }
    return identity;
}

// Whether text is one of the record's own strings (those of its nested records included), which the
// writing would change before reading it. A fragment's commands lie elsewhere, but its identity reads
// only their number, which writing into one of their strings does not change.
template <typename Record> bool is_part_of(const std::string& text, const Record& record) {
    const std::less<const void*> before;
    const void* const at = &text;
    return !before(at, &record) && before(at, &record + 1);
}

template <typename Record> void append_to(std::string& out, const Record& record) {
    if (is_part_of(out, record)) {
        out.append(identity_of(record));
        return;
    }
    out.resize(write_identity(out, out.size(), record));
}

// Writing may reallocate the buffer, so its data is taken only after the identity is written.
template <typename Record> std::string_view view_in(std::string& buffer, const Record& record) {
    if (is_part_of(buffer, record)) {
        const std::string identity = identity_of(record);
        if (buffer.size() < identity.size()) {
            buffer.resize(identity.size());
        }
        buffer.replace(0, identity.size(), identity);
        return std::string_view(buffer.data(), identity.size());
    }
    const size_t length = write_identity(buffer, 0, record);
    return std::string_view(buffer.data(), length);
}

} // namespace

std::string build_paint_identity(const paint_descriptor& paint) {
    return identity_of(paint);
}

std::string build_image_identity(const image_descriptor& image) {
    return identity_of(image);
}

std::string build_glyph_identity(const glyph_alpha_descriptor& glyph) {
    return identity_of(glyph);
}

std::string build_clip_identity(const clip_descriptor& clip) {
    return identity_of(clip);
}

std::string build_transform_identity(const transform_descriptor& transform) {
    return identity_of(transform);
}

std::string build_command_identity(const command_descriptor& command) {
    return identity_of(command);
}

std::string build_fragment_identity(const fragment_descriptor& fragment) {
    return identity_of(fragment);
}

void append_identity(std::string& out, const paint_descriptor& paint) {
    append_to(out, paint);
}

std::string_view identity_in(std::string& buffer, const paint_descriptor& paint) {
    return view_in(buffer, paint);
}

void append_identity(std::string& out, const image_descriptor& image) {
    append_to(out, image);
}

std::string_view identity_in(std::string& buffer, const image_descriptor& image) {
    return view_in(buffer, image);
}

void append_identity(std::string& out, const glyph_alpha_descriptor& glyph) {
    append_to(out, glyph);
}

std::string_view identity_in(std::string& buffer, const glyph_alpha_descriptor& glyph) {
    return view_in(buffer, glyph);
}

void append_identity(std::string& out, const clip_descriptor& clip) {
    append_to(out, clip);
}

std::string_view identity_in(std::string& buffer, const clip_descriptor& clip) {
    return view_in(buffer, clip);
}

void append_identity(std::string& out, const transform_descriptor& transform) {
    append_to(out, transform);
}

std::string_view identity_in(std::string& buffer, const transform_descriptor& transform) {
    return view_in(buffer, transform);
}

void append_identity(std::string& out, const command_descriptor& command) {
    append_to(out, command);
}

std::string_view identity_in(std::string& buffer, const command_descriptor& command) {
    return view_in(buffer, command);
}

void append_identity(std::string& out, const fragment_descriptor& fragment) {
    append_to(out, fragment);
}

std::string_view identity_in(std::string& buffer, const fragment_descriptor& fragment) {
    return view_in(buffer, fragment);
}

} // namespace vuro
