/*
 * Checks the retained resource store's tables and index through its public pushes, finds and row
 * getters, with the test-access struct writing owner rows directly. Each test starts from a fresh
 * store, a preflight result for owner panel and an empty staging table, so pushed rows begin at 0.
 * Finds answer a unified row: stored rows come first, and staged rows follow, numbered on from the
 * stored count. Index lookups add to probe counters. Getters given rows outside their tables
 * answer an empty descriptor, -1 or 0 instead of reading past the end.
 */
#include "foundation/format.h"
#include "retained/records/canonical_identity.h"
#include "retained/records/id_index.h"
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;
// A row far past every table, used to check lookups at the very top of the int32 range.
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// Shared state handed to every find, so that staged rows and per-preflight probe counts can be
// checked alongside the store's own tables.
class StoreTables : public ::testing::Test {
  protected:
    retained_resource_store store{"main"};
    preflight_result pf = preflight_result::construct("panel", 1);
    // Staging starts empty, so a find that has no staged key falls back to the stored index.
    staging_tables st{1};
};

TEST_F(StoreTables, PushedResourcesAreFoundAndRebuiltFieldForField) {
    const paint_descriptor paint = make_paint("p1");
    const image_descriptor image = make_image("i1", 2);
    const glyph_alpha_descriptor glyph = make_glyph(glyph_id('b'));
    const clip_descriptor clip = make_clip("c1");
    const transform_descriptor transform = make_transform("t1");
    // Two other paints go in first, so p1 lands at row 2. This shows that a found row is the table
    // position and is not always 0.
    for (int i = 0; i < 2; ++i) {
        store.push_paint(make_paint("other" + std::to_string(i)));
    }
    store.push_paint(paint);
    store.push_image(image);
    store.push_glyph(glyph);
    store.push_clip(clip);
    store.push_transform(transform);

    EXPECT_EQ(store.find_paint_row(pf, st, "p1"), 2);
    EXPECT_EQ(store.find_image_row(pf, st, "i1", 2), 0);
    // Read back through the image-latest key, which the single push of i1 points at generation 2.
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "i1"), 2);
    EXPECT_EQ(store.find_glyph_row(pf, st, glyph.id), 0);
    EXPECT_EQ(store.find_clip_row(pf, st, "c1"), 0);
    EXPECT_EQ(store.find_transform_row(pf, st, "t1"), 0);

    EXPECT_TRUE(paint_descriptor::equals(store.get_stored_paint(2), paint));
    EXPECT_TRUE(image_descriptor::equals(store.get_stored_image(0), image));
    EXPECT_TRUE(glyph_alpha_descriptor::equals(store.get_stored_glyph(0), glyph));
    EXPECT_TRUE(clip_descriptor::equals(store.get_stored_clip(0), clip));
    EXPECT_TRUE(transform_descriptor::equals(store.get_stored_transform(0), transform));

    // Entry count 7 is the sum over the five tables: 3 paints plus one each of image, glyph, clip
    // and transform.
    EXPECT_EQ(store.get_paint_count(), 3);
    EXPECT_EQ(store.get_image_count(), 1);
    EXPECT_EQ(store.get_glyph_count(), 1);
    EXPECT_EQ(store.get_clip_count(), 1);
    EXPECT_EQ(store.get_transform_count(), 1);
    EXPECT_EQ(store.get_entry_count(), 7);
    // One key per resource, two for the image.
    EXPECT_EQ(store.get_index_node_count(), 8);
    // Pushes move no counter but the probe total.
    EXPECT_EQ(store.get_validation_count(), 0);
    EXPECT_EQ(store.get_payload_bytes(), 0);
    EXPECT_EQ(store.get_admission_count(), 0);
}

TEST_F(StoreTables, MissingIdentitiesAreNotFound) {
    store.push_paint(make_paint("p1"));
    store.push_image(make_image("i1", 2));
    EXPECT_EQ(store.find_paint_row(pf, st, "p2"), -1);
    // The lookup is case-sensitive: P1 builds a different key from p1.
    EXPECT_EQ(store.find_paint_row(pf, st, "P1"), -1);
    // Image rows are keyed by id and generation, so i1 at generation 1 misses although generation
    // 2 is stored.
    EXPECT_EQ(store.find_image_row(pf, st, "i1", 1), -1);
    // An unknown image answers generation 0, not -1.
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "i2"), 0);
    // A paint id is not a clip id: the key kinds keep them apart.
    EXPECT_EQ(store.find_clip_row(pf, st, "p1"), -1);
}

TEST_F(StoreTables, StoredImagesKeepTheResidentFlag) {
    image_descriptor placeholder = make_image("i1", 1);
    placeholder.state = "loading";
    // A placeholder still loading, not resident, must read back equal to what was pushed, next to
    // a resident image.
    placeholder.resident = false;
    store.push_image(make_image("i0", 1));
    store.push_image(placeholder);
    EXPECT_TRUE(store.get_stored_image(0).resident);
    EXPECT_FALSE(store.get_stored_image(1).resident);
    EXPECT_TRUE(image_descriptor::equals(store.get_stored_image(1), placeholder));
}

TEST_F(StoreTables, ImageLatestNamesTheGenerationPushedLast) {
    // Generation 3 goes in first, so the latest key ends on the older generation 1: latest means
    // last pushed, not highest.
    store.push_image(make_image("i", 3));
    store.push_image(make_image("i", 1));
    EXPECT_EQ(store.get_image_count(), 2);
    EXPECT_EQ(store.find_image_row(pf, st, "i", 3), 0);
    EXPECT_EQ(store.find_image_row(pf, st, "i", 1), 1);
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "i"), 1);
    EXPECT_EQ(store.find_index_key(format_identity_key("image-latest", "i", 0)), 1);
    // Three nodes: one generation key per push, plus one latest key whose second registration
    // replaced its value.
    EXPECT_EQ(store.get_index_node_count(), 3);
}

TEST_F(StoreTables, StoredGlyphsReportTheAdmittedFormat) {
    glyph_alpha_descriptor glyph = make_glyph(glyph_id('c'));
    // Whatever format the pushed glyph carries, the stored row reads back a8-unorm-hex.
    glyph.format = "a8-raw";
    store.push_glyph(glyph);
    EXPECT_EQ(store.get_stored_glyph(0).format, "a8-unorm-hex");
}

TEST_F(StoreTables, RegisteringAnExistingKeyOverwritesItsValue) {
    store.register_index_key("k", 5);
    // The second registration of k replaces the row and adds no node.
    store.register_index_key("k", 9);
    EXPECT_EQ(store.get_index_node_count(), 1);
    EXPECT_EQ(store.find_index_key("k"), 9);
}

// Two keys that share a bucket of the store's index, found by trying names.
std::pair<std::string, std::string> keys_in_one_bucket() {
    // Tries key1, key2 and so on with no upper bound, so this returns only once some name hashes
    // to the same one of 8192 buckets as key0.
    const int32_t target = hash_index_key("key0", 8192);
    for (int i = 1;; ++i) {
        const std::string key = "key" + std::to_string(i);
        if (hash_index_key(key, 8192) == target) {
            return {"key0", key};
        }
    }
}

TEST_F(StoreTables, LookupsAndRegistrationsCountTheirChainNodes) {
    const auto [older, newer] = keys_in_one_bucket();
    store.register_index_key(older, 1); // empty bucket: no node visited
    EXPECT_EQ(store.get_index_probe_total(), 0);
    store.register_index_key(newer, 2); // walks past the older key
    EXPECT_EQ(store.get_index_probe_total(), 1);
    store.register_index_key(older, 3); // the newer key heads the chain
    EXPECT_EQ(store.get_index_probe_total(), 3);

    // Plain finds leave the store's probe total unchanged.
    EXPECT_EQ(store.find_index_key(older), 3);
    EXPECT_EQ(store.get_index_probe_total(), 3);
    // Counted finds add the nodes they visit to pf.lookup_probes. newer heads the chain, so 1
    // node; older is second, so 2 more, for a total of 3.
    EXPECT_EQ(store.find_index_key_counted(pf, newer), 2);
    EXPECT_EQ(pf.lookup_probes, 1);
    EXPECT_EQ(store.find_index_key_counted(pf, older), 3);
    EXPECT_EQ(pf.lookup_probes, 3);
    EXPECT_EQ(store.find_index_key_counted(pf, "absent-key-in-some-bucket"), -1);
    // None of the counted finds moved the store-wide total, not even the miss; only the
    // registrations advanced it here.
    EXPECT_EQ(store.get_index_probe_total(), 3);
}

TEST_F(StoreTables, OwnerLookupsUseTheBindingKey) {
    // The binding key for owner panel: kind binding with its length 7, id panel with its length 5,
    // and generation 0.
    store.register_index_key("7:binding:5:panel:0", 4);
    EXPECT_EQ(store.find_owner_row("panel"), 4);
    EXPECT_EQ(store.find_owner_row_counted(pf, "panel"), 4);
    // One node visited, since this key is the only one in the index.
    EXPECT_EQ(pf.lookup_probes, 1);
    // pane builds a different key, so a prefix of a registered owner id finds nothing.
    EXPECT_EQ(store.find_owner_row("pane"), -1);
}

TEST_F(StoreTables, StagedResourcesAreFoundBeforeStoredOnes) {
    store.push_paint(make_paint("p1"));
    paint_descriptor staged = make_paint("p1");
    // The staged copy differs only in opacity, so the stored and staged rows can be told apart.
    staged.opacity = 50;
    st.paints.push_back(staged);
    // Row 1 is the unified row of the first staged paint, because one stored paint comes before
    // it.
    st.resource_keys.assign_key(format_identity_key("paint", "p1", 0), 1);

    EXPECT_EQ(store.find_paint_row(pf, st, "p1"), 1);
    // The staged keys answered, so the store's index was never probed; the one probe went to the
    // staging table's own counter.
    EXPECT_EQ(pf.lookup_probes, 0);
    EXPECT_EQ(st.resource_keys.probes, 1);
    EXPECT_TRUE(paint_descriptor::equals(store.get_paint_at(st, 1), staged));
    EXPECT_TRUE(paint_descriptor::equals(store.get_paint_at(st, 0), make_paint("p1")));
}

TEST_F(StoreTables, LatestGenerationOfAStagedImage) {
    store.push_image(make_image("i", 2));
    st.images.push_back(make_image("i", 5));
    // Unified row 1 again: one stored image, then the staged image with generation 5, which is
    // answered ahead of stored generation 2.
    st.resource_keys.assign_key(format_identity_key("image-latest", "i", 0), 1);
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "i"), 5);
    EXPECT_EQ(pf.lookup_probes, 0);

    // A staged key whose row lies past the staged list names no image.
    staging_tables broken(1);
    broken.resource_keys.assign_key(format_identity_key("image-latest", "i", 0), 7);
    EXPECT_EQ(store.find_latest_image_generation(pf, broken, "i"), 0);

    // Likewise a stored key whose row lies past the image table.
    store.register_index_key(format_identity_key("image-latest", "j", 0), 4);
    // st holds no key for j, so the lookup falls through to the stored index.
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "j"), 0);
}

TEST_F(StoreTables, UnifiedRowsRunFromStoredIntoStagedRows) {
    for (const char* id : {"s0", "s1", "s2"}) {
        store.push_paint(make_paint(id));
    }
    st.paints = {make_paint("t0"), make_paint("t1")};
    const struct {
        int32_t row;
        const char* id;
    } cases[] = {{0, "s0"}, {2, "s2"}, {3, "t0"}, {4, "t1"}, {5, ""}, {-1, ""}, {int32_max, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(store.get_paint_at(st, c.row).id, c.id) << c.row;
    }
}

TEST_F(StoreTables, EveryKindReadsStagedRowsAfterItsStoredRows) {
    store.push_image(make_image("si", 1));
    store.push_glyph(make_glyph(glyph_id('1')));
    store.push_clip(make_clip("sc"));
    store.push_transform(make_transform("st"));
    st.images = {make_image("ti", 1)};
    st.glyphs = {make_glyph(glyph_id('2'))};
    st.clips = {make_clip("tc")};
    st.transforms = {make_transform("tt")};
    EXPECT_EQ(store.get_image_at(st, 0).id, "si");
    EXPECT_EQ(store.get_image_at(st, 1).id, "ti");
    // Each kind has one stored and one staged row, so row 2 lies past both.
    EXPECT_EQ(store.get_image_at(st, 2).id, "");
    EXPECT_EQ(store.get_glyph_at(st, 0).id, glyph_id('1'));
    EXPECT_EQ(store.get_glyph_at(st, 1).id, glyph_id('2'));
    EXPECT_EQ(store.get_glyph_at(st, 2).id, "");
    EXPECT_EQ(store.get_clip_at(st, 0).id, "sc");
    EXPECT_EQ(store.get_clip_at(st, 1).id, "tc");
    // Negative rows also answer an empty descriptor.
    EXPECT_EQ(store.get_clip_at(st, -1).id, "");
    EXPECT_EQ(store.get_transform_at(st, 0).id, "st");
    EXPECT_EQ(store.get_transform_at(st, 1).id, "tt");
    EXPECT_EQ(store.get_transform_at(st, 2).id, "");
}

TEST_F(StoreTables, RowsOutsideTheTablesAreAnsweredSafely) {
    store.push_paint(make_paint("p"));
    // Owner panel has generation 3 and owns one command, starting at command row 0.
    access::add_owner(store, "panel", 3, 0, 1);
    // Command row 0 belongs to owner row 0 and points at paint row 0. Its other resource columns
    // are -1.
    store.push_command(0, make_command(1, "panel"), 0, -1, -1, -1, -1);
    // Row 1 is one past every single-entry table. The int32 extremes must miss as well.
    for (const int32_t row : {-1, 1, int32_max, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(store.get_stored_paint(row).id, "") << row;
        EXPECT_EQ(store.get_stored_image(row).id, "");
        EXPECT_EQ(store.get_stored_glyph(row).id, "");
        EXPECT_EQ(store.get_stored_clip(row).id, "");
        EXPECT_EQ(store.get_stored_transform(row).id, "");
        EXPECT_EQ(store.get_command_paint_row(row), -1);
        EXPECT_EQ(store.get_command_image_row(row), -1);
        EXPECT_EQ(store.get_command_glyph_row(row), -1);
        EXPECT_EQ(store.get_command_clip_row(row), -1);
        EXPECT_EQ(store.get_command_transform_row(row), -1);
        EXPECT_EQ(store.get_command_owner_row(row), -1);
        EXPECT_EQ(store.get_owner_generation(row), 0);
        EXPECT_EQ(store.get_owner_command_paint_row(row, 0), -1);
        EXPECT_EQ(store.get_owner_command_paint_row(0, row), -1);
        EXPECT_EQ(store.get_owner_command_transform_row(0, row), -1);
    }
    // The same getters at rows inside the tables answer the stored values.
    EXPECT_EQ(store.get_owner_generation(0), 3);
    EXPECT_EQ(store.get_owner_command_paint_row(0, 0), 0);
    EXPECT_EQ(store.get_command_owner_row(0), 0);
}

TEST_F(StoreTables, OwnerCommandRowsBeyondTheCommandTableAreNone) {
    // An owner row that claims more commands than the table holds reads nothing outside it.
    access::add_owner(store, "panel", 1, 0, 3);
    // Paint row 4 reads back although no paint is stored, because the command columns keep what
    // was passed.
    store.push_command(0, make_command(1, "panel"), 4, -1, -1, -1, -1);
    EXPECT_EQ(store.get_owner_command_paint_row(0, 0), 4);
    // k 1 is within the claimed count of 3 but past the only command row, so the answer is -1.
    EXPECT_EQ(store.get_owner_command_paint_row(0, 1), -1);
    access::add_owner(store, "far", 1, int32_max, 2);
    // first_command_row int32_max plus k 1 lies beyond the int32 range, and the lookup still
    // answers -1.
    EXPECT_EQ(store.get_owner_command_paint_row(1, 1), -1);
}

TEST_F(StoreTables, OwnerCommandsReadTheirResolvedRows) {
    access::add_owner(store, "a", 1, 0, 1);
    // Owner b has generation 4 and owns command rows 1 and 2.
    access::add_owner(store, "b", 4, 1, 2);
    store.push_command(0, make_command(1, "a"), 0, -1, -1, -1, -1);
    // Resolved rows are passed in the order paint, image, glyph, clip, transform.
    store.push_command(1, make_command(2, "b"), 1, 2, 3, 4, 5);
    store.push_command(1, make_command(3, "b"), 6, 7, 8, 9, 10);
    EXPECT_EQ(store.get_owner_generation(1), 4);
    EXPECT_EQ(store.get_owner_command_paint_row(1, 0), 1);
    EXPECT_EQ(store.get_owner_command_image_row(1, 0), 2);
    EXPECT_EQ(store.get_owner_command_glyph_row(1, 0), 3);
    EXPECT_EQ(store.get_owner_command_clip_row(1, 0), 4);
    EXPECT_EQ(store.get_owner_command_transform_row(1, 0), 5);
    EXPECT_EQ(store.get_owner_command_paint_row(1, 1), 6);
    EXPECT_EQ(store.get_owner_command_transform_row(1, 1), 10);
    // k 2 equals b's count of 2, so the answer is -1.
    EXPECT_EQ(store.get_owner_command_paint_row(1, 2), -1);
    // k counts within the owner's own commands: the rows next to them belong to other owners.
    EXPECT_EQ(store.get_owner_command_paint_row(0, 1), -1);
    EXPECT_EQ(store.get_owner_command_transform_row(0, 1), -1);
    EXPECT_EQ(store.get_owner_command_paint_row(1, -1), -1);
    EXPECT_EQ(store.get_command_image_row(2), 7);
    EXPECT_EQ(store.get_command_glyph_row(2), 8);
    EXPECT_EQ(store.get_command_clip_row(2), 9);
    EXPECT_EQ(store.get_command_owner_row(2), 1);
    // Command rows are not counted by the pushes; the commands counter belongs to applying admissions.
    EXPECT_EQ(store.get_command_count(), 0);
}

TEST_F(StoreTables, ExactCommandMatchesSequenceAndCanonicalIdentity) {
    access::add_owner(store, "panel", 1, 0, 1);
    const command_descriptor command = make_command(7, "panel");
    store.push_command(0, command, 0, -1, -1, -1, -1);
    // The sequence key carries an empty id (length 0) and sequence 7, and points at command row 0.
    store.register_index_key("16:command-sequence:0::7", 0);
    // The key finds the row and the stored canonical identity must also match. The owner find then
    // answers that row's owner row 0.
    EXPECT_EQ(store.find_exact_command(command), 0);
    EXPECT_EQ(store.find_exact_command_owner(command), 0);

    command_descriptor changed = command;
    // Changing one opaque value changes the canonical identity, so the sequence key still hits but
    // the match fails.
    changed.opaqueValues[17] = 1;
    EXPECT_EQ(store.find_exact_command(changed), -1);
    EXPECT_EQ(store.find_exact_command_owner(changed), -1);
    changed = command;
    // No key is registered for sequence 8.
    changed.sequence = 8;
    EXPECT_EQ(store.find_exact_command(changed), -1);

    // A sequence key naming a row past the command table finds nothing.
    store.register_index_key("16:command-sequence:0::9", 5);
    changed = command;
    changed.sequence = 9;
    EXPECT_EQ(store.find_exact_command(changed), -1);
}

TEST_F(StoreTables, OverwriteCommandRewritesEveryColumnButTheOwnerRow) {
    access::add_owner(store, "a", 1, 0, 1);
    access::add_owner(store, "b", 1, 1, 1);
    // Command row 0 belongs to owner row 1, which is b.
    store.push_command(1, make_command(4, "b"), 0, -1, -1, -1, -1);
    command_descriptor replacement = make_command(4, "b");
    replacement.kind = "image";
    replacement.resourceId = "i";
    replacement.imageGeneration = 2;
    // overwrite_command takes no owner row. The remaining arguments are paint -1, image 3, glyph
    // -1, clip 2 and transform 1.
    store.overwrite_command(0, replacement, -1, 3, -1, 2, 1);
    // Registered by hand so that find_exact_command has a key for sequence 4.
    store.register_index_key("16:command-sequence:0::4", 0);
    // Every stored column of the row is rewritten: sequence, identity, kind, resource id and image
    // generation, which an update's image regression check reads back.
    EXPECT_EQ(access::command_columns(store, 0), "4 " + build_command_identity(replacement) + " image i 2");
    command_descriptor renumbered = replacement;
    renumbered.sequence = 5;
    renumbered.kind = "glyphAlpha";
    renumbered.resourceId = "g";
    renumbered.imageGeneration = 0;
    // Overwriting with sequence 5 and then writing the replacement back checks that each column
    // follows the latest write.
    store.overwrite_command(0, renumbered, -1, 3, -1, 2, 1);
    EXPECT_EQ(access::command_columns(store, 0), "5 " + build_command_identity(renumbered) + " glyphAlpha g 0");
    store.overwrite_command(0, replacement, -1, 3, -1, 2, 1);
    EXPECT_EQ(store.get_command_owner_row(0), 1);
    EXPECT_EQ(store.get_command_paint_row(0), -1);
    EXPECT_EQ(store.get_command_image_row(0), 3);
    EXPECT_EQ(store.get_command_clip_row(0), 2);
    EXPECT_EQ(store.get_command_transform_row(0), 1);
    EXPECT_EQ(store.find_exact_command(replacement), 0);
    // The original descriptor's identity no longer matches the rewritten row.
    EXPECT_EQ(store.find_exact_command(make_command(4, "b")), -1);

    // Rows outside the table are left alone.
    store.overwrite_command(1, make_command(9, "b"), 1, 1, 1, 1, 1);
    store.overwrite_command(-1, make_command(9, "b"), 1, 1, 1, 1, 1);
    EXPECT_EQ(store.get_command_paint_row(1), -1);
    EXPECT_EQ(store.find_exact_command(replacement), 0);
}

} // namespace
} // namespace vuro
