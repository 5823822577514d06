/*
 * Constructs the provider and drives its lifecycle. initialize moves it out of "new", and
 * report_provider_loss and teardown end its service. reject, has_capability and check_service form
 * the precondition every service method calls before acting. A refusal only rewrites the
 * diagnostic and counts a failure, and each lifecycle step that succeeds logs one provider event.
 */
#include "foundation/format.h"
#include "host/native_ui_host_provider.h"
#include "host/provider_detail.h"

#include <string>

namespace vuro {

namespace {

// These are the states teardown may leave; "new" and "initializing" are not among them.
bool is_tearable_state(const std::string& state) {
    return state == "ready" || state == "lost" || state == "failed" || state == "unavailable";
}

} // namespace

// Only stores the configuration. The state stays "new", and nothing is validated until initialize.
native_ui_host_provider::native_ui_host_provider(const host_provider_config& config, int32_t owner_thread)
    : provider_name(config.provider_name), contract_id(config.contract_id),
      contract_version(config.contract_version), owner_thread(owner_thread),
      capabilities(config.capabilities) {}

native_ui_host_provider::~native_ui_host_provider() = default;

bool native_ui_host_provider::reject(const std::string& operation, const std::string& reason) {
    // The diagnostic keeps only the latest refusal, and failures saturates at the largest int32
    // value.
    diagnostic = format_placeholders("host.ui_services {0} rejected: {1}", {operation, reason});
    failures = host_detail::saturating_add(failures, 1);
    return false;
}

// Names are compared exactly and case-sensitively. Any other name gives false, so check_service
// refuses it as unavailable.
bool native_ui_host_provider::has_capability(const std::string& name) {
    if (name == "accessibility") {
        return capabilities.accessibility;
    }
    if (name == "text-input") {
        return capabilities.text_input;
    }
    if (name == "clipboard") {
        return capabilities.clipboard;
    }
    if (name == "display-topology") {
        return capabilities.display_topology;
    }
    if (name == "session-lifecycle") {
        return capabilities.session_lifecycle;
    }
    if (name == "virtual-keyboard") {
        return capabilities.virtual_keyboard;
    }
    if (name == "delayed-clipboard") {
        return capabilities.delayed_clipboard;
    }
    return false;
}

bool native_ui_host_provider::check_service(int32_t thread, const std::string& capability) {
    // A provider that is not ready reports its state even to a wrong thread; for example, a lost
    // provider gives "provider-state=lost".
    if (state != "ready") {
        return reject(capability, format_placeholders("provider-state={0}", {state}));
    }
    if (thread != owner_thread) {
        return reject(capability,
                      format_placeholders("wrong-thread expected={0} actual={1}",
                                          {std::to_string(owner_thread), std::to_string(thread)}));
    }
    if (!has_capability(capability)) {
        return reject(capability, "capability-unavailable-before-effect");
    }
    return true;
}

bool native_ui_host_provider::initialize(bool host_available, bool partial_failure, int32_t thread,
                                         int32_t time, int32_t correlation) {
    // Only one call can succeed, because every outcome moves the state away from "new".
    if (state != "new" || thread != owner_thread) {
        return reject("initialize", "invalid-state-or-thread");
    }
    // The contract is checked before host availability, so an incompatible contract is reported
    // even when the host is down. Both failures end in "unavailable", which only teardown can
    // leave.
    if (contract_id != host_capability_contract_id || contract_version != host_capability_contract_version ||
        provider_name.empty()) {
        state = "unavailable";
        return reject("initialize", "incompatible-capability-contract");
    }
    if (!host_available) {
        state = "unavailable";
        return reject("initialize", "provider-unavailable");
    }
    state = "initializing";
    if (partial_failure) {
        // The state is already "failed" when the event is logged, and the call still returns false
        // through reject.
        state = "failed";
        record_host_event("provider", provider_name, "partial-initialization-cleaned",
                          "capabilities-created-services-not-published", time, correlation, 0);
        return reject("initialize", "partial-initialization");
    }
    state = "ready";
    record_host_event("provider", provider_name, "ready", "owner-thread-bound", time, correlation, 0);
    // Clears any diagnostic left by refusals made while the provider was still "new".
    diagnostic = "ok";
    return true;
}

bool native_ui_host_provider::report_provider_loss(const std::string& reason, int32_t thread, int32_t time,
                                                   int32_t correlation) {
    if (state != "ready" || thread != owner_thread) {
        return reject("provider-loss", "invalid-state-or-thread");
    }
    // Loss keeps clipboard_format, keyboard_requested, text_window, the node and display tables
    // and the session state.
    composition_active = false;
    keyboard_visible = false;
    clipboard_owner.clear();
    clipboard_data.clear();
    clipboard_delayed = false;
    record_host_event("provider", provider_name, "lost", reason, time, correlation, 1);
    // A derived record_host_event may have torn the provider down meanwhile; "torn-down" is final.
    if (state == "ready") {
        state = "lost";
    }
    return true;
}

bool native_ui_host_provider::teardown(int32_t thread, int32_t time, int32_t correlation) {
    // The thread is checked first, so a wrong thread is refused even on a torn-down provider.
    if (thread != owner_thread) {
        return reject("teardown", "wrong-thread");
    }
    if (state == "torn-down") {
        return true;
    }
    if (!is_tearable_state(state)) {
        return reject("teardown", format_placeholders("invalid-state={0}", {state}));
    }
    // The event is logged while the old state still holds. Afterwards only the action flag, the
    // composition and the batch are reset; the tables stay for describe.
    record_host_event("provider", provider_name, "torn-down", "queues-quiesced-identities-invalidated", time,
                      correlation, 1);
    state = "torn-down";
    action_in_progress = false;
    composition_active = false;
    batch_state = 0;
    return true;
}

void native_ui_host_provider::count_allocations(int32_t elements) {
    // Saturates at the largest int32 value.
    allocations = host_detail::saturating_add(allocations, elements);
}

} // namespace vuro
