#pragma once

#include "retained/records/commands.h"
#include "retained/records/id_index.h"
#include "retained/records/operation_result.h"
#include "retained/records/preflight_result.h"
#include "retained/records/resource_delta.h"
#include "retained/records/resource_descriptors.h"
#include "retained/records/staged_key_index.h"
#include "retained/records/staging_tables.h"
#include "retained/store/key_buffers.h"
#include "retained/store/new_resource_index.h"
#include "retained/store/store_tables.h"
#include "retained/store/store_token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vuro {

class prepared_admission;
class prepared_candidate_batch;

// Bind (true) admits the first fragment of an owner; update (false) a newer fragment of a bound owner.
using admission_kind = bool;
inline constexpr admission_kind admission_bind = true;
inline constexpr admission_kind admission_update = false;

// A row numbering shared by the store and an admission: the stored rows of a kind first, then the rows
// staged by earlier items of a candidate batch, then the admission's own new resources; -1 = none.
using unified_row = int32_t;

// The canonical identities of a list of commands: entry i belongs to commands[i]; none while commands
// is null.
struct known_command_identities {
    const command_descriptor* commands = nullptr;
    std::vector<std::string_view> identities;
};

// The retained render resources of one render surface: paints, images (one row per id and
// generation), glyph alpha masks, clips, transforms, the owners bound to the surface and the commands
// of their fragments, with an identity index over them.
//
// Applications reach the store only through its virtual operations, and the operations reach one
// another through the same table, so a derived store that replaces an operation changes every
// operation that uses it. The order of the operations below is part of the interface. Lookups answer
// -1 for "none"; refusals come back as results, never as exceptions.
//
// The destructor is the class's key function: the table of virtual operations is emitted with it, in
// retained/admission/operation_table.cpp. The owner-admission operations are defined in that library
// too (vuro_retained_admission, which links this one), so this library never refers to the table and
// anything that creates a store links vuro_retained_admission. Those operations reach the rest of the
// store through the table and through the private helpers below (check_admission_allowed,
// revision_is_current, advance_revision, count_committed_admission, new_resources).
// A candidate batch's staged resource keys kept in an index of their own instead of the staging
// tables' resource_keys, while the batch is prepared on those tables.
struct batch_staged_keys {
    const staging_tables* tables = nullptr;
    staged_key_index* keys = nullptr;
};

class retained_resource_store {
  public:
    static constexpr int32_t index_bucket_count = 8192;
    static constexpr size_t max_surface_bytes = 128;

    // Limits of owner admission. Entries count resources over the five kinds; payload bytes are the
    // image and glyph bytes; index nodes are estimated before any key is registered.
    static constexpr int64_t max_delta_entries = 65536;
    static constexpr int64_t max_store_entries = 65536;
    static constexpr int64_t max_store_commands = 65536;
    static constexpr int64_t max_payload_bytes = 67108864;
    static constexpr int64_t max_owners = 4096;
    static constexpr int64_t max_index_nodes = 200704;
    // Limits of one candidate batch.
    static constexpr int64_t max_batch_items = 4096;
    static constexpr int64_t max_batch_commands = 65536;
    static constexpr int64_t max_batch_delta_entries = 65536;

    // An "open" store for a surface name of 1..128 bytes, an "invalid" one for any other name.
    explicit retained_resource_store(std::string surface_name) { set_initial_state(std::move(surface_name)); }

    retained_resource_store(const retained_resource_store&) = delete;
    retained_resource_store& operator=(const retained_resource_store&) = delete;

    virtual ~retained_resource_store();

    // Lifecycle and counters. The counters are kept without overflow and reported clamped to the
    // int32 range.
    virtual std::string get_surface();
    virtual std::string get_state();
    virtual int32_t get_revision();
    virtual int32_t get_owner_count();
    virtual int32_t get_command_count();
    virtual int32_t get_payload_bytes();
    virtual int32_t get_validation_count();
    virtual int32_t get_explicit_comparison_count();
    virtual int32_t get_payload_comparison_count();
    virtual int32_t get_admission_count();
    virtual int32_t get_index_node_count();
    virtual int32_t get_index_bucket_count();
    virtual int32_t get_index_probe_total();
    virtual int32_t get_paint_count();
    virtual int32_t get_image_count();
    virtual int32_t get_glyph_count();
    virtual int32_t get_clip_count();
    virtual int32_t get_transform_count();

    // Resolved rows of a command row; -1 for a row outside the command table.
    virtual int32_t get_command_paint_row(int32_t command_row);
    virtual int32_t get_command_image_row(int32_t command_row);
    virtual int32_t get_command_glyph_row(int32_t command_row);
    virtual int32_t get_command_clip_row(int32_t command_row);
    virtual int32_t get_command_transform_row(int32_t command_row);
    virtual int32_t get_command_owner_row(int32_t command_row);

    // Paint + image + glyph + clip + transform rows.
    virtual int32_t get_entry_count();

    // Index access. The plain finds count nothing; the counted ones add every chain node they visit
    // to pf's lookup probes; registration adds the nodes it walks to the index probe total.
    virtual int32_t find_owner_row(const std::string& owner_id);
    virtual int32_t find_index_key(const std::string& key);
    virtual int32_t find_owner_row_counted(preflight_result& pf, const std::string& owner_id);
    virtual int32_t find_index_key_counted(preflight_result& pf, const std::string& key);
    virtual void register_index_key(const std::string& key, int32_t row);

    // Finds by identity: st's resource keys first, then the store's index.
    virtual unified_row find_paint_row(preflight_result& pf, staging_tables& st, const std::string& id);
    virtual unified_row find_image_row(preflight_result& pf, staging_tables& st, const std::string& id,
                                       int32_t generation);
    // The generation of the image that "image-latest" names for the id, 0 when it is known nowhere.
    virtual int32_t find_latest_image_generation(preflight_result& pf, staging_tables& st,
                                                 const std::string& id);
    virtual unified_row find_glyph_row(preflight_result& pf, staging_tables& st, const std::string& id);
    virtual unified_row find_clip_row(preflight_result& pf, staging_tables& st, const std::string& id);
    virtual unified_row find_transform_row(preflight_result& pf, staging_tables& st, const std::string& id);

    // The stored descriptor below the kind's stored row count, else the staged one; an empty
    // descriptor for a row that is neither.
    virtual paint_descriptor get_paint_at(const staging_tables& st, unified_row row);
    virtual image_descriptor get_image_at(const staging_tables& st, unified_row row);
    virtual glyph_alpha_descriptor get_glyph_at(const staging_tables& st, unified_row row);
    virtual clip_descriptor get_clip_at(const staging_tables& st, unified_row row);
    virtual transform_descriptor get_transform_at(const staging_tables& st, unified_row row);

    // Descriptors rebuilt from their columns; an empty descriptor for a row outside the table.
    virtual paint_descriptor get_stored_paint(int32_t row);
    virtual image_descriptor get_stored_image(int32_t row);
    virtual glyph_alpha_descriptor get_stored_glyph(int32_t row);
    virtual clip_descriptor get_stored_clip(int32_t row);
    virtual transform_descriptor get_stored_transform(int32_t row);

    // 0 for a row outside the owner table (valid generations are positive).
    virtual int32_t get_owner_generation(int32_t owner_row);
    // Resolved rows of an owner's k-th command; -1 when the owner or k is out of range.
    virtual int32_t get_owner_command_paint_row(int32_t owner_row, int32_t k);
    virtual int32_t get_owner_command_image_row(int32_t owner_row, int32_t k);
    virtual int32_t get_owner_command_glyph_row(int32_t owner_row, int32_t k);
    virtual int32_t get_owner_command_clip_row(int32_t owner_row, int32_t k);
    virtual int32_t get_owner_command_transform_row(int32_t owner_row, int32_t k);

    // Admission of one resource of a delta: true for a duplicate equal to the known resource or a
    // valid new resource (now in pf's new list); false with pf's message set otherwise.
    virtual bool admit_paint(preflight_result& pf, staging_tables& st, const paint_descriptor& paint);
    virtual bool admit_image(preflight_result& pf, staging_tables& st, const image_descriptor& image);
    virtual bool admit_glyph(preflight_result& pf, staging_tables& st, const glyph_alpha_descriptor& glyph);
    virtual bool admit_clip(preflight_result& pf, staging_tables& st, const clip_descriptor& clip);
    virtual bool admit_transform(preflight_result& pf, staging_tables& st,
                                 const transform_descriptor& transform);

    // Owner admission (retained/admission/): reference resolution, the owner preflight, staging and
    // applying admissions, the single and prepared admissions and candidate batches. Refusals come back
    // as results or as handles that carry the message.
    virtual unified_row resolve_paint_reference(preflight_result& pf, staging_tables& st,
                                                std::string paint_id);
    virtual unified_row resolve_image_reference(preflight_result& pf, staging_tables& st,
                                                std::string image_id, int32_t generation);
    virtual unified_row resolve_glyph_reference(preflight_result& pf, staging_tables& st,
                                                std::string glyph_id);
    virtual unified_row resolve_clip_reference(preflight_result& pf, staging_tables& st, std::string clip_id);
    virtual unified_row resolve_transform_reference(preflight_result& pf, staging_tables& st,
                                                    std::string transform_id);
    virtual preflight_result preflight_single_admission(fragment_descriptor fragment, resource_delta delta,
                                                        int32_t expected_revision, admission_kind kind);
    virtual preflight_result preflight_owner(fragment_descriptor fragment, resource_delta delta,
                                             int32_t expected_revision, admission_kind kind,
                                             staging_tables& st);
    virtual void stage_admission(const preflight_result& pf, staging_tables& st);
    virtual std::shared_ptr<prepared_candidate_batch>
    prepare_candidate_batch(const std::vector<fragment_descriptor>& fragments,
                            const std::vector<resource_delta>& deltas, int32_t expected_revision);

    // Appends. They neither validate nor look for duplicates and move no counter but the index probe
    // total (through the key registrations).
    virtual void push_paint(const paint_descriptor& paint);
    virtual void push_image(const image_descriptor& image);
    virtual void push_glyph(const glyph_alpha_descriptor& glyph);
    virtual void push_clip(const clip_descriptor& clip);
    virtual void push_transform(const transform_descriptor& transform);
    // Appends a command row of the owner row; registers no key.
    virtual void push_command(int32_t owner_row, const command_descriptor& command, int32_t paint_row,
                              int32_t image_row, int32_t glyph_row, int32_t clip_row, int32_t transform_row);
    // Rewrites a command row in place, keeping its owner row; a row outside the table is left alone.
    virtual void overwrite_command(int32_t command_row, const command_descriptor& command, int32_t paint_row,
                                   int32_t image_row, int32_t glyph_row, int32_t clip_row,
                                   int32_t transform_row);

    virtual void apply_admission(preflight_result pf, admission_kind kind);
    virtual operation_result commit_admission(const preflight_result& pf, admission_kind kind);
    virtual operation_result bind_owner(fragment_descriptor fragment, resource_delta delta,
                                        int32_t expected_revision);
    virtual std::shared_ptr<prepared_admission> prepare_bind(fragment_descriptor fragment,
                                                             resource_delta delta, int32_t expected_revision);
    virtual operation_result validate_bind(fragment_descriptor fragment, resource_delta delta,
                                           int32_t expected_revision);
    virtual operation_result update_owner(fragment_descriptor fragment, resource_delta delta,
                                          int32_t expected_revision);
    virtual std::shared_ptr<prepared_admission>
    prepare_update(fragment_descriptor fragment, resource_delta delta, int32_t expected_revision);
    virtual operation_result commit_prepared_admission(std::shared_ptr<prepared_admission> handle,
                                                       fragment_descriptor fragment, resource_delta delta,
                                                       admission_kind kind);
    virtual operation_result commit_prepared_bind(std::shared_ptr<prepared_admission> handle,
                                                  fragment_descriptor fragment, resource_delta delta);
    virtual operation_result commit_prepared_update(std::shared_ptr<prepared_admission> handle,
                                                    fragment_descriptor fragment, resource_delta delta);
    // The caller's lists are read in place; they are not changed.
    virtual operation_result commit_candidate_batch(std::shared_ptr<prepared_candidate_batch> batch,
                                                    const std::vector<fragment_descriptor>& fragments,
                                                    const std::vector<resource_delta>& deltas);
    virtual operation_result validate_update(fragment_descriptor fragment, resource_delta delta,
                                             int32_t expected_revision);

    // The stored command equal to the given one (same sequence, same canonical identity), or -1.
    virtual int32_t find_exact_command_owner(const command_descriptor& command);
    virtual int32_t find_exact_command(const command_descriptor& command);

    // Empties the store: "open" or "invalid" become "closed" with the revision one higher (a revision
    // already at the largest int32 value stays there); a closed store stays as it is. Always true.
    virtual bool close();

    // "retained-resource-store-v1: surface=...; state=...; revision=...; entries=...; ...".
    virtual std::string format_summary();

  private:
    friend struct retained_resource_store_test_access;

    std::shared_ptr<store_token> token;
    std::string surface;
    std::string state;
    int32_t revision = 0;
    paint_table paints;
    image_table images;
    glyph_table glyphs;
    clip_table clips;
    transform_table transforms;
    id_index index{index_bucket_count};
    owner_table owners;
    command_table commands;
    int64_t command_counter = 0;
    int64_t payload_byte_counter = 0;
    int64_t validation_counter = 0;
    int64_t explicit_comparison_counter = 0;
    int64_t payload_comparison_counter = 0;
    int64_t admission_counter = 0;

    // Positions of the current admission's new resources, so that its duplicates are found without
    // walking its lists; followed only by preflights of this class itself, whose lists nothing but its
    // own appends can change. A working aid, not part of the store's content.
    new_resource_index new_resources;

    // Set while a candidate batch of this class's own code is prepared, whose staged resource keys
    // nothing else reads: its staging tables' keys are then kept in the batch's staged_key_index, with
    // the same answers, and its lookups count in the tables' resource_keys probes as before. A working
    // aid, not part of the store's content.
    batch_staged_keys staged_keys;

    // Identities already known for the commands of one binding that is being applied. A candidate
    // batch commit sets them only while nothing but this class's own code runs, for commands whose
    // identities its input comparison has just confirmed, so that rewriting a command row copies the
    // identity instead of writing it again. A working aid, not part of the store's content.
    known_command_identities known_identities;

    // The buffers lookups and registrations build their identity keys in. A working aid.
    key_buffers identity_keys;

    // Not 0 while a bind writes its owner and command rows, between which its key registrations and
    // command pushes may run a derived store's code. Another bind applied meanwhile is not written,
    // since its rows would land among this one's (one committed meanwhile is refused as stale). A
    // working aid, not part of the store's content.
    int32_t binds_writing_rows = 0;

    // How many admissions are being applied: a single one for the whole of apply_admission, a
    // candidate batch for the whole of its loop over the items. The revision moves only once they
    // return, so meanwhile the current revision no longer describes the tables: every preflight,
    // preparation and commit that an override runs is refused as stale (see revision_is_current). A
    // working aid, not part of the store's content.
    int32_t admissions_applying = 0;

    void set_initial_state(std::string surface_name);

    // The row found under the key format_identity_key(kind, id, number): a staged one from st's resource
    // keys, else a stored one through find_index_key_counted.
    unified_row find_resource_row(preflight_result& pf, staging_tables& st, std::string_view kind,
                                  std::string_view id, int32_t number);

    // A lookup in and an assignment to st's staged resource keys, wherever they are kept; the lookup
    // counts in st.resource_keys.probes.
    int32_t find_staged_key(staging_tables& st, const id_index::hashed_key& key);
    void assign_staged_key(staging_tables& st, std::string_view key, int32_t row);

    // The owner's row under its "binding" key, found in the index without going through the table of
    // virtual operations: for the store's own checks, which a derived store does not see.
    int32_t stored_owner_row(const std::string& owner_id);
    // The command row under the sequence's "command-sequence" key, found the same way.
    int32_t stored_command_row(int32_t sequence);
    // The value of the key format_identity_key(kind, id, number) in the index, found the same way.
    int32_t stored_key_row(std::string_view kind, std::string_view id, int32_t number);

    // register_index_key with the key format_identity_key(kind, id, number).
    void register_identity_key(std::string_view kind, std::string_view id, int32_t number, int32_t row);

    // Why no owner admission or preparation may start now, or "" when one may: the store must be
    // "open", and its revision must have room for the step a commit takes.
    std::string check_admission_allowed() const;

    // Whether work done or prepared at expected_revision still describes the tables: the revision must
    // be the store's, and no admission may be under way, whose writes have begun while the revision
    // waits for them to end.
    bool revision_is_current(int32_t expected_revision) const;

    // bind_owner's and update_owner's answer to their preflight's result: its refusal, a stale refusal
    // when the revision moved while it ran, or commit_admission.
    operation_result commit_single_admission(const preflight_result& pf, int32_t expected_revision,
                                             admission_kind kind);

    // Revision + 1; false, with nothing changed, when the revision is already the largest int32 value.
    bool advance_revision();

    // Adds a committed admission's (or batch's) counts to the store's totals and counts one admission.
    void count_committed_admission(int64_t validations, int64_t explicit_comparisons,
                                   int64_t payload_comparisons, int64_t lookup_probes);

    // The owner preflight on the caller's records, which it only reads, written over pf, whose lists
    // keep their room; preflight_owner runs it on its own copies. Without copy_commands the result's
    // binding holds the rows but no copies of the commands, for a caller that reads nothing else of the
    // binding's commands. Returns the owner's row in the store when the preflight admits an update, else
    // -1.
    int32_t preflight_owner_in_place(preflight_result& pf, const fragment_descriptor& fragment,
                                     const resource_delta& delta, int32_t expected_revision,
                                     admission_kind kind, staging_tables& st, bool copy_commands);

    // apply_admission with the binding's commands held apart from pf, whose own list of commands is not
    // read, run while admissions_applying counts it. An update writes the given owner_row while the
    // owner's "binding" key, read by the store's own uncounted lookup, still names it; otherwise it
    // looks the owner up through find_owner_row after the pushes. A given owner_row is passed only
    // while no override runs, so the pushes are then not watched for changes an override made.
    void apply_binding(const preflight_result& pf, const std::vector<command_descriptor>& binding_commands,
                       admission_kind kind, int32_t owner_row = -1);

    int32_t staged_image_generation(const staging_tables& st, int32_t row) const;

    // The known identity of command when it is one of the commands known_identities covers, else
    // nullptr.
    const std::string_view* known_identity_of(const command_descriptor& command) const;
    int32_t owner_command_row(int32_t owner_row, int32_t k) const;
};

} // namespace vuro
