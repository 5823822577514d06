// Sequences of owner admissions, prepared admissions, candidate batches, appends, key registrations,
// closes and lookups decoded from the input and run on three stores built alike:
//   own      the store's own class, which takes its fast paths;
//   derived  a recording_store, a derived store whose overrides write down each call and run the
//            store's own operation, so that every operation takes the paths written for derived stores;
//   literal  another recording_store, whose candidate batches go through the literal reading kept for
//            the tests and whose prepared admissions are handles of a derived class.
// After every operation the three must answer alike (results, handles, counters, probe totals and the
// dump of every table), and the two derived stores must have seen the same calls in the same order. An
// operation that is refused, validates, prepares or looks up must leave the tables as they were, and an
// admitted bind or update must leave its owner's "binding" key naming a row with the fragment's
// generation and command range. Ids come from small pools, so that owners, sequences and resources
// collide, and from hostile values: empty, long, with NUL, invalid UTF-8 and the ':' and '|' that
// identity keys and canonical identities are built with; numbers include the ends of the int32 range.

#include "foundation/format.h"
#include "retained/admission/prepared_admission.h"
#include "retained/admission/prepared_candidate_batch.h"
#include "retained/records/canonical_identity.h"
#include "retained/store/retained_resource_store.h"
#include "tests/retained/admission/batch_dumps.h"
#include "tests/retained/admission/literal_batch.h"
#include "tests/retained/admission/recording_store.h"
#include "tests/retained/store/store_test_support.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vuro {
namespace {

// A handle of a class that replaces nothing.
class derived_admission : public prepared_admission {
  public:
    using prepared_admission::prepared_admission;
};

// Prints both renderings in full under the check's label and aborts, so the fuzzer keeps the input
// as a crash and the log shows the first text beside the one that differed.
[[noreturn]] void disagree(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "retained_store_fuzz: %s disagree\n--- first\n%s\n--- second\n%s\n", what, a.c_str(),
                 b.c_str());
    std::abort();
}

// Compares byte for byte, so any difference aborts the run, including an embedded NUL or a
// trailing space.
void same(const char* what, const std::string& a, const std::string& b) {
    if (a != b) {
        disagree(what, a, b);
    }
}

// Checks the second and the third text against the first under one label, so a failure shows the
// first text beside whichever of the other two differs.
void same3(const char* what, const std::string& a, const std::string& b, const std::string& c) {
    same(what, a, b);
    same(what, a, c);
}

// Decodes the input as a stream of choices, reading bytes in order. Past the end every read gives
// zero, so every input, even an empty one, decodes to some run of operations.
struct reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // The generation the next fresh fragment takes, so that updates mostly come newer than the binding.
    int32_t next_generation = 1;

    // The session's step loop stops when this is true. Reads after that point still give zeros.
    bool done() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // n must be positive. The result is the byte modulo n: with n = 6 a byte of 13 gives 1, and a
    // zero read past the end gives 0.
    int32_t pick(int32_t n) { return static_cast<int32_t>(byte() % static_cast<uint32_t>(n)); }
    // Rare choices take the last value, so that the zeros read past the end take the common ones.
    bool one_in(int32_t n) { return pick(n) == n - 1; }

    // Mostly small, now and then an end of the int32 range or another edge.
    int32_t number() {
        // Twelve values, chosen by bytes 200 through 255 modulo 12. For example 200 gives index 8,
        // which is 1000000, and 255 gives index 3, which is 0.
        static constexpr int32_t edges[] = {INT32_MIN, INT32_MAX, -1,      0,   INT32_MAX - 1, INT32_MIN + 1,
                                            65536,     -1000001,  1000000, 128, 4096,          -2};
        const uint8_t b = byte();
        // Bytes below 200 give 0 through 7. A zero past the end gives 0.
        if (b < 200) {
            return static_cast<int32_t>(b % 8);
        }
        return edges[b % std::size(edges)];
    }

    // The pool must not be empty. Ids listed twice in a pool are picked twice as often.
    std::string from(const std::vector<std::string>& pool) {
        return pool[static_cast<size_t>(pick(static_cast<int32_t>(pool.size())))];
    }
};

// 302 characters: long, and ending in the two separators.
const std::string long_text = std::string(300, 'x') + ":|";
// The length is passed explicitly so that the embedded NUL and the bytes after it are kept.
// Building the string from the literal alone would stop at the NUL.
const std::string nul_text("n\0ul", 4);

// The hostile values every pool ends with.
std::vector<std::string> with_hostile(std::vector<std::string> pool) {
    // The seven hostile values are appended after the ordinary ids, so those ids keep their
    // positions at the front of each pool.
    for (const std::string& s : {std::string(""), std::string(":"), std::string("|"), std::string("1:a|b"),
                                 nul_text, std::string("\xff\xfe"), long_text}) {
        pool.push_back(s);
    }
    return pool;
}

// The first three entries are the owners that owner_index favours and that bind_first_owners
// binds. The rest differ only by case, by a separator, by length, by a NUL or by an invalid UTF-8
// byte.
const std::vector<std::string> owner_pool = {
    "o0", "o1", "o2", "O1", "o:1", "o|1", "", std::string(129, 'o'), nul_text, "\xc3"};
// Bytes beyond the key alphabet all hash alike, so "p\x01" and "p\x02" share a chain and a fingerprint.
const std::vector<std::string> paint_pool =
    with_hostile({"p0", "p1", "p0", "p1", "p2", "p\x01", "p\x02", "q3"});
// "a" and "b" are listed twice so that repeats of the same image id are common.
const std::vector<std::string> image_pool = with_hostile({"a", "b", "a", "b", "a\x01", "a\x02", "q1"});
// Beside two glyph ids listed twice, there is a bare "sha256:0" and one with 64 'g' characters,
// which have a digest's length but are not hex digits.
const std::vector<std::string> glyph_pool =
    with_hostile({glyph_id('0'), glyph_id('1'), glyph_id('0'), glyph_id('1'), "sha256:0",
                  "sha256:" + std::string(64, 'g')});
// "c0" is listed twice so that clips with the same id repeat often.
const std::vector<std::string> clip_pool = with_hostile({"c0", "c1", "c0"});
// "t0" is listed twice, and "identity" sits beside the plain ids.
const std::vector<std::string> transform_pool = with_hostile({"t0", "t1", "identity", "t0"});
// The kinds named in the code itself are mixed with an empty kind, "text", and "rect|", which
// carries a separator.
const std::vector<std::string> kind_pool = {"rect",         "image",    "glyphAlpha", "transformPush",
                                            "transformPop", "clipPush", "clipPop",    "",
                                            "text",         "rect|"};
// Short values for text fields, followed by the hostile ones.
const std::vector<std::string> text_pool = with_hostile({"a", "b"});

// one_in(6) holds only for a byte of 5 modulo 6. Zeros read past the end therefore pick owner 0.
int32_t owner_index(reader& r) {
    // The first three owners most of the time, so that they bind and update.
    return r.one_in(6) ? r.pick(static_cast<int32_t>(owner_pool.size())) : r.pick(3);
}

// Mostly a fresh generation above every earlier one, sometimes a small one or an edge.
int32_t generation(reader& r) {
    // Taken when the byte modulo 6 is 5. Edge values such as INT32_MIN can then land below the
    // owner's bound generation.
    if (r.one_in(6)) {
        return r.number();
    }
    // With zero bytes both choices fail, so the first call returns 2 (next_generation goes from 1
    // to 2), the next returns 3, and so on.
    return r.one_in(3) ? 1 + r.pick(4) : ++r.next_generation;
}

// Thirteen of the 24 choices (0 and 12 to 23) leave the plain command unchanged. Each other choice
// changes one field.
command_descriptor make_command_of(reader& r, const std::string& owner, int32_t sequence) {
    command_descriptor c = plain_command(sequence, owner);
    switch (r.pick(24)) {
    case 11:
    case 1:
        c.paintId = r.from(paint_pool);
        break;
    case 2:
    case 3:
        c.kind = "image";
        c.resourceId = r.from(image_pool);
        c.imageGeneration = generation(r);
        break;
    case 4:
        c.kind = "glyphAlpha";
        c.resourceId = r.from(glyph_pool);
        c.skipGlyphResolution = r.one_in(4);
        break;
    case 5:
        c.clipId = r.from(clip_pool);
        break;
    case 6:
        c.transformId = r.from(transform_pool);
        break;
    case 7:
        // The index runs from 0 to 17, so opaqueValues must hold at least 18 entries.
        c.opaqueValues[static_cast<size_t>(r.pick(18))] = r.number();
        break;
    case 8:
        c.opaqueText1 = r.from(text_pool);
        break;
    case 9:
        c.kind = r.from(kind_pool);
        break;
    case 10:
        // This gives a command whose owner may differ from the fragment's owner.
        c.owner = r.from(owner_pool);
        break;
    default:
        break;
    }
    return c;
}

// A fragment of the owner with the given index in the pool, or of one picked from the input.
fragment_descriptor make_fragment_of(reader& r, int32_t owner_hint = -1) {
    // A hint is kept seven times in eight. Batches pass hints 0 to 3, and hint 3 is "O1", which
    // differs from "o1" only by case.
    const int32_t k = owner_hint >= 0 && !r.one_in(8) ? owner_hint : owner_index(r);
    const std::string& owner = owner_pool[static_cast<size_t>(k)];
    // Usually three commands. One time in four the count is 0 to 4, which includes an empty
    // fragment.
    const int32_t count = r.one_in(4) ? r.pick(5) : 3;
    // A base of 10 times k keeps the owners' sequences apart: owner 1 gets 10, 11, 12. The sum is
    // taken in 64 bits and wrapped through uint32, so a base of INT32_MAX with i = 1 gives
    // INT32_MIN.
    const int64_t base = r.one_in(10) ? r.number() : 10 * k;
    std::vector<int32_t> sequences;
    for (int32_t i = 0; i < count; ++i) {
        sequences.push_back(static_cast<int32_t>(static_cast<uint32_t>(base + i)));
    }
    // Swapping the first and last sequence makes the ends run backwards.
    if (count > 1 && r.one_in(10)) {
        std::swap(sequences.front(), sequences.back());
    }
    // Copying the first sequence into the last one repeats a sequence within the fragment.
    if (count > 1 && r.one_in(12)) {
        sequences.back() = sequences.front();
    }
    // The sequence list is left empty here, and the commands are added below. The generation is
    // read before any command bytes.
    fragment_descriptor f = make_fragment(owner, generation(r), {});
    for (const int32_t sequence : sequences) {
        f.commands.push_back(make_command_of(r, owner, sequence));
    }
    // One time in ten, one field outside the commands is changed.
    if (r.one_in(10)) {
        switch (r.pick(7)) {
        case 0:
            f.layout.width = r.number();
            break;
        case 1:
            f.ink.x = r.number();
            break;
        case 2:
            f.dependencies.key3 = r.from(text_pool);
            break;
        case 3:
            f.source = r.from(text_pool);
            break;
        case 4:
            f.opaqueValue = r.number();
            break;
        case 5:
            f.layout.x = r.number();
            break;
        default:
            // This gives a fragment whose ownerId no longer matches the owner its commands were
            // built with.
            f.ownerId = r.from(owner_pool);
            break;
        }
    }
    return f;
}

paint_descriptor make_paint_of(reader& r) {
    // Starts from the plain paint for an id picked from the pool.
    paint_descriptor p = make_paint(r.from(paint_pool));
    if (r.one_in(3)) {
        // Paints with the same id then differ only in opacity, 50 or 100.
        p.opacity = r.one_in(2) ? 50 : 100;
    }
    if (r.one_in(8)) {
        // pick(7) matches the seven pointers in the array. One colour or shape field is set to a
        // number, which may be an edge of the int32 range.
        int32_t* fields[] = {&p.red, &p.green, &p.blue, &p.alpha, &p.radius, &p.borderWidth, &p.opacity};
        *fields[r.pick(7)] = r.number();
    }
    return p;
}

// The generation comes from generation(), so an image can be newer than, equal to or older than
// earlier ones with the same id.
image_descriptor make_image_of(reader& r) {
    image_descriptor i = make_image(r.from(image_pool), generation(r));
    if (r.one_in(6)) {
        switch (r.pick(8)) {
        case 0:
            i.width = r.number();
            break;
        case 1:
            i.height = r.number();
            break;
        case 2:
            i.sizeBytes = r.number();
            break;
        case 3:
            i.payload = r.from(text_pool);
            break;
        case 4:
            // "pending" is tried beside arbitrary text states.
            i.state = r.one_in(2) ? "pending" : r.from(text_pool);
            break;
        case 5:
            // Marks the image as not resident.
            i.resident = false;
            break;
        case 6:
            i.contentIdentity = r.from(text_pool);
            break;
        default:
            i.format = r.from(text_pool);
            break;
        }
    }
    return i;
}

glyph_alpha_descriptor make_glyph_of(reader& r) {
    // Starts from the plain glyph for an id from the glyph pool.
    glyph_alpha_descriptor g = make_glyph(r.from(glyph_pool));
    if (r.one_in(6)) {
        // One size field is set to an edge value, so its sizes can disagree with one another.
        int32_t* fields[] = {&g.width, &g.height, &g.stride, &g.sizeBytes};
        *fields[r.pick(4)] = r.number();
    }
    if (r.one_in(10)) {
        g.payload = r.from(text_pool);
    }
    return g;
}

clip_descriptor make_clip_of(reader& r) {
    // Starts from the plain clip for an id from the clip pool.
    clip_descriptor c = make_clip(r.from(clip_pool));
    if (r.one_in(4)) {
        int32_t* fields[] = {&c.x, &c.y, &c.width, &c.height, &c.radius};
        *fields[r.pick(5)] = r.number();
    }
    return c;
}

transform_descriptor make_transform_of(reader& r) {
    // Starts from the plain transform for an id from the transform pool.
    transform_descriptor t = make_transform(r.from(transform_pool));
    if (r.one_in(4)) {
        // One of the five numeric fields is replaced, one time in four.
        int32_t* fields[] = {&t.translateX, &t.translateY, &t.scaleXPercent, &t.scaleYPercent,
                             &t.rotationMillidegrees};
        *fields[r.pick(5)] = r.number();
    }
    return t;
}

resource_delta make_delta_of(reader& r, const std::string& surface) {
    resource_delta d;
    // One time in sixteen the delta names a surface other than the store's.
    d.surface = r.one_in(16) ? r.from(text_pool) : surface;
    // The delta gets zero to four single entries of any kind, in the order read.
    const int32_t entries = r.pick(5);
    for (int32_t i = 0; i < entries; ++i) {
        switch (r.pick(5)) {
        case 0:
            d.paints.push_back(make_paint_of(r));
            break;
        case 1:
            d.images.push_back(make_image_of(r));
            break;
        case 2:
            d.glyphs.push_back(make_glyph_of(r));
            break;
        case 3:
            d.clips.push_back(make_clip_of(r));
            break;
        default:
            d.transforms.push_back(make_transform_of(r));
            break;
        }
    }
    // Now and then a list of more than 32 resources of one kind over a pool of ids of their own, each id
    // repeated alike (an image at a higher generation); the last id ends in a byte beyond the key alphabet.
    if (r.one_in(12)) {
        const int32_t kind = r.pick(3);
        const int32_t count = 33 + r.pick(8);
        for (int32_t i = 0; i < count; ++i) {
            // Ids run q0 to q19, so indices from 20 on repeat them. With count 33, the last index
            // is 32, which gives "q12\x01".
            const std::string id = "q" + std::to_string(i % 20) + (i + 1 == count ? "\x01" : "");
            if (kind == 0) {
                paint_descriptor paint = make_paint(id);
                // Opacity depends on i % 20, so a repeated id gets the same opacity. Only q6 and
                // q13 get 50.
                paint.opacity = i % 20 % 7 == 6 ? 50 : 100;
                d.paints.push_back(paint);
            } else if (kind == 1) {
                // Indices 0 to 19 take generation 1 and indices 20 to 39 take generation 2. The
                // count is at most 40.
                d.images.push_back(make_image(id, 1 + i / 20));
            } else {
                d.clips.push_back(make_clip(id));
            }
        }
    }
    return d;
}

// One change to a copy of one item's inputs: a field, an added or dropped entry, the surface (which
// takes no part in the comparison).
void change_inputs(reader& r, fragment_descriptor& f, resource_delta& d) {
    // Nine choices. Choice 8 falls to the default, which drops or adds a clip.
    switch (r.pick(9)) {
    case 0:
        // The increment is done in unsigned arithmetic, so INT32_MAX wraps to INT32_MIN instead of
        // overflowing a signed value.
        f.generation = static_cast<int32_t>(static_cast<uint32_t>(f.generation) + 1u);
        break;
    case 1:
        if (!f.commands.empty()) {
            // Flips the low bit of one command's opaqueInt2.
            f.commands[static_cast<size_t>(r.pick(static_cast<int32_t>(f.commands.size())))].opaqueInt2 ^= 1;
        }
        break;
    case 2:
        if (!f.commands.empty()) {
            f.commands.pop_back();
        }
        break;
    case 3:
        d.paints.push_back(make_paint_of(r));
        break;
    case 4:
        if (!d.images.empty()) {
            // Appending a byte to an existing image payload changes its content without changing
            // its id.
            d.images.back().payload += "0";
        } else {
            d.images.push_back(make_image_of(r));
        }
        break;
    case 5:
        d.surface += "x";
        break;
    case 6:
        // Appends a separator to the dependency source.
        f.dependencies.source += ":";
        break;
    case 7:
        if (!f.commands.empty()) {
            f.commands.front().skipGlyphResolution = !f.commands.front().skipGlyphResolution;
        }
        break;
    default:
        if (!d.clips.empty()) {
            d.clips.pop_back();
        } else {
            d.clips.push_back(make_clip_of(r));
        }
        break;
    }
}

// Renders the handle's state, message, expected revision, kind and four counters, with the
// consumed flag last. Any kind other than bind is shown as "update".
std::string handle_dump(prepared_admission& h) {
    return (h.is_ok() ? "ok " : "refused ") + h.get_message() + " r" +
           std::to_string(h.get_expected_revision()) +
           (h.get_kind() == admission_bind ? " bind " : " update ") +
           std::to_string(h.get_validation_count()) + " " +
           std::to_string(h.get_explicit_comparison_count()) + " " +
           std::to_string(h.get_payload_comparison_count()) + " " +
           std::to_string(h.get_lookup_probe_count()) + (h.is_consumed() ? " consumed" : "");
}

// Twelve counters and totals, after the surface and the state. This is compared after every
// operation, including those whose tables are not dumped.
std::string counters(retained_resource_store& s) {
    const int32_t values[] = {s.get_revision(),
                              s.get_owner_count(),
                              s.get_command_count(),
                              s.get_payload_bytes(),
                              s.get_validation_count(),
                              s.get_explicit_comparison_count(),
                              s.get_payload_comparison_count(),
                              s.get_admission_count(),
                              s.get_index_node_count(),
                              s.get_index_bucket_count(),
                              s.get_index_probe_total(),
                              s.get_entry_count()};
    std::string out = s.get_surface() + " " + s.get_state();
    for (const int32_t v : values) {
        out += " " + std::to_string(v);
    }
    return out;
}

// Probe totals, staged row counts per kind, staged payload bytes and staged index nodes. Two
// lookups that find the same rows by different probe paths therefore still differ.
std::string staging_dump(const staging_tables& st) {
    return std::to_string(st.sum_probes()) + " " + std::to_string(st.resource_keys.probes) + " " +
           std::to_string(st.paints.size()) + " " + std::to_string(st.images.size()) + " " +
           std::to_string(st.glyphs.size()) + " " + std::to_string(st.clips.size()) + " " +
           std::to_string(st.transforms.size()) + " " + std::to_string(st.staged_payload_bytes) + " " +
           std::to_string(st.staged_index_nodes);
}

// Handles prepared in the three stores from the same fragment, delta and kind. The inputs are kept
// so that a later commit can reuse them or change a copy. A slot stays empty until prepare_single
// fills it.
struct single_slot {
    std::shared_ptr<prepared_admission> own;
    std::shared_ptr<prepared_admission> derived;
    std::shared_ptr<prepared_admission> literal;
    fragment_descriptor fragment;
    resource_delta delta;
    admission_kind kind = admission_bind;
};

// Handles of one candidate batch from each store, with the literal reading held by value. The
// inputs are kept for commit_batch.
struct batch_slot {
    std::shared_ptr<prepared_candidate_batch> own;
    std::shared_ptr<prepared_candidate_batch> derived;
    literal_batch literal;
    std::vector<fragment_descriptor> fragments;
    std::vector<resource_delta> deltas;
};

class session {
  public:
    // All three stores are built with the same surface, so they start out alike.
    session(reader& r, const std::string& surface)
        : r_(r), surface_(surface), own_(surface), derived_(surface), literal_(surface) {}

    // Binds the first three owners of the pool with three plain commands each, the first with a paint
    // and the second with an image in their deltas, for later updates and batches to start from.
    void bind_first_owners() {
        // Sequences are 0–2, 10–12 and 20–22 at generation 1. These match the 10 times k bases of
        // make_fragment_of, so later fragments of these owners reuse the bound sequences.
        for (int32_t k = 0; k < 3; ++k) {
            const fragment_descriptor f =
                make_fragment(owner_pool[static_cast<size_t>(k)], 1, {10 * k, 10 * k + 1, 10 * k + 2});
            resource_delta d;
            d.surface = surface_;
            if (k == 0) {
                d.paints.push_back(make_paint("p0"));
            } else if (k == 1) {
                d.images.push_back(make_image("a", 1));
            }
            // Each store is given its own current revision. Owner 2 gets an empty delta.
            same3("first binds", result_text(own_.bind_owner(f, d, own_.get_revision())),
                  result_text(derived_.bind_owner(f, d, derived_.get_revision())),
                  result_text(literal_.bind_owner(f, d, literal_.get_revision())));
        }
        // This also clears both call logs, so later call comparisons start from these binds.
        compare_stores(true);
    }

    void run() {
        // The owners are bound unless the byte modulo 4 is 3. Inputs that run out of bytes
        // therefore bind them.
        if (!r_.one_in(4)) {
            bind_first_owners();
        }
        // Runs at most 32 operations and stops once the input is used up. Each operation is
        // followed by a comparison.
        for (int step = 0; step < 32 && !r_.done(); ++step) {
            compare_stores(operation());
        }
    }

  private:
    reader& r_;
    std::string surface_;
    retained_resource_store own_;
    recording_store derived_;
    recording_store literal_;
    std::array<single_slot, 3> singles_;
    std::array<batch_slot, 2> batches_;

    // The order is fixed, so each operation runs in the own store first, then the derived one,
    // then the literal one.
    std::array<retained_resource_store*, 3> stores() { return {&own_, &derived_, &literal_}; }

    // Nine of twelve choices return the current revision. Otherwise the value is one below or
    // above it, held at the end of the range: 5 gives 4 or 6, while INT32_MAX stays INT32_MAX. The
    // own store's revision serves for all three, since counters keeps them equal.
    int32_t expected_revision() {
        const int32_t current = own_.get_revision();
        switch (r_.pick(12)) {
        case 9:
            return current - (current == INT32_MIN ? 0 : 1);
        case 10:
            return current + (current == INT32_MAX ? 0 : 1);
        case 11:
            return r_.number();
        default:
            return current;
        }
    }

    // What an operation that must change nothing is checked against: the own store's dump, which the
    // comparison after the operation extends to the other two.
    std::string before() { return store_dump(own_); }
    // Compares the own store's dump at this point with the one taken before the operation.
    void unchanged(const char* what, const std::string& was) { same(what, was, before()); }

    // Drains the log while reading it, so each comparison covers only the calls since the previous
    // one.
    static std::string calls(recording_store& s) {
        std::string out;
        for (const std::string& call : s.calls) {
            out += call + "\n";
        }
        s.calls.clear();
        return out;
    }

    // After an admitted bind or update the owner's "binding" key names a row holding the fragment's
    // generation, first and last sequence and command count.
    void bound_at(const fragment_descriptor& f) {
        // Falls back to "outside" when the row is out of range. That text cannot match the
        // expected one, which starts with a number.
        const int32_t row = own_.find_owner_row(f.ownerId);
        std::string found = "outside";
        if (row >= 0 && row < own_.get_owner_count()) {
            // first sequence, last sequence, first command row, command row count
            const std::string columns =
                retained_resource_store_test_access::owner_columns(own_, static_cast<size_t>(row));
            // Cuts out the first two columns and the last one. For "10 12 3 3" at generation 2
            // this gives "2 10 12 3", which is compared with the fragment's generation, sequences
            // and command count.
            const size_t a = columns.find(' ');
            const size_t b = columns.find(' ', a + 1);
            found = std::to_string(own_.get_owner_generation(row)) + " " + columns.substr(0, b) + " " +
                    columns.substr(columns.rfind(' ') + 1);
        }
        same("admitted owner",
             std::to_string(f.generation) + " " + std::to_string(f.commands.front().sequence) + " " +
                 std::to_string(f.commands.back().sequence) + " " + std::to_string(f.commands.size()),
             found);
    }

    // The tables are dumped after operations that may write them; the others have checked that the own
    // store's dump is unchanged, and any change of the others' shows at the next dump.
    void compare_stores(bool writes) {
        // Only the two recording stores log calls. Their logs are drained here before counters are
        // compared.
        same("derived stores' calls", calls(derived_), calls(literal_));
        same3("counters", counters(own_), counters(derived_), counters(literal_));
        if (writes) {
            // Dumps every table only after operations that may write them.
            same3("store dump", store_dump(own_), store_dump(derived_), store_dump(literal_));
        }
    }

    // Runs one operation; false for one that may not write the tables.
    bool operation() {
        // Sixteen choices: case 15 falls to raise_revision. Preparations and lookups return false,
        // so no dump follows them.
        switch (r_.pick(16)) {
        case 0:
        case 1:
            single_step();
            break;
        case 2:
        case 3:
            prepare_single();
            return false;
        case 4:
            commit_single();
            break;
        case 5:
        case 6:
            prepare_batch();
            return false;
        case 7:
        case 8:
            commit_batch();
            break;
        case 9:
            if (r_.one_in(3)) {
                // Every store must report success on close; any false aborts the run.
                bool closed[3];
                int i = 0;
                for (retained_resource_store* s : stores()) {
                    closed[i++] = s->close();
                }
                if (!closed[0] || !closed[1] || !closed[2]) {
                    disagree("close", "true", "false");
                }
            }
            break;
        case 10:
            push();
            break;
        case 11:
            register_key();
            break;
        case 12:
            command_rows();
            break;
        case 13:
            lookups();
            return false;
        case 14:
            staged_lookups();
            return false;
        default:
            raise_revision();
            break;
        }
        return true;
    }

    // bind_owner, update_owner, validate_bind and validate_update.
    void single_step() {
        // Choices 0 to 3 are bind, update, validate_bind and validate_update.
        const int32_t which = r_.pick(4);
        const fragment_descriptor f = make_fragment_of(r_);
        const resource_delta d = make_delta_of(r_, surface_);
        // The same expected revision is passed to all three stores.
        const int32_t revision = expected_revision();
        std::string results[3];
        int i = 0;
        // The dump is taken before any store runs the operation.
        const std::string was = before();
        bool refused = false;
        for (retained_resource_store* s : stores()) {
            const operation_result result = which == 0   ? s->bind_owner(f, d, revision)
                                            : which == 1 ? s->update_owner(f, d, revision)
                                            : which == 2 ? s->validate_bind(f, d, revision)
                                                         : s->validate_update(f, d, revision);
            results[i++] = result_text(result);
            // The operation counts as refused if any store refused. same3 then requires all three
            // results to agree.
            refused = refused || !result.ok;
        }
        same3("single admission", results[0], results[1], results[2]);
        // A refusal, and a validation, change nothing.
        if (refused || which >= 2) {
            unchanged("refused or validating single admission", was);
        } else {
            bound_at(f);
        }
    }

    void prepare_single() {
        // The input chooses one of three slots. Its earlier handles and inputs are replaced.
        single_slot& slot = singles_[static_cast<size_t>(r_.pick(3))];
        slot.kind = r_.one_in(2) ? admission_bind : admission_update;
        slot.fragment = make_fragment_of(r_);
        slot.delta = make_delta_of(r_, surface_);
        const int32_t revision = expected_revision();
        const std::string was = before();
        const auto prepare = [&](retained_resource_store& s) {
            return slot.kind == admission_bind ? s.prepare_bind(slot.fragment, slot.delta, revision)
                                               : s.prepare_update(slot.fragment, slot.delta, revision);
        };
        slot.own = prepare(own_);
        slot.derived = prepare(derived_);
        // The literal store's handle is built directly as the derived class, from its token and
        // its own preflight, instead of through prepare_bind or prepare_update.
        slot.literal = std::make_shared<derived_admission>(
            retained_resource_store_test_access::token(literal_),
            literal_.preflight_single_admission(slot.fragment, slot.delta, revision, slot.kind),
            slot.fragment, slot.delta, revision, slot.kind);
        // Only the own store's dump is checked here. Changes in the other two would show at their
        // next dump.
        unchanged("preparation", was);
        compare_handles(slot, slot.fragment, slot.delta);
    }

    void compare_handles(single_slot& slot, const fragment_descriptor& f, const resource_delta& d) {
        // Combines the handle's state, a preflight rebuilt from the given inputs, and whether
        // those inputs match the prepared ones.
        const auto dump = [&](prepared_admission& h) {
            return handle_dump(h) + "\n" + result_dump(h.rebuild_preflight_result(f, d)) +
                   (h.matches_inputs(f, d) ? "matches" : "differs");
        };
        same3("prepared admission", dump(*slot.own), dump(*slot.derived), dump(*slot.literal));
    }

    void commit_single() {
        single_slot& slot = singles_[static_cast<size_t>(r_.pick(3))];
        // With no handle in the slot, each store is given a null handle through a different entry
        // point (bind, update, or the general commit with admission_bind). Their results must read
        // alike.
        if (slot.own == nullptr) {
            same3("missing handle", result_text(own_.commit_prepared_bind(nullptr, {}, {})),
                  result_text(derived_.commit_prepared_update(nullptr, {}, {})),
                  result_text(literal_.commit_prepared_admission(nullptr, {}, {}, admission_bind)));
            return;
        }
        fragment_descriptor f = slot.fragment;
        resource_delta d = slot.delta;
        // Changes are made to copies, so the slot keeps the inputs it was prepared with.
        if (r_.one_in(4)) {
            change_inputs(r_, f, d);
        }
        // One time in eight, the opposite kind is asked for.
        const admission_kind kind = r_.one_in(8) ? !slot.kind : slot.kind;
        if (r_.one_in(6)) {
            // Each store refuses another's handle alike.
            same3("foreign handle", result_text(own_.commit_prepared_admission(slot.derived, f, d, kind)),
                  result_text(derived_.commit_prepared_admission(slot.own, f, d, kind)),
                  result_text(literal_.commit_prepared_admission(slot.own, f, d, kind)));
        }
        // The snapshot is taken after any foreign attempt, so the check covers the real commit
        // alone.
        const std::string was = before();
        const operation_result result = own_.commit_prepared_admission(slot.own, f, d, kind);
        same3("prepared commit", result_text(result),
              result_text(derived_.commit_prepared_admission(slot.derived, f, d, kind)),
              result_text(literal_.commit_prepared_admission(slot.literal, f, d, kind)));
        if (!result.ok) {
            unchanged("refused prepared commit", was);
        } else {
            bound_at(f);
        }
        // Compares the handles again after the commit, which also covers their consumed flags.
        compare_handles(slot, f, d);
    }

    void prepare_batch() {
        batch_slot& slot = batches_[static_cast<size_t>(r_.pick(2))];
        // No items one time in sixteen, otherwise one to four. Item k is hinted toward owner k.
        const int32_t n = r_.one_in(16) ? 0 : 1 + r_.pick(4);
        slot.fragments.clear();
        slot.deltas.clear();
        for (int32_t k = 0; k < n; ++k) {
            slot.fragments.push_back(make_fragment_of(r_, k));
            slot.deltas.push_back(make_delta_of(r_, surface_));
        }
        if (n > 0 && r_.one_in(12)) {
            // Leaves one fewer delta than fragments.
            slot.deltas.pop_back();
        }
        const int32_t revision = expected_revision();
        const std::string was = before();
        slot.own = own_.prepare_candidate_batch(slot.fragments, slot.deltas, revision);
        slot.derived = derived_.prepare_candidate_batch(slot.fragments, slot.deltas, revision);
        slot.literal = literal_prepare(literal_, slot.fragments, slot.deltas, revision);
        unchanged("batch preparation", was);
        same3("prepared batch", batch_dump(*slot.own), batch_dump(*slot.derived), batch_dump(slot.literal));
        // Items are counted as the shorter of the two lists.
        const size_t items = std::min(slot.fragments.size(), slot.deltas.size());
        // The loop is also bounded by the literal batch's item count.
        for (size_t i = 0; i < slot.literal.items.size() && i < items; ++i) {
            const int32_t index = static_cast<int32_t>(i);
            same3("batch item",
                  result_dump(slot.own->rebuild_item_admission(index, slot.fragments[i], slot.deltas[i])),
                  result_dump(slot.derived->rebuild_item_admission(index, slot.fragments[i], slot.deltas[i])),
                  result_dump(literal_rebuild(slot.literal.items[i], slot.fragments[i], slot.deltas[i])));
        }
        if (items > 0) {
            // Tries index -1 or the item count, one past the last item. Only the own and derived
            // batches can rebuild by index, so only those two are compared.
            const int32_t outside = r_.one_in(2) ? -1 : slot.own->get_item_count();
            same("batch item outside",
                 result_dump(slot.own->rebuild_item_admission(outside, slot.fragments[0], slot.deltas[0])),
                 result_dump(
                     slot.derived->rebuild_item_admission(outside, slot.fragments[0], slot.deltas[0])));
        }
    }

    void commit_batch() {
        batch_slot& slot = batches_[static_cast<size_t>(r_.pick(2))];
        if (slot.own == nullptr) {
            // The literal reading is not asked here; only the own and derived stores are compared.
            same("missing batch", result_text(own_.commit_candidate_batch(nullptr, {}, {})),
                 result_text(derived_.commit_candidate_batch(nullptr, {}, {})));
            return;
        }
        std::vector<fragment_descriptor> fragments = slot.fragments;
        std::vector<resource_delta> deltas = slot.deltas;
        // Inputs are changed only when both lists hold items. Item k is paired with delta k, or
        // with the last delta when the deltas are fewer.
        if (r_.one_in(4) && !fragments.empty() && !deltas.empty()) {
            switch (r_.pick(4)) {
            case 0: {
                const size_t k = static_cast<size_t>(r_.pick(static_cast<int32_t>(fragments.size())));
                change_inputs(r_, fragments[k], deltas[std::min(k, deltas.size() - 1)]);
                break;
            }
            case 1:
                // With a single item the swap leaves the inputs as they were.
                std::swap(fragments.front(), fragments.back());
                std::swap(deltas.front(), deltas.back());
                break;
            case 2:
                // Removes the last fragment and the last delta, so lists that were already uneven
                // stay uneven.
                fragments.pop_back();
                deltas.pop_back();
                break;
            default:
                // Repeats the first item at the end.
                fragments.push_back(fragments.front());
                deltas.push_back(deltas.front());
                break;
            }
        }
        // Whether the inputs match is read before any commit, since a commit may consume the
        // batch.
        const std::string matches =
            literal_batch_matches(slot.literal, fragments, deltas) ? "matches" : "differs";
        same3("batch inputs", slot.own->matches_inputs(fragments, deltas) ? "matches" : "differs",
              slot.derived->matches_inputs(fragments, deltas) ? "matches" : "differs", matches);
        if (r_.one_in(6)) {
            // Each of the own and derived stores is given the other's batch.
            same("foreign batch", result_text(own_.commit_candidate_batch(slot.derived, fragments, deltas)),
                 result_text(derived_.commit_candidate_batch(slot.own, fragments, deltas)));
        }
        const std::string was = before();
        const operation_result result = own_.commit_candidate_batch(slot.own, fragments, deltas);
        same3("batch commit", result_text(result),
              result_text(derived_.commit_candidate_batch(slot.derived, fragments, deltas)),
              result_text(literal_commit(literal_, slot.literal, fragments, deltas)));
        // Only a refusal is checked against the snapshot. An admitted batch's tables are compared
        // at the next dump.
        if (!result.ok) {
            unchanged("refused batch commit", was);
        }
        // The consumed flags are compared along with each batch's dump.
        same3("committed batch", batch_dump(*slot.own) + (slot.own->is_consumed() ? " consumed" : ""),
              batch_dump(*slot.derived) + (slot.derived->is_consumed() ? " consumed" : ""),
              batch_dump(slot.literal) + (slot.literal.consumed ? " consumed" : ""));
    }

    void push() {
        // Builds all five kinds before choosing, then pushes the chosen one into each store in
        // turn. The stores' responses show only in the comparison that follows.
        const int32_t which = r_.pick(5);
        const paint_descriptor paint = make_paint_of(r_);
        const image_descriptor image = make_image_of(r_);
        const glyph_alpha_descriptor glyph = make_glyph_of(r_);
        const clip_descriptor clip = make_clip_of(r_);
        const transform_descriptor transform = make_transform_of(r_);
        for (retained_resource_store* s : stores()) {
            switch (which) {
            case 0:
                s->push_paint(paint);
                break;
            case 1:
                s->push_image(image);
                break;
            case 2:
                s->push_glyph(glyph);
                break;
            case 3:
                s->push_clip(clip);
                break;
            default:
                s->push_transform(transform);
                break;
            }
        }
    }

    std::string key() {
        // Eight kinds of identity key. The index of each name is used below to choose the id and
        // the number.
        static const std::vector<std::string> kinds = {"binding",      "command-sequence", "paint",
                                                       "image-latest", "image-generation", "glyph",
                                                       "clip",         "transform"};
        // One time in eight the key is free text, not a formatted identity.
        if (r_.one_in(8)) {
            return r_.from(text_pool);
        }
        const int32_t kind = r_.pick(static_cast<int32_t>(kinds.size()));
        std::string id;
        switch (kind) {
        case 0:
            id = owner_pool[static_cast<size_t>(owner_index(r_))];
            break;
        case 1:
            // Command-sequence keys have an empty id.
            break;
        case 2:
            id = r_.from(paint_pool);
            break;
        case 3:
        case 4:
            id = r_.from(image_pool);
            break;
        case 5:
            id = r_.from(glyph_pool);
            break;
        case 6:
            id = r_.from(clip_pool);
            break;
        default:
            id = r_.from(transform_pool);
            break;
        }
        // Command-sequence numbers usually fall in 0–2, 10–12 or 20–22, which are the bound
        // sequences. Image-generation keys take a generation. Every other kind takes 0.
        const int32_t number = kind == 1   ? (r_.one_in(4) ? r_.number() : 10 * r_.pick(3) + r_.pick(3))
                               : kind == 4 ? generation(r_)
                                           : 0;
        return format_identity_key(kinds[static_cast<size_t>(kind)], id, number);
    }

    // Usually −1 to 4, and one time in three any number, including edges of the int32 range.
    int32_t row() { return r_.one_in(3) ? r_.number() : r_.pick(6) - 1; }

    void register_key() {
        // The same key and row are registered in all three stores.
        const std::string k = key();
        const int32_t value = row();
        for (retained_resource_store* s : stores()) {
            s->register_index_key(k, value);
        }
    }

    void command_rows() {
        const bool overwrite = r_.one_in(2);
        const int32_t target = row();
        // The command's owner and sequence are picked independently, so they need not match any
        // bound owner.
        const command_descriptor c = make_command_of(r_, r_.from(owner_pool), r_.number());
        std::array<int32_t, 5> rows{};
        for (int32_t& v : rows) {
            // Each of the five rows is −1 half the time.
            v = r_.one_in(2) ? -1 : row();
        }
        for (retained_resource_store* s : stores()) {
            if (overwrite) {
                s->overwrite_command(target, c, rows[0], rows[1], rows[2], rows[3], rows[4]);
            } else {
                s->push_command(target, c, rows[0], rows[1], rows[2], rows[3], rows[4]);
            }
        }
    }

    // One lookup asked of each store, with fresh working records where it takes them.
    std::string lookup(retained_resource_store& s, int32_t which, const std::string& text, int32_t a,
                       int32_t b, const command_descriptor& command) {
        // Fresh working records are made for each store, so counters and probes from one store do
        // not carry into the next.
        preflight_result pf;
        staging_tables st(1);
        std::string out;
        switch (which) {
        case 0:
            out = std::to_string(s.find_owner_row(text));
            break;
        case 1:
            out = std::to_string(s.find_index_key(text));
            break;
        case 2:
            out = std::to_string(s.find_owner_row_counted(pf, text));
            break;
        case 3:
            out = std::to_string(s.find_index_key_counted(pf, text));
            break;
        case 4:
            out = std::to_string(s.find_paint_row(pf, st, text)) + " " +
                  std::to_string(s.find_image_row(pf, st, text, a)) + " " +
                  std::to_string(s.find_latest_image_generation(pf, st, text)) + " " +
                  std::to_string(s.find_glyph_row(pf, st, text)) + " " +
                  std::to_string(s.find_clip_row(pf, st, text)) + " " +
                  std::to_string(s.find_transform_row(pf, st, text));
            break;
        case 5:
            out = build_paint_identity(s.get_paint_at(st, a)) + build_image_identity(s.get_image_at(st, a)) +
                  build_glyph_identity(s.get_glyph_at(st, a)) + build_clip_identity(s.get_clip_at(st, a)) +
                  build_transform_identity(s.get_transform_at(st, a)) +
                  build_paint_identity(s.get_stored_paint(b)) + build_image_identity(s.get_stored_image(b));
            break;
        case 6:
            out = std::to_string(s.get_owner_generation(a)) + " " +
                  std::to_string(s.get_owner_command_paint_row(a, b)) + " " +
                  std::to_string(s.get_owner_command_image_row(a, b)) + " " +
                  std::to_string(s.get_owner_command_glyph_row(a, b)) + " " +
                  std::to_string(s.get_owner_command_clip_row(a, b)) + " " +
                  std::to_string(s.get_owner_command_transform_row(a, b)) + " " +
                  std::to_string(s.get_command_paint_row(a)) + " " +
                  std::to_string(s.get_command_owner_row(a));
            break;
        case 7:
            out = std::to_string(s.find_exact_command(command)) + " " +
                  std::to_string(s.find_exact_command_owner(command));
            break;
        case 8:
            out = std::to_string(s.resolve_paint_reference(pf, st, text)) + " " +
                  std::to_string(s.resolve_image_reference(pf, st, text, a)) + " " +
                  std::to_string(s.resolve_glyph_reference(pf, st, text)) + " " +
                  std::to_string(s.resolve_clip_reference(pf, st, text)) + " " +
                  std::to_string(s.resolve_transform_reference(pf, st, text));
            break;
        default:
            out = s.format_summary();
            break;
        }
        // The preflight counters and the staging dump are appended, so the probes each lookup
        // counted must agree across the stores.
        return out + "\n" + result_dump(pf) + staging_dump(st);
    }

    void lookups() {
        // Choices 0 to 8 are the lookup cases, and 9 falls to the summary.
        const int32_t which = r_.pick(10);
        std::string text;
        switch (r_.pick(4)) {
        case 0:
            text = key();
            break;
        case 1:
            text = r_.from(owner_pool);
            break;
        case 2:
            text = r_.from(paint_pool);
            break;
        default:
            text = r_.from(image_pool);
            break;
        }
        const int32_t a = row();
        const int32_t b = row();
        // Sequences fall in 0–3, 10–13 or 20–23: the bound sequences and the one just past each
        // range.
        const command_descriptor command = make_command_of(
            r_, owner_pool[static_cast<size_t>(owner_index(r_))], 10 * r_.pick(3) + r_.pick(4));
        const std::string was = before();
        same3("lookup", lookup(own_, which, text, a, b, command),
              lookup(derived_, which, text, a, b, command), lookup(literal_, which, text, a, b, command));
        // A lookup must leave the tables as they were.
        unchanged("lookup", was);
    }

    // Preflights of one or two owners and the admission of single resources on one working set per store,
    // each staged as a batch would stage it, then finds through the staged keys.
    std::string staged(retained_resource_store& s, const std::vector<fragment_descriptor>& fragments,
                       const std::vector<resource_delta>& deltas, const paint_descriptor& paint,
                       const image_descriptor& image, int32_t revision, admission_kind kind, int32_t buckets,
                       const std::string& text, int32_t number) {
        // One set of working tables is shared by all the preflights. Only preflights that pass are
        // staged, so later owners are preflighted against what earlier ones staged.
        staging_tables st(buckets);
        std::string out;
        for (size_t k = 0; k < fragments.size(); ++k) {
            const preflight_result pf = s.preflight_owner(fragments[k], deltas[k], revision, kind, st);
            out += result_dump(pf);
            if (pf.ok) {
                s.stage_admission(pf, st);
            }
        }
        preflight_result pf;
        out += s.admit_paint(pf, st, paint) ? "admitted " : "refused ";
        out += s.admit_image(pf, st, image) ? "admitted " : "refused ";
        // The same paint is admitted a second time after an image, against tables that already
        // hold it.
        out += s.admit_paint(pf, st, paint) ? "admitted\n" : "refused\n";
        out += result_dump(pf);
        out += std::to_string(s.find_paint_row(pf, st, text)) + " " +
               std::to_string(s.find_image_row(pf, st, text, number)) + " " +
               std::to_string(s.find_latest_image_generation(pf, st, text)) + " " +
               build_image_identity(s.get_image_at(st, s.get_image_count() + number)) + " " +
               build_paint_identity(s.get_paint_at(st, s.get_paint_count() + number)) + "\n";
        return out + staging_dump(st);
    }

    void staged_lookups() {
        const std::string was = before();
        std::vector<fragment_descriptor> fragments;
        std::vector<resource_delta> deltas;
        for (int32_t k = 0, n = 1 + r_.pick(2); k < n; ++k) {
            fragments.push_back(make_fragment_of(r_));
            deltas.push_back(make_delta_of(r_, surface_));
        }
        const paint_descriptor paint = make_paint_of(r_);
        const image_descriptor image = make_image_of(r_);
        const int32_t revision = expected_revision();
        const admission_kind kind = r_.one_in(2) ? admission_bind : admission_update;
        // One bucket puts every staged key in a single chain, while 64 spreads them out.
        const int32_t buckets = r_.one_in(2) ? 1 : 64;
        const std::string text = r_.one_in(2) ? r_.from(paint_pool) : r_.from(image_pool);
        const int32_t number = r_.pick(3);
        same3("staged lookups",
              staged(own_, fragments, deltas, paint, image, revision, kind, buckets, text, number),
              staged(derived_, fragments, deltas, paint, image, revision, kind, buckets, text, number),
              staged(literal_, fragments, deltas, paint, image, revision, kind, buckets, text, number));
        unchanged("staged lookups", was);
    }

    // Moves every store's revision up to just below or at the largest value, where commits must refuse.
    void raise_revision() {
        // Three times in four nothing changes.
        if (!r_.one_in(4)) {
            return;
        }
        const int32_t target = r_.one_in(2) ? INT32_MAX - 1 : INT32_MAX;
        for (retained_resource_store* s : stores()) {
            // A revision is only raised, never lowered, so a store already at INT32_MAX stays
            // there.
            if (retained_resource_store_test_access::revision(*s) < target) {
                retained_resource_store_test_access::set_revision(*s, target);
            }
        }
    }
};

} // namespace
} // namespace vuro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vuro::reader r{data, size};
    // Eight of the thirteen surfaces are "main", so zero bytes pick it. The others are empty, two
    // long ones a character apart, one with separators and one with a NUL.
    static const std::string surfaces[] = {"main",
                                           "main",
                                           "main",
                                           "main",
                                           "main",
                                           "main",
                                           "main",
                                           "main",
                                           "",
                                           std::string(128, 's'),
                                           std::string(129, 's'),
                                           "a:b|c",
                                           std::string("m\0", 2)};
    // The first byte of the input chooses the surface.
    const std::string surface = surfaces[r.pick(13)];
    // Any disagreement aborts inside run. An input that gets through returns 0.
    vuro::session(r, surface).run();
    return 0;
}
