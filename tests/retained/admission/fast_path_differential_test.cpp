/*
 * Runs the store's own class, a derived store that overrides nothing, and the literal reading from
 * literal_batch.h side by side, on seeded random inputs and at the exact limits. Each run compares
 * handle figures, rebuilt item results, input matching, commit results and full store dumps as
 * text. A further store commits handles of derived classes built from the literal reading's
 * records. This separates committing from how the handles were made. wide_maker draws the ids,
 * deltas and fragments; change_one_field changes one field between prepare and commit; whole_batch
 * and handle_dump render each handle as one string, so a single equality covers every figure.
 */
#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/batch_dumps.h"
#include "tests/retained/admission/literal_batch.h"

#include "foundation/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vuro {
namespace {

// A derived store that replaces nothing: it must answer exactly as the store's own class does.
class plain_derived_store : public retained_resource_store {
  public:
    using retained_resource_store::retained_resource_store;
};

// Handles of classes that replace nothing: a store commits them as it commits its own.
class plain_derived_admission : public prepared_admission {
  public:
    using prepared_admission::prepared_admission;
};

// A derived batch class that only inherits its constructor.
class plain_derived_batch : public prepared_candidate_batch {
  public:
    using prepared_candidate_batch::prepared_candidate_batch;
};

// A batch of derived handles holding what the literal reading recorded, for the given store.
std::shared_ptr<prepared_candidate_batch> derived_handles(retained_resource_store& store,
                                                          const literal_batch& b,
                                                          const std::vector<fragment_descriptor>& fragments,
                                                          const std::vector<resource_delta>& deltas) {
    // The token ties handles to this store: commits on it accept them, and other stores report
    // that they belong elsewhere.
    const std::shared_ptr<store_token>& token = retained_resource_store_test_access::token(store);
    std::vector<std::shared_ptr<prepared_admission>> items;
    for (size_t k = 0; k < b.items.size(); ++k) {
        // Each item is rebuilt from the literal record with its own fragment and delta, at the
        // batch's expected revision and as an update, since every batch item updates an owner.
        items.push_back(std::make_shared<plain_derived_admission>(
            token, literal_rebuild(b.items[k], fragments[k], deltas[k]), fragments[k], deltas[k],
            b.expected_revision, admission_update));
    }
    // The staging figures are copied from the reading so the batch dump can match the literal one.
    return std::make_shared<plain_derived_batch>(token, b.expected_revision, b.ok, b.message,
                                                 std::move(items), b.staging_probes, b.staging_tally_a,
                                                 b.staging_tally_b);
}

// Ids beyond the key alphabet (all such bytes hash alike, so "p\x01" and "p\x02" share a chain and a
// fingerprint), ids differing only in letter case, and pools large enough for a delta to list more
// than 32 resources of one kind.
struct wide_maker {
    // A fixed seed makes every round repeatable, and failures name the round.
    std::mt19937 random;

    explicit wide_maker(uint32_t seed) : random(seed) {}

    // n must be at least 1, since the draw is the generator's output modulo n.
    int32_t pick(int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); }

    // Owner k maps to pool[k % 9], so owner ids depend only on k. Nine entries match the nine
    // generations tracked below.
    static std::string owner_id(int32_t k) {
        static const char* const pool[] = {"o0",        "o1",  "O1", "o\x01", "o\x02",
                                           "o\xc3\xa9", "o 1", "o2", "o3"};
        return pool[k % 9];
    }
    std::string paint_id() {
        static const char* const pool[] = {"p0", "p1", "p\x01", "p\x02", "p\xff", "P0"};
        return pool[pick(6)];
    }
    std::string image_id() {
        static const char* const pool[] = {"a", "b", "a\x01", "a\x02"};
        return pool[pick(4)];
    }
    std::string clip_id() {
        static const char* const pool[] = {"c0", "c\x01", "c\x02"};
        return pool[pick(3)];
    }
    std::string transform_id() {
        static const char* const pool[] = {"t0", "t\x01", "t\x02"};
        return pool[pick(3)];
    }

    void add_resource(resource_delta& d) {
        switch (pick(5)) {
        case 0: {
            paint_descriptor paint = make_paint(paint_id());
            // One paint in eight carries a different opacity, so the same id can arrive with two
            // contents.
            paint.opacity = pick(8) == 0 ? 50 : 100;
            d.paints.push_back(paint);
            break;
        }
        case 1:
            d.images.push_back(make_image(image_id(), 1 + pick(4)));
            break;
        case 2:
            d.glyphs.push_back(make_glyph(glyph_id(static_cast<char>('0' + pick(3)))));
            break;
        case 3: {
            clip_descriptor clip = make_clip(clip_id());
            // Likewise one clip in eight gets radius 4 instead of 3.
            clip.radius = pick(8) == 0 ? 4 : 3;
            d.clips.push_back(clip);
            break;
        }
        default:
            d.transforms.push_back(make_transform(transform_id()));
            break;
        }
    }

    resource_delta delta() {
        resource_delta d = make_delta();
        // Zero to five random entries come first.
        const int32_t entries = pick(6);
        for (int32_t i = 0; i < entries; ++i) {
            add_resource(d);
        }
        // Now and then a long list of one kind, with repeats and, rarely, a collision among them.
        switch (pick(10)) {
        case 0:
            // 33..40 paints are drawn from 40 ids, so repeats are likely, and one in 60 differs in
            // opacity.
            for (int32_t i = 0, n = 33 + pick(8); i < n; ++i) {
                paint_descriptor paint = make_paint("q" + std::to_string(pick(40)));
                paint.opacity = pick(60) == 0 ? 50 : 100;
                d.paints.push_back(paint);
            }
            break;
        case 1: {
            const std::string id = image_id();
            // Images alternate between one pool id and g ids. The generation climbs as 1 + i/2,
            // but one in 40 is three lower, which can repeat an earlier generation or fall to zero
            // or below.
            for (int32_t i = 0, n = 33 + pick(8); i < n; ++i) {
                d.images.push_back(make_image(pick(2) == 0 ? id : "g" + std::to_string(pick(20)),
                                              1 + i / 2 + (pick(40) == 0 ? -3 : 0)));
            }
            break;
        }
        case 2:
            for (int32_t i = 0, n = 33 + pick(8); i < n; ++i) {
                d.clips.push_back(make_clip("k" + std::to_string(pick(40))));
            }
            break;
        default:
            break;
        }
        return d;
    }

    // A fragment of owner k over the given sequences with random references.
    fragment_descriptor fragment(const std::string& owner, int32_t generation,
                                 const std::vector<int32_t>& seqs) {
        fragment_descriptor f = make_fragment(owner, generation, seqs);
        for (command_descriptor& command : f.commands) {
            // Each command has a 1 in 20 chance of each of five reference kinds, and otherwise
            // sets one of its 18 opaque values to a number from -500 to 499.
            switch (pick(20)) {
            case 0:
                // One paint reference in four points into the q ids of the long lists.
                command.paintId = pick(4) == 0 ? "q" + std::to_string(pick(40)) : paint_id();
                break;
            case 1:
                command.kind = "image";
                command.resourceId = pick(4) == 0 ? "g" + std::to_string(pick(20)) : image_id();
                command.imageGeneration = 1 + pick(4);
                break;
            case 2:
                command.kind = "glyphAlpha";
                command.resourceId = glyph_id(static_cast<char>('0' + pick(3)));
                break;
            case 3:
                command.clipId = pick(4) == 0 ? "k" + std::to_string(pick(40)) : clip_id();
                break;
            case 4:
                // The transform reference is identity one time in three.
                command.transformId = pick(3) == 0 ? "identity" : transform_id();
                break;
            default:
                command.opaqueValues[static_cast<size_t>(pick(18))] = pick(1000) - 500;
                break;
            }
        }
        return f;
    }
};

// One field of one record of the inputs changed (every field of a fragment, a command and each kind of
// delta resource can be picked), or the surface name, which takes no part in the comparison.
void change_one_field(wide_maker& m, std::vector<fragment_descriptor>& fragments,
                      std::vector<resource_delta>& deltas) {
    // The fragment and the delta are picked independently, so the change may fall on different
    // items.
    fragment_descriptor& f = fragments[static_cast<size_t>(m.pick(static_cast<int32_t>(fragments.size())))];
    resource_delta& d = deltas[static_cast<size_t>(m.pick(static_cast<int32_t>(deltas.size())))];
    // Wrapping INT32_MAX to 0 always changes the value without signed overflow.
    const auto bump = [](int32_t& v) { v = v == INT32_MAX ? 0 : v + 1; };
    // Appending a byte always changes the text.
    const auto text = [](std::string& s) { s += "\x01"; };
    const auto one_of = [&m](auto& list) -> auto& {
        return list[static_cast<size_t>(m.pick(static_cast<int32_t>(list.size())))];
    };
    // Case 0 changes a fragment field, cases 1 and 2 a command field, cases 3 to 6 a delta
    // resource, and case 7 the surface.
    switch (m.pick(8)) {
    case 0: {
        // Values 0..9 bump an int field and 10..17 change a text field.
        const int32_t field = m.pick(18);
        int32_t* ints[] = {&f.generation,    &f.opaqueValue, &f.layout.x, &f.layout.y,  &f.layout.width,
                           &f.layout.height, &f.ink.x,       &f.ink.y,    &f.ink.width, &f.ink.height};
        std::string* texts[] = {&f.ownerId,           &f.source,
                                &f.dependencies.key1, &f.dependencies.key2,
                                &f.dependencies.key3, &f.dependencies.key4,
                                &f.dependencies.key5, &f.dependencies.source};
        field < 10 ? bump(*ints[field]) : text(*texts[field - 10]);
        break;
    }
    case 1:
    case 2: {
        command_descriptor& c = one_of(f.commands);
        // Values 0..5 bump an int, 6..19 change a text, 20..36 bump opaque value field - 20, and
        // 37 flips the skip flag.
        const int32_t field = m.pick(38);
        int32_t* ints[] = {&c.sequence,   &c.imageGeneration, &c.opaqueInt1,
                           &c.opaqueInt2, &c.opaqueInt3,      &c.opaqueInt4};
        std::string* texts[] = {&c.owner,
                                &c.kind,
                                &c.opaqueText1,
                                &c.opaqueText2,
                                &c.resourceId,
                                &c.paintId,
                                &c.clipId,
                                &c.transformId,
                                &c.opaqueText3,
                                &c.opaqueText4,
                                &c.opaqueBlock.text1,
                                &c.opaqueBlock.text2,
                                &c.opaqueBlock.text3,
                                &c.opaqueBlock.text4};
        if (field < 6) {
            bump(*ints[field]);
        } else if (field < 20) {
            text(*texts[field - 6]);
        } else if (field < 37) {
            bump(c.opaqueValues[static_cast<size_t>(field - 20)]);
        } else {
            c.skipGlyphResolution = !c.skipGlyphResolution;
        }
        break;
    }
    case 3:
        // An empty list gets a new entry, which changes the delta just as well.
        if (d.paints.empty()) {
            d.paints.push_back(make_paint("p0"));
        } else {
            paint_descriptor& p = one_of(d.paints);
            int32_t* ints[] = {&p.red, &p.green, &p.blue, &p.alpha, &p.radius, &p.borderWidth, &p.opacity};
            const int32_t field = m.pick(8);
            field < 7 ? bump(*ints[field]) : text(p.id);
        }
        break;
    case 4:
        if (d.images.empty()) {
            d.images.push_back(make_image("a", 1));
        } else {
            image_descriptor& i = one_of(d.images);
            int32_t* ints[] = {&i.generation, &i.width, &i.height, &i.sizeBytes};
            std::string* texts[] = {&i.id,        &i.kind,  &i.format,          &i.colorSpace,
                                    &i.alphaMode, &i.state, &i.contentIdentity, &i.payload,
                                    &i.source};
            const int32_t field = m.pick(14);
            if (field < 4) {
                bump(*ints[field]);
            } else if (field < 13) {
                text(*texts[field - 4]);
            } else {
                i.resident = !i.resident;
            }
        }
        break;
    case 5:
        if (d.glyphs.empty()) {
            d.glyphs.push_back(make_glyph(glyph_id('0')));
        } else {
            glyph_alpha_descriptor& g = one_of(d.glyphs);
            int32_t* ints[] = {&g.width, &g.height, &g.stride, &g.sizeBytes};
            std::string* texts[] = {&g.id, &g.format, &g.payload, &g.source};
            const int32_t field = m.pick(8);
            field < 4 ? bump(*ints[field]) : text(*texts[field - 4]);
        }
        break;
    case 6:
        // A clip is changed when either list is empty or on a coin flip, and a transform
        // otherwise.
        if (d.clips.empty() || d.transforms.empty() || m.pick(2) == 0) {
            if (d.clips.empty()) {
                d.clips.push_back(make_clip("c0"));
            } else {
                clip_descriptor& c = one_of(d.clips);
                int32_t* ints[] = {&c.x, &c.y, &c.width, &c.height, &c.radius};
                const int32_t field = m.pick(6);
                field < 5 ? bump(*ints[field]) : text(c.id);
            }
        } else {
            transform_descriptor& t = one_of(d.transforms);
            int32_t* ints[] = {&t.translateX, &t.translateY, &t.scaleXPercent, &t.scaleYPercent,
                               &t.rotationMillidegrees};
            const int32_t field = m.pick(6);
            field < 5 ? bump(*ints[field]) : text(t.id);
        }
        break;
    default:
        d.surface = "elsewhere";
        break;
    }
}

// Every handle figure and every rebuilt item of a batch.
std::string whole_batch(prepared_candidate_batch& b, const std::vector<fragment_descriptor>& fragments,
                        const std::vector<resource_delta>& deltas) {
    // Only indexes below both the item count and the list length are rebuilt, so short inputs
    // cannot be read past their end.
    std::string out = batch_dump(b) + (b.is_consumed() ? " consumed" : "") + "\n";
    for (int32_t i = 0; i < b.get_item_count() && static_cast<size_t>(i) < fragments.size(); ++i) {
        out += result_dump(
            b.rebuild_item_admission(i, fragments[static_cast<size_t>(i)], deltas[static_cast<size_t>(i)]));
    }
    return out;
}

std::string whole_batch(const literal_batch& b, const std::vector<fragment_descriptor>& fragments,
                        const std::vector<resource_delta>& deltas) {
    // This uses the same format as the handle version, so the two strings compare directly.
    std::string out = batch_dump(b) + (b.consumed ? " consumed" : "") + "\n";
    for (size_t i = 0; i < b.items.size() && i < fragments.size(); ++i) {
        out += result_dump(literal_rebuild(b.items[i], fragments[i], deltas[i]));
    }
    return out;
}

// The store's own class, a derived store that replaces nothing and the literal reading, side by side on
// random batches that the other comparisons do not make: ids beyond the key alphabet and sharing
// chains, owner ids differing in case, duplicates of owners and sequences at the first or a later item,
// long lists of one kind, several generations of an image, resources that a later item brings, one
// field of one record changed between prepare and commit, the store changed before the commit (an
// admission, a validation, a close), a second commit and a commit on another store.
TEST(FastPathDifferential, OwnDerivedAndLiteralAgreeOnWideBatches) {
    constexpr int rounds = 2500;
    wide_maker m(2026);
    int committed = 0;
    int refused_items = 0;
    for (int round = 0; round < rounds; ++round) {
        // All four stores are fed the same calls, so their dumps can be compared.
        retained_resource_store own(test_surface);
        plain_derived_store derived(test_surface);
        retained_resource_store literal(test_surface);
        // This store never prepares; it only commits batches of derived handles built from the
        // literal reading.
        retained_resource_store handles(test_surface); // commits batches of derived handles
        retained_resource_store* const stores[] = {&own, &derived, &literal, &handles};
        // Each round uses two to seven owners.
        const int32_t owners = 2 + m.pick(6);
        std::vector<std::vector<int32_t>> sequences;
        // In half the rounds owner base binds one of each pool id at sequence 90000.
        if (m.pick(2) == 0) {
            // Most references then find a stored resource.
            resource_delta d = make_delta();
            for (const char* id : {"p0", "p1", "p\x01", "p\x02", "p\xff", "P0"}) {
                d.paints.push_back(make_paint(id));
            }
            for (const char* id : {"c0", "c\x01", "c\x02"}) {
                d.clips.push_back(make_clip(id));
            }
            for (const char* id : {"t0", "t\x01", "t\x02"}) {
                d.transforms.push_back(make_transform(id));
            }
            for (const char digit : {'0', '1', '2'}) {
                d.glyphs.push_back(make_glyph(glyph_id(digit)));
            }
            for (const char* id : {"a", "b", "a\x01", "a\x02"}) {
                d.images.push_back(make_image(id, 2));
            }
            for (retained_resource_store* s : stores) {
                ASSERT_TRUE(s->bind_owner(make_fragment("base", 1, {90000}), d, s->get_revision()).ok);
            }
        }
        for (int32_t k = 0; k < owners; ++k) {
            // Owner k starts at 100k - 150, so owner 0 starts at -150, owner 1 at -50 and owner 2
            // at 50. With at most four commands each, the ranges never meet.
            sequences.push_back(sequence_range(100 * k - 150, 1 + m.pick(4)));
            const fragment_descriptor f = make_fragment(wide_maker::owner_id(k), 1, sequences.back());
            resource_delta d = m.delta();
            // The loop tries up to three more random deltas and then an empty one, checked on the
            // own store only, to make the bind likely to pass. All stores then bind alike,
            // whatever the outcome.
            for (int attempt = 0; attempt < 4 && !own.validate_bind(f, d, own.get_revision()).ok; ++attempt) {
                d = attempt < 3 ? m.delta() : make_delta();
            }
            for (retained_resource_store* s : stores) {
                s->bind_owner(f, d, s->get_revision());
            }
        }
        std::vector<fragment_descriptor> fragments;
        std::vector<resource_delta> deltas;
        // Items number 1 to owners + 1, so the last item can name an owner never bound.
        const int32_t items = 1 + m.pick(owners + 1);
        for (int32_t k = 0; k < items; ++k) {
            int32_t owner = k;
            if (m.pick(10) == 0) {
                owner = m.pick(owners + 2); // a duplicate of an earlier or later owner, or unbound
            }
            std::vector<int32_t> seqs =
                owner < owners ? sequences[static_cast<size_t>(owner)] : sequence_range(100 * owner - 150, 2);
            if (m.pick(40) == 0 && k > 0) {
                seqs.back() = fragments.front().commands.front().sequence; // shared with item 0
            }
            if (m.pick(60) == 0) {
                seqs.push_back(seqs.front()); // repeated in one fragment
            }
            // Generation 2 or 3 is newer than the bound generation 1.
            fragments.push_back(m.fragment(wide_maker::owner_id(owner), 2 + m.pick(2), seqs));
            deltas.push_back(m.delta());
        }
        if (m.pick(8) == 0) {
            // The last item refused: its owner has no binding.
            fragments.back().ownerId = "unbound";
            for (command_descriptor& c : fragments.back().commands) {
                c.owner = "unbound";
            }
        }
        // One round in 20 asks for a stale revision.
        const int32_t revision = own.get_revision() - (m.pick(20) == 0 ? 1 : 0);
        // The dump taken before preparing shows that preparing never writes.
        const std::string before = store_dump(own);
        const std::shared_ptr<prepared_candidate_batch> own_batch =
            own.prepare_candidate_batch(fragments, deltas, revision);
        const std::shared_ptr<prepared_candidate_batch> derived_batch =
            derived.prepare_candidate_batch(fragments, deltas, revision);
        literal_batch reading = literal_prepare(literal, fragments, deltas, revision);
        const std::shared_ptr<prepared_candidate_batch> handles_batch =
            derived_handles(handles, reading, fragments, deltas);
        const std::string expected = whole_batch(reading, fragments, deltas);
        ASSERT_EQ(whole_batch(*handles_batch, fragments, deltas), expected) << "round " << round;
        ASSERT_EQ(whole_batch(*own_batch, fragments, deltas), expected) << "round " << round;
        ASSERT_EQ(whole_batch(*derived_batch, fragments, deltas), expected) << "round " << round;
        ASSERT_EQ(store_dump(own), before) << "round " << round;
        ASSERT_EQ(store_dump(derived), before) << "round " << round;
        ASSERT_EQ(store_dump(literal), before) << "round " << round;
        // Counts rounds whose batch was refused at prepare.
        refused_items += own_batch->is_ok() ? 0 : 1;

        // One field changed: the same answer from every reading, and the same refusal at commit.
        std::vector<fragment_descriptor> changed_fragments = fragments;
        std::vector<resource_delta> changed_deltas = deltas;
        change_one_field(m, changed_fragments, changed_deltas);
        // The literal matcher is the reference for every class's matches_inputs.
        const bool literal_match = literal_batch_matches(reading, changed_fragments, changed_deltas);
        ASSERT_EQ(own_batch->matches_inputs(changed_fragments, changed_deltas), literal_match)
            << "round " << round;
        ASSERT_EQ(derived_batch->matches_inputs(changed_fragments, changed_deltas), literal_match)
            << "round " << round;
        // When the changed inputs still match, for instance after a surface change, this commit
        // can succeed, and the later commit then meets a consumed batch.
        if (m.pick(3) == 0) {
            const std::string r =
                result_text(literal_commit(literal, reading, changed_fragments, changed_deltas));
            ASSERT_EQ(result_text(own.commit_candidate_batch(own_batch, changed_fragments, changed_deltas)),
                      r)
                << "round " << round;
            ASSERT_EQ(
                result_text(derived.commit_candidate_batch(derived_batch, changed_fragments, changed_deltas)),
                r)
                << "round " << round;
            ASSERT_EQ(
                result_text(handles.commit_candidate_batch(handles_batch, changed_fragments, changed_deltas)),
                r)
                << "round " << round;
        }
        // The store changed in between: an admission or a close makes the batch stale, a validation not,
        // and neither do the public appends and key registrations, which move no revision.
        switch (m.pick(18)) {
        case 0: {
            const fragment_descriptor f = make_fragment("late", 1, sequence_range(5000, 2));
            for (retained_resource_store* s : stores) {
                s->bind_owner(f, make_delta(), s->get_revision());
            }
            break;
        }
        case 1:
            for (retained_resource_store* s : stores) {
                s->validate_update(fragments.front(), deltas.front(), s->get_revision());
            }
            break;
        case 2:
            for (retained_resource_store* s : stores) {
                s->close();
            }
            break;
        case 3:
            for (retained_resource_store* s : stores) {
                s->push_paint(make_paint("pushed"));
                s->push_image(make_image("a", 9));
            }
            break;
        case 4: {
            const std::string key = format_identity_key("binding", wide_maker::owner_id(m.pick(owners)), 0);
            // The row ranges over -1..owners-1.
            const int32_t row = m.pick(owners + 1) - 1;
            for (retained_resource_store* s : stores) {
                s->register_index_key(key, row);
            }
            break;
        }
        case 5: {
            const int32_t row = m.pick(8);
            const command_descriptor c = plain_command(m.pick(600) - 150, wide_maker::owner_id(0));
            for (retained_resource_store* s : stores) {
                // Row draws of 0..7 can fall outside the stored commands; every store gets the
                // same call and must answer alike.
                s->overwrite_command(row, c, -1, -1, -1, -1, -1);
            }
            break;
        }
        case 6: {
            const command_descriptor c = plain_command(m.pick(600) - 150, wide_maker::owner_id(0));
            for (retained_resource_store* s : stores) {
                s->push_command(m.pick(2), c, 0, -1, -1, -1, -1);
            }
            break;
        }
        case 7: {
            const char* const kinds[] = {"paint", "image-latest", "image-generation", "clip",
                                         "command-sequence"};
            const std::string key =
                format_identity_key(kinds[m.pick(5)], m.pick(2) == 0 ? "p0" : "a", m.pick(3));
            const int32_t row = m.pick(20) - 1;
            for (retained_resource_store* s : stores) {
                s->register_index_key(key, row);
            }
            break;
        }
        default:
            break;
        }
        // The literal commit gives the expected text for all three classes.
        const std::string r = result_text(literal_commit(literal, reading, fragments, deltas));
        const operation_result result = own.commit_candidate_batch(own_batch, fragments, deltas);
        ASSERT_EQ(result_text(result), r) << "round " << round;
        ASSERT_EQ(result_text(derived.commit_candidate_batch(derived_batch, fragments, deltas)), r)
            << "round " << round;
        ASSERT_EQ(result_text(handles.commit_candidate_batch(handles_batch, fragments, deltas)), r)
            << "round " << round;
        committed += result.ok ? 1 : 0;
        // A second commit must answer alike too: consumed after success, otherwise the same
        // refusal.
        const std::string again = result_text(literal_commit(literal, reading, fragments, deltas));
        ASSERT_EQ(result_text(own.commit_candidate_batch(own_batch, fragments, deltas)), again)
            << "round " << round;
        ASSERT_EQ(result_text(derived.commit_candidate_batch(derived_batch, fragments, deltas)), again)
            << "round " << round;
        ASSERT_EQ(result_text(handles.commit_candidate_batch(handles_batch, fragments, deltas)), again)
            << "round " << round;
        // Each store refuses the other's batch alike.
        ASSERT_EQ(result_text(own.commit_candidate_batch(derived_batch, fragments, deltas)),
                  result_text(derived.commit_candidate_batch(own_batch, fragments, deltas)))
            << "round " << round;
        // After the commits, the handles still match the reading, consumed flag included.
        ASSERT_EQ(whole_batch(*own_batch, fragments, deltas), whole_batch(reading, fragments, deltas))
            << "round " << round;
        ASSERT_EQ(whole_batch(*derived_batch, fragments, deltas), whole_batch(reading, fragments, deltas))
            << "round " << round;
        ASSERT_EQ(store_dump(own), store_dump(literal)) << "round " << round;
        ASSERT_EQ(store_dump(derived), store_dump(literal)) << "round " << round;
        ASSERT_EQ(store_dump(handles), store_dump(literal)) << "round " << round;
    }
    // Both outcomes must occur in over a tenth of the 2500 rounds, more than 250 each, so the
    // generator reaches committing and refusing batches alike.
    EXPECT_GT(committed, rounds / 10);
    EXPECT_GT(refused_items, rounds / 10);
}

// 4096 owners of 16 commands each (o0 also holding one image), updated by one batch whose deltas bring
// 16 new images each under ids of their own, with bytes beyond the key alphabet, that the next item
// references: 4096 items, 65536 commands and 65536 delta entries pass the batch's own limits, and the
// last item crosses the store's entry limit by one. One more delta entry crosses the batch's limit
// instead; one fewer reaches every store limit exactly: 65536 entries, 65536 commands, 4096 owners and
// 200704 index nodes (4096 "binding", 65536 "command-sequence" and two keys per image). The store's own
// class, a derived store that replaces nothing and the literal reading answer alike.
TEST(FastPathDifferential, OwnDerivedAndLiteralAgreeAtEveryLimit) {
    constexpr int32_t owners = 4096;
    constexpr int32_t commands_each = 16;
    retained_resource_store own(test_surface);
    plain_derived_store derived(test_surface);
    retained_resource_store literal(test_surface);
    retained_resource_store* const stores[] = {&own, &derived, &literal};
    std::vector<fragment_descriptor> fragments;
    std::vector<resource_delta> deltas;
    // A byte outside the key alphabet sits between the owner and the image number.
    const auto image_id = [](int32_t k, int32_t i) {
        return "i" + std::to_string(k) + "\x01" + std::to_string(i);
    };
    for (int32_t k = 0; k < owners; ++k) {
        fragment_descriptor f =
            make_fragment("o" + std::to_string(k), 1, sequence_range(commands_each * k, commands_each));
        resource_delta bound = make_delta();
        if (k == 0) {
            // o0's stored image is the one entry beyond the batch's 65536, so the last item
            // crosses the store limit.
            bound.images.push_back(make_image("stored", 1));
        }
        for (retained_resource_store* s : stores) {
            ASSERT_TRUE(s->bind_owner(f, bound, s->get_revision()).ok);
        }
        f.generation = 2;
        resource_delta d = make_delta();
        for (int32_t i = 0; i < commands_each; ++i) {
            d.images.push_back(make_image(image_id(k, i), 1));
            // An image of the item itself or of the one before it.
            command_descriptor& c = f.commands[static_cast<size_t>(i)];
            c.kind = "image";
            // Item 0 references its own images, and later items reference their own for even i and
            // the previous item's for odd i.
            c.resourceId = image_id(k == 0 ? 0 : k - i % 2, i);
            c.imageGeneration = 1;
        }
        fragments.push_back(f);
        deltas.push_back(d);
    }
    const std::string over_store =
        "retained resource candidate batch item 4095: retained resource store exceeds "
        "65536 entries/commands or 64 MiB";
    const std::string over_batch =
        "retained resource candidate batch exceeds 65536 commands or delta entries";
    std::vector<resource_delta> more = deltas;
    more.back().images.push_back(make_image("one-more", 1));
    std::vector<resource_delta> fewer = deltas;
    // Removing item 4095's image 15 still leaves its command 15 resolved, because odd i references
    // item 4094.
    fewer.back().images.pop_back();
    // The two refusals change nothing, so the fewer run starts from the same bound stores and
    // commits 65535 images.
    for (const auto& [lists, message] : {std::pair{&deltas, over_store}, std::pair{&more, over_batch},
                                         std::pair{&fewer, std::string("ok")}}) {
        const int32_t revision = own.get_revision();
        const std::shared_ptr<prepared_candidate_batch> own_batch =
            own.prepare_candidate_batch(fragments, *lists, revision);
        const std::shared_ptr<prepared_candidate_batch> derived_batch =
            derived.prepare_candidate_batch(fragments, *lists, revision);
        literal_batch reading = literal_prepare(literal, fragments, *lists, revision);
        EXPECT_EQ(reading.message, message);
        const std::string expected = whole_batch(reading, fragments, *lists);
        ASSERT_EQ(whole_batch(*own_batch, fragments, *lists), expected);
        ASSERT_EQ(whole_batch(*derived_batch, fragments, *lists), expected);
        const std::string r = result_text(literal_commit(literal, reading, fragments, *lists));
        ASSERT_EQ(result_text(own.commit_candidate_batch(own_batch, fragments, *lists)), r);
        ASSERT_EQ(result_text(derived.commit_candidate_batch(derived_batch, fragments, *lists)), r);
        ASSERT_EQ(store_dump(own), store_dump(literal));
        ASSERT_EQ(store_dump(derived), store_dump(literal));
    }
    // 65535 batch images plus the stored one make 65536 entries.
    EXPECT_EQ(own.get_entry_count(), 65536);
    EXPECT_EQ(own.get_command_count(), 65536);
    EXPECT_EQ(own.get_owner_count(), 4096);
    // 4096 binding keys, 65536 sequence keys and 2 x 65536 image keys add up to 200704.
    EXPECT_EQ(own.get_index_node_count(), 200704);
}

std::string handle_dump(prepared_admission& h) {
    return (h.is_ok() ? "ok " : "refused ") + h.get_message() + " r" +
           std::to_string(h.get_expected_revision()) +
           (h.get_kind() == admission_bind ? " bind " : " update ") +
           std::to_string(h.get_validation_count()) + " " +
           std::to_string(h.get_explicit_comparison_count()) + " " +
           std::to_string(h.get_payload_comparison_count()) + " " +
           std::to_string(h.get_lookup_probe_count()) + (h.is_consumed() ? " consumed" : "");
}

// Prepared single admissions of the store's own class, of a derived store that replaces nothing and, on
// a third store, handles of a derived class made from the own store's preflight: the same handles,
// rebuilt results, comparisons, commit results, counters and rows, with one field changed, the wrong
// kind, the store changed in between, a second commit and another store's handle.
TEST(FastPathDifferential, PreparedAdmissionsOfOwnAndDerivedClassesAgree) {
    // Stores persist across rounds and are rebuilt only after a close, when the nine owners'
    // committed generations are reset too.
    constexpr int rounds = 3000;
    wide_maker m(4242);
    int committed = 0;
    std::unique_ptr<retained_resource_store> own_store;
    std::unique_ptr<retained_resource_store> derived_store;
    std::unique_ptr<retained_resource_store> handles_store;
    std::vector<int32_t> generations;
    for (int round = 0; round < rounds; ++round) {
        if (own_store == nullptr || own_store->get_state() == "closed") {
            own_store = std::make_unique<retained_resource_store>(test_surface);
            derived_store = std::make_unique<plain_derived_store>(test_surface);
            handles_store = std::make_unique<retained_resource_store>(test_surface);
            generations.assign(9, 0);
        }
        retained_resource_store& own = *own_store;
        retained_resource_store& derived = *derived_store;
        retained_resource_store& handles = *handles_store;
        retained_resource_store* const stores[] = {&own, &derived, &handles};
        // Once nine owners are bound, one round in 40 closes every store.
        if (own.get_owner_count() >= 9 && m.pick(40) == 0) {
            for (retained_resource_store* s : stores) {
                s->close(); // the handles then are stale
            }
        }
        const int32_t k = m.pick(9);
        // One round in four draws the kind at random, which can bind a bound owner or update an
        // unbound one; otherwise the owner's history decides.
        const bool bind = m.pick(4) == 0 ? m.pick(2) == 0 : generations[static_cast<size_t>(k)] == 0;
        // The generation is one or two above the owner's last committed generation, over three
        // sequences from the same 100k - 150 spacing.
        const fragment_descriptor f =
            m.fragment(wide_maker::owner_id(k), generations[static_cast<size_t>(k)] + 1 + m.pick(2),
                       sequence_range(100 * k - 150, 3));
        const resource_delta d = m.delta();
        const int32_t revision = own.get_revision() - (m.pick(20) == 0 ? 1 : 0);
        const auto prepare = [&](retained_resource_store& s) {
            return bind ? s.prepare_bind(f, d, revision) : s.prepare_update(f, d, revision);
        };
        const std::shared_ptr<prepared_admission> own_handle = prepare(own);
        const std::shared_ptr<prepared_admission> derived_handle = prepare(derived);
        // The handles store's preflight feeds a derived admission class.
        const std::shared_ptr<prepared_admission> derived_class = std::make_shared<plain_derived_admission>(
            retained_resource_store_test_access::token(handles),
            handles.preflight_single_admission(f, d, revision, bind), f, d, revision, bind);
        const std::string expected =
            handle_dump(*own_handle) + "\n" + result_dump(own_handle->rebuild_preflight_result(f, d));
        ASSERT_EQ(handle_dump(*derived_handle) + "\n" +
                      result_dump(derived_handle->rebuild_preflight_result(f, d)),
                  expected)
            << "round " << round;
        ASSERT_EQ(handle_dump(*derived_class) + "\n" +
                      result_dump(derived_class->rebuild_preflight_result(f, d)),
                  expected)
            << "round " << round;

        std::vector<fragment_descriptor> fs = {f};
        std::vector<resource_delta> ds = {d};
        change_one_field(m, fs, ds);
        const bool match = own_handle->matches_inputs(fs[0], ds[0]);
        ASSERT_EQ(derived_handle->matches_inputs(fs[0], ds[0]), match) << "round " << round;
        ASSERT_EQ(derived_class->matches_inputs(fs[0], ds[0]), match) << "round " << round;
        // The literal matcher again decides what every class must answer.
        ASSERT_EQ(match,
                  literal_matches(literal_record(preflight_result::construct("", 0), f, d), fs[0], ds[0]))
            << "round " << round;
        // One commit in ten passes the other kind than the one prepared.
        const admission_kind kind = m.pick(10) == 0 ? !bind : bind;
        if (m.pick(3) == 0) {
            const std::string r = result_text(own.commit_prepared_admission(own_handle, fs[0], ds[0], kind));
            ASSERT_EQ(result_text(derived.commit_prepared_admission(derived_handle, fs[0], ds[0], kind)), r);
            ASSERT_EQ(result_text(handles.commit_prepared_admission(derived_class, fs[0], ds[0], kind)), r);
        }
        // In one round in 15 a bind with a fresh owner and sequence makes the handles stale.
        if (m.pick(15) == 0) {
            const fragment_descriptor late =
                make_fragment("late" + std::to_string(round), 1, {90000 + round});
            for (retained_resource_store* s : stores) {
                s->bind_owner(late, make_delta(), s->get_revision());
            }
        }
        const operation_result result = own.commit_prepared_admission(own_handle, f, d, kind);
        ASSERT_EQ(result_text(derived.commit_prepared_admission(derived_handle, f, d, kind)),
                  result_text(result))
            << "round " << round;
        ASSERT_EQ(result_text(handles.commit_prepared_admission(derived_class, f, d, kind)),
                  result_text(result))
            << "round " << round;
        if (result.ok) {
            ++committed;
            // Only a successful commit moves the owner's generation, which the next draw builds
            // on.
            generations[static_cast<size_t>(k)] = f.generation;
        }
        // Each store must refuse the other's handle alike.
        ASSERT_EQ(result_text(own.commit_prepared_admission(derived_handle, f, d, kind)),
                  result_text(derived.commit_prepared_admission(own_handle, f, d, kind)))
            << "round " << round;
        // A second commit must answer alike on every store.
        const std::string again = result_text(own.commit_prepared_admission(own_handle, f, d, kind));
        ASSERT_EQ(result_text(derived.commit_prepared_admission(derived_handle, f, d, kind)), again);
        ASSERT_EQ(result_text(handles.commit_prepared_admission(derived_class, f, d, kind)), again);
        ASSERT_EQ(handle_dump(*derived_handle), handle_dump(*own_handle)) << "round " << round;
        ASSERT_EQ(handle_dump(*derived_class), handle_dump(*own_handle)) << "round " << round;
        ASSERT_EQ(store_dump(derived), store_dump(own)) << "round " << round;
        ASSERT_EQ(store_dump(handles), store_dump(own)) << "round " << round;
    }
    EXPECT_GT(committed, rounds / 10);
}

} // namespace
} // namespace vuro
