#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/meddling_store.h"

#include "foundation/format.h"
#include "retained/records/id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;

std::string sequence_key(int32_t sequence) {
    return format_identity_key("command-sequence", "", sequence);
}

// A store with owner "a" bound to three plain commands (revision 1).
class ApplyAdmission : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1, 2, 3}), make_delta(), 0).ok);
    }

    preflight_result preflight(const fragment_descriptor& fragment, const resource_delta& delta,
                               admission_kind kind) {
        return store.preflight_single_admission(fragment, delta, store.get_revision(), kind);
    }

    retained_resource_store store{test_surface};
};

TEST_F(ApplyAdmission, BindAppendsOwnerCommandsAndKeys) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    fragment_descriptor fragment = make_fragment("b", 4, {20, 21});
    fragment.commands[1].paintId = "p";
    const int32_t nodes_before = store.get_index_node_count();

    const preflight_result pf = preflight(fragment, delta, admission_bind);
    ASSERT_TRUE(pf.ok);
    const operation_result result = store.commit_admission(pf, admission_bind);
    expect_result(result, true, 2, 1, 0, 0, "ok");

    EXPECT_EQ(store.get_owner_count(), 2);
    EXPECT_EQ(store.get_command_count(), 5);
    EXPECT_EQ(store.get_index_node_count(), nodes_before + 1 + 1 + 2); // paint, binding, two sequences
    EXPECT_EQ(store.find_owner_row("b"), 1);
    EXPECT_EQ(store.get_owner_generation(1), 4);
    EXPECT_EQ(store.find_exact_command(fragment.commands[0]), 3); // first command row = rows before the bind
    EXPECT_EQ(store.find_exact_command(fragment.commands[1]), 4);
    EXPECT_EQ(store.find_index_key(sequence_key(21)), 4);
    EXPECT_EQ(store.get_command_owner_row(4), 1);
    EXPECT_EQ(store.get_owner_command_paint_row(1, 1), 0);
    EXPECT_EQ(store.get_owner_command_paint_row(1, 0), -1);
}

TEST_F(ApplyAdmission, UpdateRewritesItsOwnerRowsInPlace) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    delta.clips = {make_clip("c")};
    fragment_descriptor newer = make_fragment("a", 2, {1, 2, 3});
    newer.commands[0].paintId = "p";
    newer.commands[2].clipId = "c";
    newer.commands[2].opaqueText1 = "changed";
    const int32_t nodes_before = store.get_index_node_count();

    expect_result(store.update_owner(newer, delta, 1), true, 2, 2, 0, 0, "ok");

    EXPECT_EQ(store.get_owner_count(), 1);
    EXPECT_EQ(store.find_owner_row("a"), 0);
    EXPECT_EQ(store.get_owner_generation(0), 2);
    EXPECT_EQ(store.get_command_count(), 3);
    EXPECT_EQ(store.get_index_node_count(), nodes_before + 2); // only the paint and the clip
    EXPECT_EQ(store.find_exact_command(newer.commands[0]), 0);
    EXPECT_EQ(store.find_exact_command(newer.commands[2]), 2);
    EXPECT_EQ(store.find_exact_command(make_fragment("a", 1, {1, 2, 3}).commands[2]), -1);
    EXPECT_EQ(store.get_command_paint_row(0), 0);
    EXPECT_EQ(store.get_command_clip_row(2), 0);
    EXPECT_EQ(store.get_command_owner_row(2), 0);
}

TEST_F(ApplyAdmission, DeltaOfKnownResourcesAddsNoRowsButStillCommits) {
    resource_delta delta = make_delta();
    delta.images = {make_image("i", 1)};
    ASSERT_TRUE(store.update_owner(make_fragment("a", 2, {1, 2, 3}), delta, 1).ok);
    const int32_t nodes = store.get_index_node_count();
    const int32_t payload = store.get_payload_bytes();
    const int32_t images = store.get_image_count();

    expect_result(store.update_owner(make_fragment("a", 3, {1, 2, 3}), delta, 2), true, 3, 0, 1, 1, "ok");
    EXPECT_EQ(store.get_index_node_count(), nodes);
    EXPECT_EQ(store.get_payload_bytes(), payload);
    EXPECT_EQ(store.get_image_count(), images);
    EXPECT_EQ(store.get_admission_count(), 3);
}

TEST_F(ApplyAdmission, TwoGenerationsOfOneImageInOneAdmission) {
    resource_delta delta = make_delta();
    delta.images = {make_image("i", 1), make_image("i", 2)};
    ASSERT_TRUE(store.update_owner(make_fragment("a", 2, {1, 2, 3}), delta, 1).ok);
    EXPECT_EQ(store.get_image_count(), 2);
    EXPECT_EQ(store.get_payload_bytes(), 8);
    EXPECT_EQ(store.find_index_key(format_identity_key("image-generation", "i", 1)), 0);
    EXPECT_EQ(store.find_index_key(format_identity_key("image-latest", "i", 0)), 1);
}

// A bind that would register a "command-sequence" key again is refused by every bind operation with
// the same text, so every stored command stays reachable through its key.
TEST_F(ApplyAdmission, SequenceReuseIsRefusedAndEveryKeyKeepsItsRow) {
    struct row {
        fragment_descriptor fragment;
        std::string message;
    };
    // The range 10..20 of c's listed first and last commands misses a's 1..3, so only its command 2
    // collides.
    const std::vector<row> rows = {
        {make_fragment("b", 1, {50, 50}), "retained resource owner b repeats command sequence 50"},
        {make_fragment("c", 1, {10, 2, 20}),
         "retained resource owner c command sequence 2 is already used by a"},
    };
    const fragment_descriptor a = make_fragment("a", 1, {1, 2, 3});
    const store_snapshot before = store_snapshot::of(store);
    for (const row& r : rows) {
        expect_refused(store.validate_bind(r.fragment, make_delta(), 1), 1, r.message);
        const std::shared_ptr<prepared_admission> handle = store.prepare_bind(r.fragment, make_delta(), 1);
        EXPECT_FALSE(handle->is_ok());
        EXPECT_EQ(handle->get_message(), r.message);
        expect_refused(store.commit_prepared_bind(handle, r.fragment, make_delta()), 1, r.message);
        expect_refused(store.bind_owner(r.fragment, make_delta(), 1), 1, r.message);
        EXPECT_EQ(store_snapshot::of(store), before);
        EXPECT_EQ(store.get_command_count(), 3);
        EXPECT_EQ(store.get_owner_count(), 1);
    }
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(store.find_index_key(sequence_key(i + 1)), i);
        EXPECT_EQ(store.find_exact_command(a.commands[static_cast<size_t>(i)]), i);
        EXPECT_EQ(store.find_exact_command_owner(a.commands[static_cast<size_t>(i)]), 0);
    }
}

TEST_F(ApplyAdmission, CommitResultCarriesItsOwnCountersAndTheGettersTheTotals) {
    resource_delta first = make_delta();
    first.paints = {make_paint("p"), make_paint("q")};
    resource_delta second = make_delta();
    second.paints = {make_paint("p"), make_paint("r")};
    expect_result(store.commit_admission(preflight(make_fragment("a", 2, {1, 2, 3}), first, admission_update),
                                         admission_update),
                  true, 2, 2, 0, 0, "ok");
    expect_result(
        store.commit_admission(preflight(make_fragment("a", 3, {1, 2, 3}), second, admission_update),
                               admission_update),
        true, 3, 1, 1, 0, "ok");
    EXPECT_EQ(store.get_validation_count(), 3);
    EXPECT_EQ(store.get_explicit_comparison_count(), 1);
    EXPECT_EQ(store.get_admission_count(), 3);
}

// Twin stores commit the same admission, one with 1000 more lookup probes: the probe totals differ by
// exactly that, and both also count the chain nodes their key registrations walk.
TEST_F(ApplyAdmission, CommitAddsLookupProbesBesidesRegistrationProbes) {
    retained_resource_store twin(test_surface);
    ASSERT_TRUE(twin.bind_owner(make_fragment("a", 1, {1, 2, 3}), make_delta(), 0).ok);
    const std::string paint_key = format_identity_key("paint", "p", 0);
    std::string filler;
    for (int32_t i = 0; filler.empty() || hash_index_key(filler, 8192) != hash_index_key(paint_key, 8192);
         ++i) {
        filler = "filler:" + std::to_string(i);
    }
    store.register_index_key(filler, 0);
    twin.register_index_key(filler, 0);

    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    preflight_result pf = preflight(make_fragment("b", 1, {9}), delta, admission_bind);
    ASSERT_TRUE(pf.ok);
    const int64_t lookup_probes = pf.lookup_probes;
    EXPECT_GE(lookup_probes, 1); // the paint's lookup passed the filler
    const int32_t before = twin.get_index_probe_total();
    ASSERT_TRUE(twin.commit_admission(pf, admission_bind).ok);
    EXPECT_GE(twin.get_index_probe_total(), before + lookup_probes + 1); // + the paint key's registration
    pf.lookup_probes += 1000;
    ASSERT_TRUE(store.commit_admission(pf, admission_bind).ok);
    EXPECT_EQ(store.get_index_probe_total(), twin.get_index_probe_total() + 1000);
}

TEST_F(ApplyAdmission, StagingKeysNewResourcesByUnifiedRow) {
    resource_delta stored = make_delta();
    stored.images = {make_image("kept", 1)};
    stored.paints = {make_paint("s")};
    ASSERT_TRUE(store.update_owner(make_fragment("a", 2, {1, 2, 3}), stored, 1).ok);

    staging_tables st(64);
    preflight_result first = preflight_result::construct("x", 1);
    first.new_paints = {make_paint("p0"), make_paint("p1")};
    first.new_images = {make_image("kept", 2), make_image("fresh", 1)};
    first.new_glyphs = {make_glyph(glyph_id('a'))};
    store.stage_admission(first, st);
    EXPECT_EQ(st.staged_index_nodes, 2 + 1 + 2 + 1); // paints, stored image id, new image id, glyph
    EXPECT_EQ(st.staged_payload_bytes, 4 + 4 + 4);
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("paint", "p1", 0)), 2); // one stored paint
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("image-latest", "fresh", 0)), 2);
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("glyph", glyph_id('a'), 0)), 0); // none stored

    preflight_result second = preflight_result::construct("y", 1);
    second.new_images = {make_image("fresh", 2)};
    second.new_clips = {make_clip("c")};
    second.new_transforms = {make_transform("t")};
    store.stage_admission(second, st);
    EXPECT_EQ(st.staged_index_nodes, 6 + 1 + 1 + 1); // an id staged earlier adds only its generation
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("image-latest", "fresh", 0)), 3);
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("clip", "c", 0)), 0);
    EXPECT_EQ(st.images.size(), 3u);
    EXPECT_EQ(st.owner_ids.node_count(), 0);
    EXPECT_EQ(st.command_sequences.node_count(), 0);
}

// An image's "image-generation" key is staged before its "image-latest" key, and a key joins the front
// of its chain: in a staging of one bucket the probes show the order of the chain.
TEST_F(ApplyAdmission, StagedImageKeysJoinTheirChainGenerationFirst) {
    staging_tables st(1);
    preflight_result pf = preflight_result::construct("x", 1);
    pf.new_images = {make_image("i", 1), make_image("j", 1)};
    store.stage_admission(pf, st);
    EXPECT_EQ(st.resource_keys.probes, 2); // j's "image-latest" looked for behind i's two keys
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("image-latest", "j", 0)), 1);
    EXPECT_EQ(st.resource_keys.probes, 3);
    EXPECT_EQ(st.resource_keys.find_key(format_identity_key("image-generation", "i", 1)), 0);
    EXPECT_EQ(st.resource_keys.probes, 7);
}

// Results outside the admission protocol are refused whole, never half written.
TEST_F(ApplyAdmission, CommitRefusesResultsThatCannotBeApplied) {
    const preflight_result good = preflight(make_fragment("a", 2, {1, 2, 3}), make_delta(), admission_update);
    ASSERT_TRUE(good.ok);
    preflight_result not_ok = preflight_result::construct("a", 2);
    preflight_result unbound = good;
    unbound.binding.owner_id = "nobody";
    preflight_result longer = good;
    longer.binding.commands.push_back(plain_command(4, "a"));
    for (std::vector<int32_t>* rows :
         {&longer.binding.paint_rows, &longer.binding.image_rows, &longer.binding.glyph_rows,
          &longer.binding.clip_rows, &longer.binding.transform_rows}) {
        rows->push_back(-1);
    }
    preflight_result misaligned = good;
    misaligned.binding.clip_rows.pop_back();
    struct row {
        const preflight_result* pf;
        admission_kind kind;
        std::string message;
    };
    const std::string misfit = "retained resource admission does not fit the store's tables";
    const std::vector<row> rows = {{&not_ok, admission_bind, "preflight-not-complete"},
                                   {&unbound, admission_update, misfit},
                                   {&longer, admission_update, misfit},
                                   {&misaligned, admission_bind, misfit}};
    const store_snapshot before = store_snapshot::of(store);
    for (const row& r : rows) {
        expect_refused(store.commit_admission(*r.pf, r.kind), 1, r.message);
        store.apply_admission(*r.pf, r.kind);
        EXPECT_EQ(store_snapshot::of(store), before) << r.message;
    }
}

// Every resolved row must be -1 or a row of its kind once the admission's own new resources are
// appended; anything else is refused before a single row is written.
TEST_F(ApplyAdmission, CommitRefusesResolvedRowsThatWillNotExist) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    fragment_descriptor fragment = make_fragment("b", 1, {50, 51});
    fragment.commands[0].paintId = "p";
    const preflight_result bind = preflight(fragment, delta, admission_bind);
    const preflight_result update =
        preflight(make_fragment("a", 2, {1, 2, 3}), make_delta(), admission_update);
    ASSERT_TRUE(bind.ok);
    ASSERT_TRUE(update.ok);
    ASSERT_EQ(bind.binding.paint_rows, (std::vector<int32_t>{0, -1}));

    struct row {
        const preflight_result* base;
        admission_kind kind;
        std::vector<int32_t> owner_binding::*rows;
        size_t command;
        int32_t value;
        std::string message;
    };
    const std::string tail = " does not fit the store's tables";
    const int32_t largest = std::numeric_limits<int32_t>::max();
    const std::vector<row> rows = {
        {&bind, admission_bind, &owner_binding::image_rows, 0, 0,
         "retained resource admission command 0 image row 0" + tail},
        {&bind, admission_bind, &owner_binding::paint_rows, 0, 1,
         "retained resource admission command 0 paint row 1" + tail},
        {&bind, admission_bind, &owner_binding::glyph_rows, 1, -2,
         "retained resource admission command 1 glyph row -2" + tail},
        {&bind, admission_bind, &owner_binding::clip_rows, 1, 0,
         "retained resource admission command 1 clip row 0" + tail},
        {&update, admission_update, &owner_binding::transform_rows, 2, largest,
         "retained resource admission command 2 transform row 2147483647" + tail},
    };
    const store_snapshot before = store_snapshot::of(store);
    for (const row& r : rows) {
        preflight_result made_up = *r.base;
        (made_up.binding.*r.rows)[r.command] = r.value;
        expect_refused(store.commit_admission(made_up, r.kind), 1, r.message);
        store.apply_admission(made_up, r.kind);
        EXPECT_EQ(store_snapshot::of(store), before) << r.message;
        EXPECT_EQ(store.get_command_count(), 3);
        EXPECT_EQ(store.get_owner_count(), 1);
        EXPECT_EQ(store.get_admission_count(), 1);
        EXPECT_EQ(store.get_command_owner_row(3), -1); // no command row was appended
        EXPECT_EQ(store.get_owner_generation(0), 1) << r.message; // nor was a's row rewritten
        EXPECT_EQ(store.get_command_transform_row(2), -1) << r.message;
    }

    // A row of the admission's own new paint fits.
    expect_result(store.commit_admission(bind, admission_bind), true, 2, 1, 0, 0, "ok");
    EXPECT_EQ(store.get_command_paint_row(3), 0);
}

// A derived store whose paint push closes the store after the paint is appended.
class closing_store : public retained_resource_store {
  public:
    closing_store() : retained_resource_store(test_surface) {}

    void push_paint(const paint_descriptor& paint) override {
        retained_resource_store::push_paint(paint);
        close();
    }
};

// The tables an update found its owner in are gone once an overriding push closes the store: the
// owner and command rows are then left unwritten instead of being written past the emptied columns.
TEST(ApplyAdmissionDerived, UpdateWritesNoOwnerRowsAfterAPushClosedTheStore) {
    closing_store store;
    ASSERT_TRUE(store.bind_owner(make_fragment("o", 1, {1}), make_delta(), 0).ok);
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    fragment_descriptor newer = make_fragment("o", 2, {1});
    newer.commands[0].paintId = "p";

    store.update_owner(newer, delta, 1);
    EXPECT_EQ(store.get_state(), "closed");
    EXPECT_EQ(store.get_owner_count(), 0);
    EXPECT_EQ(store.get_command_count(), 0);
    EXPECT_EQ(store.get_command_owner_row(0), -1);
}

// A close run from inside a bind's pushes, after the paint's push or between the two keys of the image's
// push, leaves the store as a close does: the resources after it are not pushed into the emptied tables,
// no key names a row that is gone, and the payload counter stays at 0.
TEST(ApplyAdmissionDerived, APushThatClosesTheStoreLeavesItEmpty) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    delta.images = {make_image("i", 1)};
    delta.glyphs = {make_glyph(glyph_id('a'))};
    const fragment_descriptor fragment = make_fragment("o", 1, {1});

    closing_store after_paint;
    meddling_store inside_image;
    inside_image.awaited_key = format_identity_key("image-generation", "i", 1);
    inside_image.meddle = [](meddling_store& s) { return std::to_string(s.close()); };
    for (retained_resource_store* store : {static_cast<retained_resource_store*>(&after_paint),
                                           static_cast<retained_resource_store*>(&inside_image)}) {
        SCOPED_TRACE(store == &after_paint ? "closed after the paint's push" : "closed inside the image's push");
        store->bind_owner(fragment, delta, 0);
        EXPECT_EQ(store->get_state(), "closed");
        EXPECT_EQ(store->get_index_node_count(), 0);
        EXPECT_EQ(store->get_entry_count(), 0);
        EXPECT_EQ(store->get_paint_count(), 0);
        EXPECT_EQ(store->get_image_count(), 0);
        EXPECT_EQ(store->get_glyph_count(), 0);
        EXPECT_EQ(store->get_payload_bytes(), 0);
    }
}

// A derived store that keeps its paints elsewhere: its paint push appends nothing.
class paints_elsewhere_store : public retained_resource_store {
  public:
    paints_elsewhere_store() : retained_resource_store(test_surface) {}

    void push_paint(const paint_descriptor&) override {}
};

// Fewer rows than the admission's pushes give name nothing else, so the owner and command rows are written
// as the preflight resolved them.
TEST(ApplyAdmissionDerived, APushThatAppendsNothingLeavesTheOwnerRowsWritten) {
    paints_elsewhere_store store;
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    fragment_descriptor fragment = make_fragment("o", 1, {1});
    fragment.commands[0].paintId = "p";

    ASSERT_TRUE(store.bind_owner(fragment, delta, 0).ok);
    EXPECT_EQ(store.get_paint_count(), 0);
    EXPECT_EQ(store.get_owner_count(), 1);
    EXPECT_EQ(store.get_command_count(), 1);
    EXPECT_EQ(store.get_command_paint_row(0), 0);
}

// A derived store whose owner lookup answers a fixed row.
class misdirecting_store : public retained_resource_store {
  public:
    explicit misdirecting_store(int32_t answer) : retained_resource_store(test_surface), answer(answer) {}

    int32_t find_owner_row(const std::string&) override { return answer; }

  private:
    int32_t answer;
};

// The row an overriding lookup answers is checked before anything is written in it.
TEST(ApplyAdmissionDerived, UpdateWritesNoOwnerRowsAtALookedUpRowThatDoesNotFit) {
    for (const int32_t answer : {-1, 1, std::numeric_limits<int32_t>::max()}) {
        misdirecting_store store(answer);
        const fragment_descriptor bound = make_fragment("o", 1, {1});
        ASSERT_TRUE(store.bind_owner(bound, make_delta(), 0).ok);
        resource_delta delta = make_delta();
        delta.paints = {make_paint("p")};
        fragment_descriptor newer = make_fragment("o", 2, {1});
        newer.commands[0].paintId = "p";

        store.update_owner(newer, delta, 1);
        EXPECT_EQ(store.get_paint_count(), 1) << answer;
        EXPECT_EQ(store.get_owner_count(), 1) << answer;
        EXPECT_EQ(store.get_owner_generation(0), 1) << answer;
        EXPECT_EQ(store.find_exact_command(bound.commands[0]), 0) << answer;
        EXPECT_EQ(store.get_command_paint_row(0), -1) << answer;
        EXPECT_EQ(store.get_command_count(), 1) << answer;
    }
}

// A bind whose paint push closes the store writes no owner or command rows and registers no keys into
// the emptied store, where its commands would name a paint row that no longer exists; also when the
// store is at the largest revision, which closing it cannot advance.
TEST(ApplyAdmissionDerived, BindWritesNoOwnerRowsAfterAPushClosedTheStore) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    fragment_descriptor fragment = make_fragment("o", 1, {1, 2});
    fragment.commands[0].paintId = "p";

    for (const bool at_largest_revision : {false, true}) {
        SCOPED_TRACE(at_largest_revision ? "applied at the largest revision" : "committed");
        closing_store store;
        if (at_largest_revision) {
            const preflight_result pf = store.preflight_single_admission(fragment, delta, 0, admission_bind);
            ASSERT_TRUE(pf.ok);
            access::set_revision(store, std::numeric_limits<int32_t>::max());
            store.apply_admission(pf, admission_bind);
        } else {
            store.bind_owner(fragment, delta, 0);
        }
        EXPECT_EQ(store.get_state(), "closed");
        EXPECT_EQ(store.get_owner_count(), 0);
        EXPECT_EQ(store.get_command_count(), 0);
        EXPECT_EQ(store.get_command_owner_row(0), -1);
        EXPECT_EQ(store.find_owner_row("o"), -1);
        EXPECT_EQ(store.get_index_node_count(), 0) << "no binding or command-sequence key";
    }
}

// Operations run while a bind of o (commands 1 and 2, the first painted with the bind's own paint x)
// is half written, just after its paint key, its "binding" key or its first "command-sequence" key is
// registered, in a store where a (command 10) is bound at revision 1: every check, preparation and
// commit is refused as stale although the revision has not moved yet, and a handle or batch prepared
// at revision 1, before the bind, is left unconsumed; an admission applied directly reads nothing past
// the owner columns and writes no owner's rows between the bind's own; a close stops the bind's writes.
TEST(ApplyAdmissionDerived, OperationsInsideABindsRowsLeaveEveryColumnAligned) {
    paint_descriptor bound_paint = make_paint("x");
    bound_paint.red = 11;
    fragment_descriptor bound = make_fragment("o", 1, {1, 2});
    bound.commands[0].paintId = "x";
    resource_delta bound_delta = make_delta();
    bound_delta.paints = {bound_paint};
    const fragment_descriptor newer = make_fragment("o", 2, {1, 2});
    const fragment_descriptor other = make_fragment("p", 7, {5});
    const fragment_descriptor unrelated = make_fragment("q", 1, {7});
    const fragment_descriptor a_bound = make_fragment("a", 1, {10});
    // a's next generation brings an x of its own, whose fields differ from the bind's.
    fragment_descriptor a_newer = make_fragment("a", 2, {10});
    a_newer.commands[0].paintId = "x";
    resource_delta a_delta = make_delta();
    a_delta.paints = {make_paint("x")};
    retained_resource_store twin(test_surface);
    ASSERT_TRUE(twin.bind_owner(a_bound, make_delta(), 0).ok);
    ASSERT_TRUE(twin.bind_owner(bound, bound_delta, 1).ok);
    const preflight_result admitted_update =
        twin.preflight_single_admission(newer, make_delta(), 2, admission_update);
    ASSERT_TRUE(admitted_update.ok);
    const preflight_result admitted_bind = twin.preflight_single_admission(other, make_delta(), 2, admission_bind);
    ASSERT_TRUE(admitted_bind.ok);

    const std::string paint_key = format_identity_key("paint", "x", 0);
    const std::string binding_key = format_identity_key("binding", "o", 0);
    const std::string first_sequence_key = sequence_key(1);
    const std::string stale = "retained resource store stale revision: expected 1, current 1";
    const std::string stale_handle = "retained resource prepared admission is stale: expected 1, current 1";
    const std::string stale_batch =
        "retained resource prepared candidate batch is stale: expected 1, current 1";
    std::shared_ptr<prepared_admission> early_update;
    std::shared_ptr<prepared_admission> early_bind;
    std::shared_ptr<prepared_candidate_batch> early_batch;
    struct row {
        std::string name;
        std::string key;
        std::function<std::string(meddling_store&)> meddle;
        std::string seen;
        bool closes;
    };
    const std::vector<row> rows = {
        {"validate_update", binding_key,
         [&](meddling_store& s) { return s.validate_update(newer, make_delta(), s.get_revision()).message; },
         stale, false},
        {"update_owner", binding_key,
         [&](meddling_store& s) { return s.update_owner(newer, make_delta(), s.get_revision()).message; },
         stale, false},
        {"prepare_update", binding_key,
         [&](meddling_store& s) {
             return s.prepare_update(newer, make_delta(), s.get_revision())->get_message();
         },
         stale, false},
        {"prepare_candidate_batch", binding_key,
         [&](meddling_store& s) {
             return s.prepare_candidate_batch({newer}, {make_delta()}, s.get_revision())->get_message();
         },
         stale, false},
        {"commit_admission", binding_key,
         [&](meddling_store& s) { return s.commit_admission(admitted_update, admission_update).message; },
         stale, false},
        {"apply_admission", binding_key,
         [&](meddling_store& s) {
             s.apply_admission(admitted_update, admission_update);
             return std::string("applied");
         },
         "applied", false},
        {"bind_owner at the binding", binding_key,
         [&](meddling_store& s) { return s.bind_owner(other, make_delta(), s.get_revision()).message; },
         stale, false},
        {"bind_owner between the commands", first_sequence_key,
         [&](meddling_store& s) { return s.bind_owner(other, make_delta(), s.get_revision()).message; },
         stale, false},
        {"apply_admission of a bind between the commands", first_sequence_key,
         [&](meddling_store& s) {
             s.apply_admission(admitted_bind, admission_bind);
             return std::string("applied");
         },
         "applied", false},
        {"commit_prepared_update prepared before the bind", binding_key,
         [&](meddling_store& s) { return s.commit_prepared_update(early_update, a_newer, a_delta).message; },
         stale_handle, false},
        // An admission applied inside the bind and returned from must not end the bind's own mark.
        {"commit_prepared_update after a nested apply", binding_key,
         [&](meddling_store& s) {
             const preflight_result plain =
                 s.preflight_single_admission(make_fragment("a", 2, {10}), make_delta(), 1, admission_update);
             s.apply_admission(plain, admission_update);
             return s.commit_prepared_update(early_update, a_newer, a_delta).message;
         },
         stale_handle, false},
        {"commit_prepared_bind during the bind's pushes", paint_key,
         [&](meddling_store& s) {
             return s.commit_prepared_bind(early_bind, unrelated, make_delta()).message;
         },
         stale_handle, false},
        {"commit_candidate_batch during the bind's pushes", paint_key,
         [&](meddling_store& s) {
             return s.commit_candidate_batch(early_batch, {a_newer}, {a_delta}).message;
         },
         stale_batch, false},
        {"commit_candidate_batch between the commands", first_sequence_key,
         [&](meddling_store& s) {
             return s.commit_candidate_batch(early_batch, {a_newer}, {a_delta}).message;
         },
         stale_batch, false},
        {"close at the binding", binding_key, [](meddling_store& s) { return std::to_string(s.close()); },
         "1", true},
        {"close between the commands", first_sequence_key,
         [](meddling_store& s) { return std::to_string(s.close()); }, "1", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        meddling_store store;
        ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
        early_update = store.prepare_update(a_newer, a_delta, 1);
        early_bind = store.prepare_bind(unrelated, make_delta(), 1);
        early_batch = store.prepare_candidate_batch({a_newer}, {a_delta}, 1);
        ASSERT_TRUE(early_update->is_ok() && early_bind->is_ok() && early_batch->is_ok());
        store.awaited_key = r.key;
        store.meddle = r.meddle;
        ASSERT_TRUE(store.bind_owner(bound, bound_delta, 1).ok);
        EXPECT_EQ(store.seen, r.seen);
        if (r.closes) {
            EXPECT_EQ(store.get_state(), "closed");
            EXPECT_EQ(store.get_owner_count(), 0);
            EXPECT_EQ(store.get_owner_generation(0), 0);
            EXPECT_EQ(store.get_command_count(), 0);
            EXPECT_EQ(store.get_command_owner_row(0), -1);
            EXPECT_EQ(store.get_index_node_count(), 0);
            continue;
        }
        EXPECT_EQ(store.get_revision(), 2);
        EXPECT_FALSE(early_update->is_consumed());
        EXPECT_FALSE(early_bind->is_consumed());
        EXPECT_FALSE(early_batch->is_consumed());
        EXPECT_EQ(store.get_paint_count(), 1);
        EXPECT_TRUE(paint_descriptor::equals(store.get_stored_paint(0), bound_paint));
        EXPECT_EQ(store.get_owner_command_paint_row(0, 0), -1);
        EXPECT_EQ(store.get_owner_count(), 2);
        EXPECT_EQ(store.get_owner_generation(1), 1);
        EXPECT_EQ(store.get_command_count(), 3);
        EXPECT_EQ(store.find_exact_command_owner(bound.commands[0]), 1);
        EXPECT_EQ(store.find_exact_command_owner(bound.commands[1]), 1);
        EXPECT_EQ(store.get_owner_command_paint_row(1, 0), 0);
        EXPECT_EQ(store.find_owner_row("p"), -1);
        EXPECT_TRUE(store.bind_owner(other, make_delta(), store.get_revision()).ok);
        EXPECT_EQ(store.find_owner_row("p"), 2);
        EXPECT_EQ(store.get_owner_generation(2), 7);
        EXPECT_EQ(store.find_exact_command_owner(other.commands[0]), 2);
        EXPECT_EQ(store.find_exact_command(other.commands[0]), 3);
    }
}

// A prepared commit run by an override while a batch commit applies its item: the batch's item is
// already partly in the tables although the revision waits for the whole batch, so the handle or
// other batch, prepared at the same revision with another x, is refused as stale and left unconsumed,
// and the batch alone is written.
TEST(ApplyAdmissionDerived, PreparedCommitsInsideABatchCommitAreRefusedAsStale) {
    fragment_descriptor newer = make_fragment("a", 2, {10});
    newer.commands[0].paintId = "x";
    resource_delta batch_delta = make_delta();
    batch_delta.paints = {make_paint("x")};
    paint_descriptor other_paint = make_paint("x");
    other_paint.red = 11;
    resource_delta other_delta = make_delta();
    other_delta.paints = {other_paint};
    std::shared_ptr<prepared_admission> handle;
    std::shared_ptr<prepared_candidate_batch> other_batch;
    struct row {
        std::string name;
        std::function<std::string(meddling_store&)> meddle;
        std::string seen;
    };
    const std::vector<row> rows = {
        {"commit_prepared_update",
         [&](meddling_store& s) { return s.commit_prepared_update(handle, newer, other_delta).message; },
         "retained resource prepared admission is stale: expected 1, current 1"},
        {"commit_candidate_batch",
         [&](meddling_store& s) {
             return s.commit_candidate_batch(other_batch, {newer}, {other_delta}).message;
         },
         "retained resource prepared candidate batch is stale: expected 1, current 1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        meddling_store store;
        ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {10}), make_delta(), 0).ok);
        const std::shared_ptr<prepared_candidate_batch> batch =
            store.prepare_candidate_batch({newer}, {batch_delta}, 1);
        handle = store.prepare_update(newer, other_delta, 1);
        other_batch = store.prepare_candidate_batch({newer}, {other_delta}, 1);
        ASSERT_TRUE(batch->is_ok() && handle->is_ok() && other_batch->is_ok());
        store.awaited_key = format_identity_key("paint", "x", 0);
        store.meddle = r.meddle;

        expect_result(store.commit_candidate_batch(batch, {newer}, {batch_delta}), true, 2, 1, 0, 0, "ok");
        EXPECT_EQ(store.seen, r.seen);
        EXPECT_FALSE(handle->is_consumed());
        EXPECT_FALSE(other_batch->is_consumed());
        EXPECT_EQ(store.get_admission_count(), 2);
        EXPECT_EQ(store.get_paint_count(), 1);
        EXPECT_TRUE(paint_descriptor::equals(store.get_stored_paint(0), make_paint("x")));
        EXPECT_EQ(store.get_owner_generation(0), 2);
        EXPECT_EQ(store.get_owner_command_paint_row(0, 0), 0);
        EXPECT_EQ(store.get_command_count(), 1);
    }
}

TEST_F(ApplyAdmission, CommitAtTheLargestRevisionIsRefused) {
    const preflight_result pf = preflight(make_fragment("a", 2, {1, 2, 3}), make_delta(), admission_update);
    ASSERT_TRUE(pf.ok);
    const int32_t largest = std::numeric_limits<int32_t>::max();
    access::set_revision(store, largest);
    const store_snapshot before = store_snapshot::of(store);
    expect_refused(store.commit_admission(pf, admission_update), largest,
                   "retained resource store revision 2147483647 cannot advance");
    EXPECT_EQ(store_snapshot::of(store), before);
    EXPECT_EQ(access::check_admission_allowed(store),
              "retained resource store revision 2147483647 cannot advance");
}

} // namespace
} // namespace vuro
