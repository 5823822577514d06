/*
 * Exercises the provider's lifecycle: the fresh describe line, initialize outcomes for each
 * combination of contract, availability and partial failure, capability lookup by name, the order
 * in which check_service tests its conditions, thread ownership, reject's diagnostic, provider
 * loss, and teardown from every reachable state. Refusal tests compare a snapshot before and after
 * the call and expect only the diagnostic and failure count to move. reach_state drives a provider
 * to a named state through public calls, so teardown can be checked from each.
 */
#include "foundation/format.h"
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;

TEST(ProviderLifecycle, FreshProviderDescribesItself) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=new; owner-thread=7; sequence=0; timestamp=0; correlation=0; events=0; nodes=0; "
              "displays=0; topology=0; session=active; composition=false; keyboard-requested=false; "
              "keyboard-visible=false; clipboard-format=; failures=0; allocations=0; max-latency-us=0; "
              "diagnostic=ok");
    // Purpose and hints hold these defaults before any text input begins; describe does not show
    // them.
    EXPECT_EQ(access::purpose(p), "text");
    EXPECT_EQ(access::hints(p), "none");
}

TEST(ProviderLifecycle, InitializeOutcomes) {
    // Written out, so that the contract the provider accepts is this one and not whatever the constant holds.
    const std::string contract = "vuro.native-ui-host-capabilities.v1";
    const struct {
        const char* name;
        host_provider_config config;
        bool host_available;
        bool partial_failure;
        bool result;
        const char* state;
        const char* diagnostic;
        std::vector<std::string> events;
    } cases[] = {
        {"ready",
         {contract, 1, "main", all_capabilities()},
         true,
         false,
         true,
         "ready",
         "ok",
         {"host-event 1: time=1; correlation=1; category=provider; subject=main; state=ready; "
          "detail=owner-thread-bound"}},
        {"wrong contract id",
         {contract + "x", 1, "main", all_capabilities()},
         true,
         false,
         false,
         "unavailable",
         "host.ui_services initialize rejected: incompatible-capability-contract",
         {}},
        {"contract version 2",
         {contract, 2, "main", all_capabilities()},
         true,
         false,
         false,
         "unavailable",
         "host.ui_services initialize rejected: incompatible-capability-contract",
         {}},
        {"empty provider name",
         {contract, 1, "", all_capabilities()},
         true,
         false,
         false,
         "unavailable",
         "host.ui_services initialize rejected: incompatible-capability-contract",
         {}},
        {"wrong contract, host unavailable",
         {contract, 0, "main", all_capabilities()},
         false,
         true,
         false,
         "unavailable",
         "host.ui_services initialize rejected: incompatible-capability-contract",
         {}},
        {"host unavailable",
         make_config(),
         false,
         false,
         false,
         "unavailable",
         "host.ui_services initialize rejected: provider-unavailable",
         {}},
        {"host unavailable before partial failure",
         make_config(),
         false,
         true,
         false,
         "unavailable",
         "host.ui_services initialize rejected: provider-unavailable",
         {}},
        {"partial failure",
         make_config(),
         true,
         true,
         false,
         "failed",
         "host.ui_services initialize rejected: partial-initialization",
         {"host-event 1: time=1; correlation=1; category=provider; subject=main; "
          "state=partial-initialization-cleaned; detail=capabilities-created-services-not-published"}},
    };
    // Each case gets a new provider, so no earlier failure or log line carries over. The cases
    // show that the contract check, id, version and non-empty name, comes before availability, and
    // availability before partial failure; only a partial failure logs an event and ends in
    // "failed".
    for (const auto& c : cases) {
        native_ui_host_provider p(c.config, owner_thread_id);
        EXPECT_EQ(p.initialize(c.host_available, c.partial_failure, owner_thread_id, 0, 0), c.result)
            << c.name;
        EXPECT_EQ(access::state(p), c.state) << c.name;
        EXPECT_EQ(access::diagnostic(p), c.diagnostic) << c.name;
        EXPECT_EQ(access::failures(p), c.result ? 0 : 1) << c.name;
        EXPECT_EQ(access::event_log(p), c.events) << c.name;
    }
}

TEST(ProviderLifecycle, InitializeFromAnotherThreadCanBeFollowedByTheOwner) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    // A call from another thread leaves the provider "new" with an empty log, so the owner can
    // still initialize it.
    EXPECT_FALSE(p.initialize(true, false, other_thread_id, 10, 3));
    EXPECT_EQ(access::state(p), "new");
    EXPECT_EQ(access::diagnostic(p), "host.ui_services initialize rejected: invalid-state-or-thread");
    EXPECT_EQ(access::event_log(p), std::vector<std::string>{});

    // The ready event takes the given time 10 and correlation 3 as they stand, and failures stays
    // at 1 because success does not reset it.
    EXPECT_TRUE(p.initialize(true, false, owner_thread_id, 10, 3));
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=ready; owner-thread=7; sequence=1; timestamp=10; correlation=3; events=1; nodes=0; "
              "displays=0; topology=0; session=active; composition=false; keyboard-requested=false; "
              "keyboard-visible=false; clipboard-format=; failures=1; allocations=1; max-latency-us=0; "
              "diagnostic=ok");
}

TEST(ProviderLifecycle, InitializeOutsideNewIsRefusedAndKeepsTheState) {
    const struct {
        const char* name;
        host_provider_config config;
        bool host_available;
        bool partial_failure;
        const char* state;
    } cases[] = {
        {"ready", make_config(), true, false, "ready"},
        {"unavailable",
         {host_capability_contract_id, 2, "main", all_capabilities()},
         true,
         false,
         "unavailable"},
        {"failed", make_config(), true, true, "failed"},
    };
    for (const auto& c : cases) {
        native_ui_host_provider p(c.config, owner_thread_id);
        // The first initialize's result is ignored; it only sets the starting state.
        p.initialize(c.host_available, c.partial_failure, owner_thread_id, 0, 0);
        // Snapshot and failure count are taken after the first call, so only the second call's
        // effect is measured.
        const provider_snapshot before = access::snapshot(p);
        const int32_t failures = access::failures(p);
        // Any state other than "new" is refused with the same reason a foreign thread gets.
        EXPECT_FALSE(p.initialize(true, false, owner_thread_id, 0, 0)) << c.name;
        EXPECT_EQ(access::state(p), c.state) << c.name;
        EXPECT_EQ(access::diagnostic(p), "host.ui_services initialize rejected: invalid-state-or-thread");
        EXPECT_EQ(access::failures(p), failures + 1) << c.name;
        EXPECT_EQ(access::snapshot(p), before) << c.name;
    }
}

TEST(ProviderLifecycle, HasCapabilityMatchesExactNamesInContractOrder) {
    const char* names[] = {"accessibility",     "text-input",       "clipboard",        "display-topology",
                           "session-lifecycle", "virtual-keyboard", "delayed-clipboard"};
    // Each pass enables exactly one flag, so the test expects a default host_capabilities to have
    // every flag false.
    for (int enabled = 0; enabled < 7; ++enabled) {
        host_capabilities caps;
        // Flags are listed in the same order as names, so one index pairs each name with its
        // field.
        bool* flags[] = {&caps.accessibility,    &caps.text_input,        &caps.clipboard,
                         &caps.display_topology, &caps.session_lifecycle, &caps.virtual_keyboard,
                         &caps.delayed_clipboard};
        *flags[enabled] = true;
        native_ui_host_provider p(make_config("main", caps), owner_thread_id);
        for (int asked = 0; asked < 7; ++asked) {
            EXPECT_EQ(p.has_capability(names[asked]), asked == enabled)
                << names[enabled] << " " << names[asked];
        }
    }
    native_ui_host_provider p(make_config(), owner_thread_id);
    // Matching is exact: a different case, a trailing space, the underscore spelling and unknown
    // names all fail.
    for (const char* name : {"Clipboard", "", "clipboard ", "text_input", "window"}) {
        EXPECT_FALSE(p.has_capability(name)) << name;
    }
}

TEST(ProviderLifecycle, CheckServiceTestsStateThenThreadThenCapability) {
    host_capabilities no_clipboard = all_capabilities();
    no_clipboard.clipboard = false;
    ready_provider p(no_clipboard);
    // Ready and on the owner thread, so the missing capability is what gets reported.
    EXPECT_FALSE(p.check_service(owner_thread_id, "clipboard"));
    EXPECT_EQ(access::diagnostic(p),
              "host.ui_services clipboard rejected: capability-unavailable-before-effect");
    // The wrong thread is reported before the missing capability.
    EXPECT_FALSE(p.check_service(other_thread_id, "clipboard"));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services clipboard rejected: wrong-thread expected=7 actual=9");
    // A passing check leaves the previous diagnostic in place rather than resetting it to "ok".
    EXPECT_TRUE(p.check_service(owner_thread_id, "accessibility"));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services clipboard rejected: wrong-thread expected=7 actual=9");

    EXPECT_TRUE(p.report_provider_loss("device-removed", owner_thread_id, 0, 0));
    // Once lost, the state is reported ahead of both the thread and the capability.
    EXPECT_FALSE(p.check_service(other_thread_id, "clipboard"));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services clipboard rejected: provider-state=lost");
    // Three refusals; the successful loss report adds none.
    EXPECT_EQ(access::failures(p), 3);
}

// Thread ids are compared for equality: a caller below the owner's id is as foreign as one above it.
TEST(ProviderLifecycle, EveryThreadButTheOwnerIsRefused) {
    const struct {
        const char* name;
        bool ready; // on a ready provider, else on a new one
        std::function<bool(native_ui_host_provider&, int32_t)> call;
        std::string diagnostic; // "{0}" stands for the caller's thread
    } operations[] = {
        {"check_service", true,
         [](native_ui_host_provider& p, int32_t t) { return p.check_service(t, "clipboard"); },
         "host.ui_services clipboard rejected: wrong-thread expected=7 actual={0}"},
        {"initialize", false,
         [](native_ui_host_provider& p, int32_t t) { return p.initialize(true, false, t, 0, 0); },
         "host.ui_services initialize rejected: invalid-state-or-thread"},
        {"report_provider_loss", true,
         [](native_ui_host_provider& p, int32_t t) { return p.report_provider_loss("gone", t, 0, 0); },
         "host.ui_services provider-loss rejected: invalid-state-or-thread"},
        {"teardown", true, [](native_ui_host_provider& p, int32_t t) { return p.teardown(t, 0, 0); },
         "host.ui_services teardown rejected: wrong-thread"},
        {"record_window_event", true,
         [](native_ui_host_provider& p, int32_t t) { return p.record_window_event("w1", "focus", 0, 0, t); },
         "host.ui_services window-event rejected: invalid-state-thread-or-window"},
    };
    // Ids just below and above 7, zero, the negated owner id and both int32 extremes.
    for (const int32_t thread :
         {6, 8, 0, -7, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        for (const auto& op : operations) {
            // Both providers are built on every pass and only one is used, so each call starts
            // from an untouched provider.
            ready_provider ready;
            native_ui_host_provider fresh(make_config(), owner_thread_id);
            native_ui_host_provider& p = op.ready ? static_cast<native_ui_host_provider&>(ready) : fresh;
            const provider_snapshot before = access::snapshot(p);
            const int32_t failures = access::failures(p);
            EXPECT_FALSE(op.call(p, thread)) << op.name << " " << thread;
            // format_placeholders puts the caller's thread in place of "{0}"; diagnostics without
            // it are compared unchanged.
            EXPECT_EQ(access::diagnostic(p), format_placeholders(op.diagnostic, {std::to_string(thread)}))
                << op.name << " " << thread;
            EXPECT_EQ(access::failures(p), failures + 1) << op.name << " " << thread;
            EXPECT_EQ(access::snapshot(p), before) << op.name << " " << thread;
        }
    }
}

TEST(ProviderLifecycle, RejectFormatsTheDiagnosticVerbatim) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    // Placeholder-like text in the operation and reason passes through unsubstituted; rejecting
    // counts a failure but logs nothing.
    EXPECT_FALSE(p.reject("op {1}", "reason {0}; x"));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services op {1} rejected: reason {0}; x");
    EXPECT_EQ(access::failures(p), 1);
    EXPECT_EQ(access::event_log(p), std::vector<std::string>{});
}

TEST(ProviderLifecycle, ProviderLossEndsTheSessionAndEmptiesTheClipboardOwnerAndData) {
    ready_provider p;
    ASSERT_TRUE(p.begin_text_input("w1", "ka", 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, "text", "none", false, true,
                                   owner_thread_id, 0, 0));
    ASSERT_TRUE(p.set_virtual_keyboard_state(true, true, "shown", owner_thread_id, 0, 0));
    ASSERT_TRUE(p.set_clipboard("app", "image/rgba8", "pixels", true, true, owner_thread_id, 0, 0));
    ASSERT_TRUE(p.transition_session(true, "minimised", owner_thread_id, 0, 0));

    // Time 40 is kept; correlation 0 becomes 5+1 = 6, since five events were already logged.
    EXPECT_TRUE(p.report_provider_loss("device-removed", owner_thread_id, 40, 0));
    EXPECT_EQ(last_event(p), "host-event 6: time=40; correlation=6; category=provider; subject=main; "
                             "state=lost; detail=device-removed");
    // After loss the session stays suspended, keyboard-requested stays true while keyboard-visible
    // becomes false, the clipboard format is kept and composition ends.
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=lost; owner-thread=7; sequence=6; timestamp=40; correlation=6; events=6; nodes=0; "
              "displays=0; topology=0; session=suspended; composition=false; keyboard-requested=true; "
              "keyboard-visible=false; clipboard-format=image/rgba8; failures=0; allocations=6; "
              "max-latency-us=3; diagnostic=ok");
    // Clipboard owner and data are emptied and the delayed flag cleared, while the text session's
    // window and preedit survive.
    EXPECT_EQ(access::clipboard_owner(p), "");
    EXPECT_EQ(access::clipboard_data(p), "");
    EXPECT_FALSE(access::clipboard_delayed(p));
    EXPECT_EQ(access::preedit(p), "ka");
    EXPECT_EQ(access::text_window(p), "w1");
}

TEST(ProviderLifecycle, ProviderLossOutsideReadyOrFromAnotherThreadIsRefused) {
    const struct {
        const char* name;
        const char* state;
        int32_t thread;
    } cases[] = {
        {"new", "new", owner_thread_id},
        {"ready, other thread", "ready", other_thread_id},
        {"lost", "lost", owner_thread_id},
        {"failed", "failed", owner_thread_id},
        {"torn down", "torn-down", owner_thread_id},
    };
    for (const auto& c : cases) {
        ready_provider p;
        // Writes the state name directly, reaching "failed", "lost" and "torn-down" on a provider
        // that otherwise holds a ready provider's data.
        access::set_state(p, c.state);
        const provider_snapshot before = access::snapshot(p);
        EXPECT_FALSE(p.report_provider_loss("gone", c.thread, 5, 5)) << c.name;
        EXPECT_EQ(access::diagnostic(p), "host.ui_services provider-loss rejected: invalid-state-or-thread");
        EXPECT_EQ(access::snapshot(p), before) << c.name;
    }
}

// Brings a provider named "main" on thread 7 into a state through public operations only.
void reach_state(native_ui_host_provider& p, const std::string& state) {
    if (state == "ready" || state == "lost") {
        p.initialize(true, false, owner_thread_id, 0, 0);
    } else if (state == "failed") {
        p.initialize(true, true, owner_thread_id, 0, 0);
    } else if (state == "unavailable") {
        p.initialize(false, false, owner_thread_id, 0, 0);
    }
    if (state == "lost") {
        p.report_provider_loss("gone", owner_thread_id, 0, 0);
    }
}

TEST(ProviderLifecycle, TeardownFromEveryReachableState) {
    const struct {
        const char* from;
        bool result;
        const char* diagnostic;
        const char* event;
    } cases[] = {
        {"new", false, "host.ui_services teardown rejected: invalid-state=new", ""},
        {"ready", true, "ok",
         "host-event 2: time=2; correlation=2; category=provider; subject=main; state=torn-down; "
         "detail=queues-quiesced-identities-invalidated"},
        {"lost", true, "ok",
         "host-event 3: time=3; correlation=3; category=provider; subject=main; state=torn-down; "
         "detail=queues-quiesced-identities-invalidated"},
        {"failed", true, "host.ui_services initialize rejected: partial-initialization",
         "host-event 2: time=2; correlation=2; category=provider; subject=main; state=torn-down; "
         "detail=queues-quiesced-identities-invalidated"},
        {"unavailable", true, "host.ui_services initialize rejected: provider-unavailable",
         "host-event 1: time=1; correlation=1; category=provider; subject=main; state=torn-down; "
         "detail=queues-quiesced-identities-invalidated"},
    };
    // Teardown's event number depends on what came before: "ready" logged one event, "lost" two,
    // "failed" its cleanup event and "unavailable" none, so its teardown is event 1.
    for (const auto& c : cases) {
        native_ui_host_provider p(make_config(), owner_thread_id);
        reach_state(p, c.from);
        EXPECT_EQ(p.teardown(owner_thread_id, 0, 0), c.result) << c.from;
        EXPECT_EQ(access::state(p), c.result ? "torn-down" : c.from);
        // A successful teardown keeps any earlier diagnostic, such as the initialize rejection of
        // "failed" and "unavailable".
        EXPECT_EQ(access::diagnostic(p), c.diagnostic) << c.from;
        EXPECT_EQ(last_event(p), c.event) << c.from;
        if (!c.result) {
            continue;
        }
        const provider_snapshot before = access::snapshot(p);
        // Tearing down again from the owner succeeds and changes nothing.
        EXPECT_TRUE(p.teardown(owner_thread_id, 0, 0)) << c.from;
        EXPECT_EQ(access::snapshot(p), before) << c.from;
        // Another thread is still refused after teardown, with the snapshot unchanged.
        EXPECT_FALSE(p.teardown(other_thread_id, 0, 0)) << c.from;
        EXPECT_EQ(access::diagnostic(p), "host.ui_services teardown rejected: wrong-thread");
        EXPECT_EQ(access::snapshot(p), before) << c.from;
    }
}

TEST(ProviderLifecycle, TeardownFromInitializingOrAnotherThreadIsRefused) {
    ready_provider p;
    // The thread is checked on a ready provider first; the state alone is then put at
    // "initializing", which teardown refuses by name.
    EXPECT_FALSE(p.teardown(other_thread_id, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services teardown rejected: wrong-thread");
    EXPECT_EQ(access::state(p), "ready");
    access::set_state(p, "initializing");
    EXPECT_FALSE(p.teardown(owner_thread_id, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services teardown rejected: invalid-state=initializing");
    EXPECT_EQ(access::state(p), "initializing");
}

TEST(ProviderLifecycle, TeardownClosesTheBatchAndCompositionAndKeepsTheRest) {
    ready_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(owner_thread_id, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("n1", 1, "button", "OK", owner_thread_id));
    ASSERT_TRUE(p.begin_text_input("w1", "ka", 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, "text", "none", false, true,
                                   owner_thread_id, 0, 0));
    ASSERT_TRUE(p.set_virtual_keyboard_state(true, true, "shown", owner_thread_id, 0, 0));
    ASSERT_TRUE(p.set_clipboard("app", "text/plain;charset=utf-8", "hi", false, true, owner_thread_id, 0, 0));
    ASSERT_TRUE(p.publish_display(make_display("d1", true), owner_thread_id));
    ASSERT_TRUE(p.transition_session(true, "minimised", owner_thread_id, 0, 0));

    // Teardown closes the open batch and the composition and clears any action in progress, but
    // keeps the preedit, keyboard flags, clipboard, nodes and displays.
    ASSERT_TRUE(p.teardown(owner_thread_id, 0, 0));
    EXPECT_EQ(access::batch_state(p), 0);
    EXPECT_FALSE(access::composition_active(p));
    EXPECT_FALSE(access::action_in_progress(p));
    EXPECT_EQ(access::preedit(p), "ka");
    EXPECT_TRUE(access::keyboard_requested(p));
    EXPECT_TRUE(access::keyboard_visible(p));
    EXPECT_EQ(access::clipboard_owner(p), "app");
    EXPECT_EQ(access::clipboard_data(p), "hi");
    // Node and display rows remain findable at row 0 after teardown.
    EXPECT_EQ(p.find_accessibility_node("n1"), 0);
    EXPECT_EQ(p.find_display("d1"), 0);
    // events=7: ready, batch begin, preedit, keyboard, clipboard ownership, session suspended and
    // teardown; the node update and publish_display log nothing, and topology stays 0 because it
    // was never committed.
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=torn-down; owner-thread=7; sequence=7; timestamp=7; correlation=7; events=7; nodes=1; "
              "displays=1; topology=0; session=suspended; composition=false; keyboard-requested=true; "
              "keyboard-visible=true; clipboard-format=text/plain;charset=utf-8; failures=0; allocations=22; "
              "max-latency-us=3; diagnostic=ok");
}

} // namespace
} // namespace vuro
