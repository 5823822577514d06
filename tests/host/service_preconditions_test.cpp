/*
 * Checks that every host UI service call on native_ui_host_provider is refused when the calling
 * thread, the provider state or the service's capability is wrong. Each check also confirms the
 * refusal changed nothing but the diagnostic and the failure count. The every_service table pairs
 * each call with the capability its diagnostic names. Shared test-access helpers drive each entry:
 * they force the provider's state or capabilities and read its snapshot, diagnostic, failure count
 * and event log. The tests also fix the order of the checks: provider state before thread, and all
 * three preconditions before any check of the call's own arguments.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;

// One table entry: operation labels failing assertions, and capability is the word the refusal
// diagnostic is expected to contain.
struct service_call {
    const char* operation;
    const char* capability;
    // Calls the service with valid arguments on the given thread; true when it was accepted.
    std::function<bool(native_ui_host_provider&, int32_t)> call;
};

// Built once on first use and then shared by every test. It holds sixteen entries, and each lambda
// takes the thread id so the same call can be made from the owner or another thread.
const std::vector<service_call>& every_service() {
    static const std::vector<service_call> calls = {
        {"begin_accessibility_batch", "accessibility",
         [](native_ui_host_provider& p, int32_t t) { return p.begin_accessibility_batch(t, 5, 5); }},
        {"update_accessibility_node", "accessibility",
         [](native_ui_host_provider& p, int32_t t) {
             return p.update_accessibility_node("n", 1, "r", "n", t);
         }},
        {"commit_accessibility_batch", "accessibility",
         [](native_ui_host_provider& p, int32_t t) { return p.commit_accessibility_batch(t, 5, 5); }},
        {"perform_accessibility_action", "accessibility",
         [](native_ui_host_provider& p, int32_t t) {
             return p.perform_accessibility_action("n", 1, "invoke", false, t, 5, 5);
         }},
        {"begin_text_input", "text-input",
         [](native_ui_host_provider& p, int32_t t) {
             return p.begin_text_input("w", "", 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, "text", "none", false, false, t,
                                       5, 5);
         }},
        {"update_surrounding_text", "text-input",
         [](native_ui_host_provider& p, int32_t t) {
             return p.update_surrounding_text("w", "abc", 0, 0, 0, 0, t, 5, 5);
         }},
        {"commit_text_input", "text-input",
         [](native_ui_host_provider& p, int32_t t) { return p.commit_text_input("w", "a", 0, 0, t, 5, 5); }},
        {"cancel_text_input", "text-input",
         [](native_ui_host_provider& p, int32_t t) { return p.cancel_text_input("w", "esc", t, 5, 5); }},
        {"transfer_text_focus", "text-input",
         [](native_ui_host_provider& p, int32_t t) { return p.transfer_text_focus("w", "v", t, 5, 5); }},
        {"set_virtual_keyboard_state", "virtual-keyboard",
         [](native_ui_host_provider& p, int32_t t) {
             return p.set_virtual_keyboard_state(true, true, "shown", t, 5, 5);
         }},
        {"set_clipboard", "clipboard",
         [](native_ui_host_provider& p, int32_t t) {
             return p.set_clipboard("app", "image/rgba8", "px", false, true, t, 5, 5);
         }},
        {"materialize_clipboard", "clipboard",
         [](native_ui_host_provider& p, int32_t t) {
             return p.materialize_clipboard("app", "px", true, t, 5, 5);
         }},
        {"read_clipboard", "clipboard",
         [](native_ui_host_provider& p, int32_t t) {
             // read_clipboard's result is ignored. Acceptance is judged by whether the call
             // appended an event to the log, so a refusal must leave the log length unchanged.
             const size_t events = access::event_log(p).size();
             p.read_clipboard("", true, t, 5, 5);
             return access::event_log(p).size() > events;
         }},
        {"publish_display", "display-topology",
         [](native_ui_host_provider& p, int32_t t) { return p.publish_display(make_display("d", true), t); }},
        {"commit_display_topology", "display-topology",
         [](native_ui_host_provider& p, int32_t t) { return p.commit_display_topology(t, 5, 5); }},
        {"transition_session", "session-lifecycle",
         [](native_ui_host_provider& p, int32_t t) { return p.transition_session(true, "hidden", t, 5, 5); }},
    };
    return calls;
}

// Runs one refused call and checks that it changed nothing but the diagnostic and the failure count.
void expect_refused(native_ui_host_provider& p, const service_call& c, int32_t thread,
                    const std::string& diagnostic) {
    // The snapshot is taken before the call so the last check can prove the refusal left all
    // recorded provider state as it was.
    const provider_snapshot before = access::snapshot(p);
    const int32_t failures = access::failures(p);
    EXPECT_FALSE(c.call(p, thread)) << c.operation;
    EXPECT_EQ(access::diagnostic(p), diagnostic) << c.operation;
    // Exactly one failure must be counted per refusal, so a service that counted twice or not at
    // all fails here.
    EXPECT_EQ(access::failures(p), failures + 1) << c.operation;
    EXPECT_EQ(access::snapshot(p), before) << c.operation;
}

// A fresh ready provider for each service keeps one refusal's diagnostic and failure count from
// leaking into the next. The expected text names the expected and actual thread ids.
TEST(ServicePreconditions, EveryServiceRefusesAnotherThread) {
    for (const auto& c : every_service()) {
        ready_provider p;
        expect_refused(p, c, other_thread_id,
                       std::string("host.ui_services ") + c.capability +
                           " rejected: wrong-thread expected=7 actual=9");
    }
}

// The call comes from the wrong thread, yet the diagnostic must name the provider state. This
// shows the state check runs first and the thread is never looked at outside ready.
TEST(ServicePreconditions, EveryServiceRefusesOutsideReadyBeforeLookingAtTheThread) {
    for (const char* state : {"new", "failed", "unavailable", "lost", "torn-down"}) {
        for (const auto& c : every_service()) {
            // Built directly rather than as a ready_provider, then forced into each non-ready
            // state through the test access.
            native_ui_host_provider p(make_config(), owner_thread_id);
            access::set_state(p, state);
            expect_refused(p, c, other_thread_id,
                           std::string("host.ui_services ") + c.capability +
                               " rejected: provider-state=" + state);
        }
    }
}

// Turns off only the capability under test and keeps every other one on. The refusal must then
// come from that capability alone, and the provider must stay ready afterwards.
TEST(ServicePreconditions, EveryServiceRefusesItsDisabledCapabilityWhileTheProviderStaysReady) {
    for (const auto& c : every_service()) {
        host_capabilities caps = all_capabilities();
        const std::string capability = c.capability;
        // Each flag is false only when it names the service's own capability. For a clipboard
        // entry, only caps.clipboard becomes false.
        caps.accessibility = capability != "accessibility";
        caps.text_input = capability != "text-input";
        caps.clipboard = capability != "clipboard";
        caps.display_topology = capability != "display-topology";
        caps.session_lifecycle = capability != "session-lifecycle";
        caps.virtual_keyboard = capability != "virtual-keyboard";
        ready_provider p(caps);
        // Called on the owner thread so the thread check passes and only the capability check can
        // refuse.
        expect_refused(p, c, owner_thread_id,
                       "host.ui_services " + capability + " rejected: capability-unavailable-before-effect");
        EXPECT_EQ(access::state(p), "ready");
    }
}

// Each service with a provider and arguments that its own checks would refuse.
struct refusable_call {
    // Names the operation in assertion messages, as in service_call.
    const char* operation;
    // The capability word the refusal diagnostic must name.
    const char* capability;
    // Puts the provider into the state in which the call's own check would refuse it. Entries
    // whose arguments alone are enough use a no-op.
    std::function<void(native_ui_host_provider&)> prepare;
    std::function<bool(native_ui_host_provider&, int32_t)> call;
};

// Fifteen entries. set_virtual_keyboard_state has no entry here, so only its preconditions are
// exercised, through every_service.
const std::vector<refusable_call>& every_service_with_its_own_refusal() {
    // Captureless no-op, copied into each std::function prepare slot of entries that need no
    // setup.
    const auto nothing = [](native_ui_host_provider&) {};
    static const std::vector<refusable_call> calls = {
        {"begin_accessibility_batch", "accessibility",
         [](native_ui_host_provider& p) { ASSERT_TRUE(p.begin_accessibility_batch(owner_thread_id, 1, 1)); },
         [](native_ui_host_provider& p, int32_t t) { return p.begin_accessibility_batch(t, 5, 5); }},
        {"update_accessibility_node", "accessibility", nothing,
         [](native_ui_host_provider& p, int32_t t) { return p.update_accessibility_node("", 0, "", "", t); }},
        {"commit_accessibility_batch", "accessibility", nothing,
         [](native_ui_host_provider& p, int32_t t) { return p.commit_accessibility_batch(t, 5, 5); }},
        {"perform_accessibility_action", "accessibility", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             // Targets a node id that was never published, so the action would fail on the
             // service's own lookup.
             return p.perform_accessibility_action("missing", 1, "invoke", true, t, 5, 5);
         }},
        {"begin_text_input", "text-input", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             // Empty window and negative selection, replacement and caret-size values, each of
             // which begin_text_input's own range check refuses.
             return p.begin_text_input("", "", -1, -1, -1, -1, 0, 0, -1, -1, 0, 0, "text", "none", false,
                                       false, t, 5, 5);
         }},
        {"update_surrounding_text", "text-input", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             return p.update_surrounding_text("w", "abc", -1, -1, -1, -1, t, 5, 5);
         }},
        {"commit_text_input", "text-input", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             return p.commit_text_input("w", "a", -1, -1, t, 5, 5);
         }},
        {"cancel_text_input", "text-input", nothing,
         [](native_ui_host_provider& p, int32_t t) { return p.cancel_text_input("w", "esc", t, 5, 5); }},
        {"transfer_text_focus", "text-input", nothing,
         [](native_ui_host_provider& p, int32_t t) { return p.transfer_text_focus("w", "", t, 5, 5); }},
        {"set_clipboard", "clipboard", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             return p.set_clipboard("", "text/html", "x", true, false, t, 5, 5);
         }},
        {"materialize_clipboard", "clipboard", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             // The owner given here never set the clipboard, so materialization would be refused
             // by the service itself.
             return p.materialize_clipboard("nobody", "x", false, t, 5, 5);
         }},
        {"read_clipboard", "clipboard", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             // As in every_service, success is read from the growth of the event log, not from the
             // call.
             const size_t events = access::event_log(p).size();
             p.read_clipboard("text/html", false, t, 5, 5);
             return access::event_log(p).size() > events;
         }},
        {"publish_display", "display-topology", nothing,
         [](native_ui_host_provider& p, int32_t t) {
             // A display with an empty id, so publishing would fail the service's own validation.
             return p.publish_display({"", 0, 0, 0, 0, 5, 5, 0, 0, 0, true}, t);
         }},
        {"commit_display_topology", "display-topology", nothing,
         [](native_ui_host_provider& p, int32_t t) { return p.commit_display_topology(t, 5, 5); }},
        {"transition_session", "session-lifecycle", nothing,
         [](native_ui_host_provider& p, int32_t t) { return p.transition_session(false, "again", t, 5, 5); }},
    };
    return calls;
}

// The service's precondition is tested before any check of its own, so the refusal names the
// precondition and not the arguments.
TEST(ServicePreconditions, ThePreconditionIsTestedBeforeTheServicesOwnChecks) {
    // Each row pairs a thread to call from, a step that breaks one precondition, and the reason
    // text that must then appear. Every refusable call is run against all three rows.
    const struct {
        int32_t thread;
        // Plain function pointer, so the captureless lambdas in the rows convert to it directly.
        void (*unmet)(native_ui_host_provider&);
        const char* reason;
    } preconditions[] = {
        {other_thread_id, [](native_ui_host_provider&) {}, "wrong-thread expected=7 actual=9"},
        {owner_thread_id, [](native_ui_host_provider& p) { access::set_state(p, "lost"); },
         "provider-state=lost"},
        {owner_thread_id,
         [](native_ui_host_provider& p) { access::set_capabilities(p, host_capabilities{}); },
         "capability-unavailable-before-effect"},
    };
    for (const auto& c : every_service_with_its_own_refusal()) {
        for (const auto& precondition : preconditions) {
            ready_provider p;
            // prepare runs before the precondition is broken, so its own setup calls still happen
            // on the owner thread of a ready provider.
            c.prepare(p);
            precondition.unmet(p);
            // Repacks the entry as a service_call so the shared expect_refused and its snapshot
            // and failure-count checks apply unchanged.
            expect_refused(p, {c.operation, c.capability, c.call}, precondition.thread,
                           std::string("host.ui_services ") + c.capability +
                               " rejected: " + precondition.reason);
        }
    }
}

// The virtual keyboard is gated by its own flag. With it off, setting the keyboard state is
// refused, while begin_text_input asking for the keyboard (the last bool before the thread) is
// still accepted.
TEST(ServicePreconditions, VirtualKeyboardNeedsItsOwnCapabilityNotTextInput) {
    host_capabilities caps = all_capabilities();
    caps.virtual_keyboard = false;
    ready_provider p(caps);
    EXPECT_FALSE(p.set_virtual_keyboard_state(true, true, "shown", owner_thread_id, 5, 5));
    EXPECT_EQ(access::diagnostic(p),
              "host.ui_services virtual-keyboard rejected: capability-unavailable-before-effect");
    EXPECT_TRUE(p.begin_text_input("w", "", 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, "text", "none", false, true,
                                   owner_thread_id, 5, 5));
}

} // namespace
} // namespace vuro
