#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vuro {

// The one capability contract a provider initialises against, and the provider's own schema.
inline constexpr const char* host_capability_contract_id = "vuro.native-ui-host-capabilities.v1";
inline constexpr int32_t host_capability_contract_version = 1;
inline constexpr const char* host_provider_schema_id = "vuro.native-ui-host-provider.v1";
inline constexpr int32_t host_provider_schema_version = 1;

// The clipboard formats a provider stores, compared exactly.
inline constexpr const char* clipboard_format_utf8_text = "text/plain;charset=utf-8";
inline constexpr const char* clipboard_format_rgba8_image = "image/rgba8";
inline constexpr const char* clipboard_format_vuro_value = "application/vuro-value-v1";

// Capability flags in contract order; each enables the capability named in its comment.
struct host_capabilities {
    bool accessibility = false;     // "accessibility"
    bool text_input = false;        // "text-input"
    bool clipboard = false;         // "clipboard"
    bool display_topology = false;  // "display-topology"
    bool session_lifecycle = false; // "session-lifecycle"
    bool virtual_keyboard = false;  // "virtual-keyboard"
    bool delayed_clipboard = false; // "delayed-clipboard"
};

struct host_provider_config {
    std::string contract_id;
    int32_t contract_version = 0;
    std::string provider_name;
    host_capabilities capabilities;
};

// One display as the host publishes it: the display rectangle, its work area and its scale.
struct host_display_record {
    std::string id;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t work_x = 0;
    int32_t work_y = 0;
    int32_t work_width = 0;
    int32_t work_height = 0;
    int32_t scale = 0;
    bool primary = false;
};

// "ok", "invalid-display-geometry" (empty id, or a size or scale of 0 or less) or
// "work-area-outside-display". Edges are compared in 64 bits, so x + width beyond the int32 range
// counts by its true value.
std::string check_display_geometry(const host_display_record& display);

// The broker between an application and the host's user-interface services: accessibility, text
// input, clipboard (with delayed data), display topology, session lifecycle and the virtual keyboard.
//
// A provider is bound to one owner thread and one capability contract. It serves a request only while
// it is "ready", only when the caller passes the owner thread's id and only for an enabled capability.
// Every request answers true or false (the clipboard read answers with the data); a refusal leaves
// "host.ui_services <operation> rejected: <reason>" as the diagnostic and changes nothing else, and
// every accepted effect appends one line to the host-event log. The provider calls no operating-system
// service, reads no clock and takes no lock: thread ids, times and correlation ids come from the
// caller. It never throws for bad input.
//
// States: "new" -> initialize -> "ready" (or "unavailable" or "failed"); "ready" -> report_provider_loss
// -> "lost"; "ready", "lost", "failed", "unavailable" -> teardown -> "torn-down". Nothing leads back to
// "new" or "ready".
//
// Every operation is virtual and the operations reach one another only through the table, so a
// derived provider that replaces one changes every use of it. The order below is part of the
// interface.
class native_ui_host_provider {
  public:
    native_ui_host_provider(const host_provider_config& config, int32_t owner_thread);
    native_ui_host_provider(const native_ui_host_provider&) = delete;
    native_ui_host_provider& operator=(const native_ui_host_provider&) = delete;

    // Records nothing and does not tear the provider down.
    virtual ~native_ui_host_provider();

    // Sets the diagnostic to "host.ui_services {operation} rejected: {reason}" and counts a failure.
    // Always false.
    virtual bool reject(const std::string& operation, const std::string& reason);
    // The flag of a capability by its exact name; false for any other name.
    virtual bool has_capability(const std::string& name);
    // The precondition of every service, tested in this order: state "ready" ("provider-state=<state>"),
    // the owner thread ("wrong-thread expected=<owner> actual=<caller>"), the capability
    // ("capability-unavailable-before-effect"). The capability name is the refusal's operation word.
    virtual bool check_service(int32_t thread, const std::string& capability);

    // Leaves "new": "ready" with a provider event, "failed" after a partial failure (with a provider
    // event, then a refusal), or "unavailable" for a wrong contract or an unreachable host.
    virtual bool initialize(bool host_available, bool partial_failure, int32_t thread, int32_t time,
                            int32_t correlation);

    // Appends "host-event <n>: time=<t>; correlation=<c>; category=...; subject=...; state=...;
    // detail=..." with time raised above the last one and a correlation of 0 or less replaced by the
    // last one + 1. Works in every state and never fails.
    virtual void record_host_event(const std::string& category, const std::string& subject,
                                   const std::string& state, const std::string& detail, int32_t time,
                                   int32_t correlation, int32_t latency);
    // Logs an event of one of the host's windows; needs "ready" and the owner thread but no capability.
    virtual bool record_window_event(const std::string& window_id, const std::string& event, int32_t time,
                                     int32_t correlation, int32_t thread);

    // Accessibility: a node table versioned by generation, published in batches; actions name a node
    // by id and generation.
    virtual int32_t find_accessibility_node(const std::string& node_id);
    virtual bool begin_accessibility_batch(int32_t thread, int32_t time, int32_t correlation);
    // Adds or overwrites a node inside an open batch; records no event.
    virtual bool update_accessibility_node(const std::string& node_id, int32_t generation,
                                           const std::string& role, const std::string& name, int32_t thread);
    virtual bool commit_accessibility_batch(int32_t thread, int32_t time, int32_t correlation);
    virtual bool perform_accessibility_action(const std::string& node_id, int32_t generation,
                                              const std::string& action, bool would_reenter, int32_t thread,
                                              int32_t time, int32_t correlation);

    // Text input: one session (composition, surrounding text, geometry, purpose, hints) and the
    // virtual keyboard's requested and visible flags.
    virtual bool begin_text_input(const std::string& window_id, const std::string& preedit,
                                  int32_t selection_start, int32_t selection_length,
                                  int32_t replacement_start, int32_t replacement_length, int32_t caret_x,
                                  int32_t caret_y, int32_t caret_width, int32_t caret_height,
                                  int32_t candidate_x, int32_t candidate_y, const std::string& purpose,
                                  const std::string& hints, bool dead_key, bool virtual_keyboard,
                                  int32_t thread, int32_t time, int32_t correlation);
    virtual bool update_surrounding_text(const std::string& window_id, const std::string& text,
                                         int32_t selection_start, int32_t selection_length,
                                         int32_t delete_before, int32_t delete_after, int32_t thread,
                                         int32_t time, int32_t correlation);
    virtual bool commit_text_input(const std::string& window_id, const std::string& text,
                                   int32_t replacement_start, int32_t replacement_length, int32_t thread,
                                   int32_t time, int32_t correlation);
    virtual bool cancel_text_input(const std::string& window_id, const std::string& detail, int32_t thread,
                                   int32_t time, int32_t correlation);
    virtual bool transfer_text_focus(const std::string& from_window, const std::string& to_window,
                                     int32_t thread, int32_t time, int32_t correlation);
    virtual bool set_virtual_keyboard_state(bool requested, bool visible, const std::string& state_text,
                                            int32_t thread, int32_t time, int32_t correlation);

    // Clipboard: one entry of one supported format, offered at once or delayed until its owner
    // materialises the data.
    virtual bool is_supported_clipboard_format(const std::string& format);
    virtual bool set_clipboard(const std::string& owner, const std::string& format, const std::string& data,
                               bool delayed, bool permission, int32_t thread, int32_t time,
                               int32_t correlation);
    virtual bool materialize_clipboard(const std::string& owner, const std::string& data, bool permission,
                                       int32_t thread, int32_t time, int32_t correlation);
    // The stored data, or "" on any refusal.
    virtual std::string read_clipboard(const std::string& format, bool permission, int32_t thread,
                                       int32_t time, int32_t correlation);

    // Display topology: displays published one by one, committed as numbered revisions with exactly
    // one primary display.
    virtual int32_t find_display(const std::string& display_id);
    // Adds or overwrites a display; records no event and leaves the revision alone.
    virtual bool publish_display(const host_display_record& display, int32_t thread);
    virtual bool commit_display_topology(int32_t thread, int32_t time, int32_t correlation);

    // Session lifecycle: "active" <-> "suspended".
    virtual bool transition_session(bool suspended, const std::string& detail, int32_t thread, int32_t time,
                                    int32_t correlation);

    // "ready" -> "lost": ends the composition, hides the keyboard and empties the clipboard's owner and
    // data.
    virtual bool report_provider_loss(const std::string& reason, int32_t thread, int32_t time,
                                      int32_t correlation);
    // Any state but "new" and "initializing" -> "torn-down"; again on a torn-down provider it is true
    // and records nothing.
    virtual bool teardown(int32_t thread, int32_t time, int32_t correlation);

    // The log line at index (0 the oldest), or "" outside the log.
    virtual std::string host_event_at(int32_t index);
    // "native-ui-host-provider: schema=...; version=...; provider=...; state=...; owner-thread=...;
    // sequence=...; timestamp=...; correlation=...; events=...; nodes=...; displays=...; topology=...;
    // session=...; composition=...; keyboard-requested=...; keyboard-visible=...; clipboard-format=...;
    // failures=...; allocations=...; max-latency-us=...; diagnostic=...".
    virtual std::string describe();

  private:
    friend struct native_ui_host_provider_test_access;

    std::string schema_id = host_provider_schema_id;
    int32_t schema_version = host_provider_schema_version;
    std::string provider_name;
    std::string contract_id;
    int32_t contract_version;
    std::string state = "new";
    int32_t owner_thread;
    std::string diagnostic = "ok";
    // The counters below stop at the largest int32 value instead of wrapping.
    int32_t next_sequence = 1;
    int32_t last_time = 0;
    int32_t last_correlation = 0;
    int32_t failures = 0;
    int32_t allocations = 0;
    int32_t max_latency_us = 0;
    // An event took the largest number, which next_sequence cannot pass: it is the last event's number.
    bool sequence_exhausted = false;
    bool action_in_progress = false;
    host_capabilities capabilities;
    int32_t batch_state = 0; // 0 no accessibility batch open, 1 a batch open

    // accessibility_node_table: parallel columns, one row per node id.
    std::vector<std::string> node_ids;
    std::vector<int32_t> node_generations;
    std::vector<std::string> node_roles;
    std::vector<std::string> node_names;

    // text_input_session
    std::string text_window;
    std::string preedit;
    std::string surrounding_text;
    int32_t selection_start = 0;
    int32_t selection_length = 0;
    int32_t replacement_start = 0;
    int32_t replacement_length = 0;
    int32_t caret_x = 0;
    int32_t caret_y = 0;
    int32_t caret_width = 0;
    int32_t caret_height = 0;
    int32_t candidate_x = 0;
    int32_t candidate_y = 0;
    std::string purpose = "text";
    std::string hints = "none";
    bool composition_active = false;
    bool keyboard_requested = false;
    bool keyboard_visible = false;

    // clipboard_entry
    std::string clipboard_owner;
    std::string clipboard_format;
    std::string clipboard_data;
    bool clipboard_delayed = false;

    // display_table: parallel columns, one row per display id.
    std::vector<std::string> display_ids;
    std::vector<int32_t> display_x;
    std::vector<int32_t> display_y;
    std::vector<int32_t> display_width;
    std::vector<int32_t> display_height;
    std::vector<int32_t> display_work_x;
    std::vector<int32_t> display_work_y;
    std::vector<int32_t> display_work_width;
    std::vector<int32_t> display_work_height;
    std::vector<int32_t> display_scale;
    std::vector<bool> display_primary;
    int32_t topology_revision = 0;

    std::string session_state = "active";
    std::vector<std::string> event_log;

    // Row of each node id, so that finding a node does not walk the whole table; a working aid, not
    // part of the provider's content. Ids are unique, so it answers what a scan from row 0 would.
    std::unordered_map<std::string, int32_t> node_rows;

    void append_accessibility_node(const std::string& node_id, int32_t generation, const std::string& role,
                                   const std::string& name);
    void append_display(const host_display_record& display);
    void overwrite_display(int32_t row, const host_display_record& display);
    void count_allocations(int32_t elements);
};

} // namespace vuro
