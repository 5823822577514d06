/*
 * Checks that native_ui_host_provider makes its internal calls through its table of virtual
 * operations. One test reads each virtual member's slot under the Itanium ABI and expects the
 * slots in a fixed order. The other tests use overriding_provider, a subclass of ready_provider.
 * It can change what the capability, format, node and display lookups answer, and it can act from
 * inside record_host_event. Those event hooks call back into the provider with a nested action, a
 * teardown or a clipboard offer. This shows the order in which the provider stores data, takes and
 * releases its action guard, and records events, which the access helper reads from private state.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;
constexpr int32_t me = owner_thread_id;

// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the table of virtual operations; the destructor takes the first two slots.
template <typename Member> int64_t slot_of(Member member) {
    // Under the Itanium ABI a member pointer is two words: the function word and the adjustment of
    // this. The assertion stops the build where that layout does not hold.
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    // A member pointer cannot be cast to an integer, so its bytes are copied into two words and
    // only the first word is read.
    std::memcpy(words, &member, sizeof(words));
    // For a virtual member the first word is 1 + slot × pointer size. On a 64-bit target, slot 2
    // reads 17, which gives (17 − 1) / 8 = 2.
    return (static_cast<int64_t>(words[0]) - 1) / static_cast<int64_t>(sizeof(void*));
}

// Names each member of native_ui_host_provider, so the list below reads like the class's
// declaration.
#define SLOT(name) slot_of(&native_ui_host_provider::name)

TEST(VirtualOperations, TableFollowsTheDeclaredOrder) {
    // The expected order of the table. Adding, removing or reordering a virtual member in the
    // class moves every later slot and fails this test.
    const std::vector<int64_t> slots = {
        SLOT(reject),
        SLOT(has_capability),
        SLOT(check_service),
        SLOT(initialize),
        SLOT(record_host_event),
        SLOT(record_window_event),
        SLOT(find_accessibility_node),
        SLOT(begin_accessibility_batch),
        SLOT(update_accessibility_node),
        SLOT(commit_accessibility_batch),
        SLOT(perform_accessibility_action),
        SLOT(begin_text_input),
        SLOT(update_surrounding_text),
        SLOT(commit_text_input),
        SLOT(cancel_text_input),
        SLOT(transfer_text_focus),
        SLOT(set_virtual_keyboard_state),
        SLOT(is_supported_clipboard_format),
        SLOT(set_clipboard),
        SLOT(materialize_clipboard),
        SLOT(read_clipboard),
        SLOT(find_display),
        SLOT(publish_display),
        SLOT(commit_display_topology),
        SLOT(transition_session),
        SLOT(report_provider_loss),
        SLOT(teardown),
        SLOT(host_event_at),
        SLOT(describe),
    };
    for (size_t i = 0; i < slots.size(); ++i) {
        // Slots 0 and 1 belong to the destructor, so the first entry, reject, must be slot 2 and
        // the last, describe, slot 30. The index is streamed so that a failure names the entry.
        EXPECT_EQ(slots[i], static_cast<int64_t>(i) + 2) << i;
    }
}

// A derived provider that changes what the internal calls answer and watches the calls.
class overriding_provider : public ready_provider {
  public:
    // Each refusal as operation/reason, in the order reject was called, for example
    // text-input/capability-unavailable-before-effect.
    std::vector<std::string> rejections;
    // When set, text/html is accepted in addition to whatever formats the base accepts.
    bool extra_format = false;
    // Each of these flags makes has_capability deny the named capability without asking the base.
    bool deny_text_input = false;
    bool deny_delayed_clipboard = false;
    // -2 means no override, and the base lookup answers. Any other value, including -1 or a row
    // past the table, is returned as the row found.
    int32_t forced_node_row = -2;
    int32_t forced_display_row = -2;
    // The hooks below run once: each flag is cleared before its nested call. The nested call
    // records events of its own and would otherwise run the same hook again.
    bool reenter_from_action_event = false;
    bool throw_from_action_event = false;
    bool teardown_from_loss_event = false;
    bool teardown_from_action_event = false;
    // The guard as it was right after a teardown made from inside an action's event.
    std::vector<bool> guard_after_teardown;
    // Makes a clipboard read's event replace the entry with another owner's delayed image offer.
    bool delayed_offer_from_read_event = false;
    // Result of the last nested call a hook made. It starts true, so a test that expects false
    // shows the hook ran and was refused.
    bool nested_result = true;
    // The node the nested action names; empty for the node of the outer action.
    std::string reentered_node;
    // The guard as each refusal found it, and the stored data as the materialisation's event found it.
    std::vector<bool> guard_at_rejections;
    std::string data_at_materialized_event;

    // Records whether the action guard was held before forwarding, so tests can see the guard
    // state at each refusal. The base call still sets the diagnostic and the return value.
    bool reject(const std::string& operation, const std::string& reason) override {
        rejections.push_back(operation + "/" + reason);
        guard_at_rejections.push_back(access::action_in_progress(*this));
        return ready_provider::reject(operation, reason);
    }
    bool has_capability(const std::string& name) override {
        if ((name == "text-input" && deny_text_input) ||
            (name == "delayed-clipboard" && deny_delayed_clipboard)) {
            return false;
        }
        return ready_provider::has_capability(name);
    }
    bool is_supported_clipboard_format(const std::string& format) override {
        return (extra_format && format == "text/html") ||
               ready_provider::is_supported_clipboard_format(format);
    }
    int32_t find_accessibility_node(const std::string& id) override {
        return forced_node_row != -2 ? forced_node_row : ready_provider::find_accessibility_node(id);
    }
    int32_t find_display(const std::string& id) override {
        return forced_display_row != -2 ? forced_display_row : ready_provider::find_display(id);
    }
    // Every hook except the loss teardown runs before the base records the event. A nested call's
    // events therefore land in the log before the event that triggered them.
    void record_host_event(const std::string& category, const std::string& subject, const std::string& state,
                           const std::string& detail, int32_t time, int32_t correlation,
                           int32_t latency) override {
        if (state == "action" && reenter_from_action_event) {
            reenter_from_action_event = false;
            // An empty reentered_node sends the nested action to the outer event's subject, which
            // is the node of the outer action.
            nested_result = perform_accessibility_action(reentered_node.empty() ? subject : reentered_node, 1,
                                                         "nested", false, me, time, correlation);
        }
        if (state == "action" && teardown_from_action_event) {
            teardown_from_action_event = false;
            nested_result = teardown(me, time, correlation);
            guard_after_teardown.push_back(access::action_in_progress(*this));
        }
        if (state == "action" && throw_from_action_event) {
            throw_from_action_event = false;
            // Makes the event recorder fail partway through an action, before the base stores the
            // event.
            throw std::bad_alloc();
        }
        if (state == "materialized") {
            // Captures the provider's stored clipboard data at the moment the materialisation's
            // event is raised.
            data_at_materialized_event = access::clipboard_data(*this);
        }
        if (state == "read" && delayed_offer_from_read_event) {
            delayed_offer_from_read_event = false;
            // A different owner offers delayed data under another format, so the entry the outer
            // read checked is gone before that read returns.
            nested_result =
                set_clipboard("other", "image/rgba8", "placeholder", true, true, me, time, correlation);
        }
        ready_provider::record_host_event(category, subject, state, detail, time, correlation, latency);
        // Runs after the base call, so the lost event is logged before the teardown's own event,
        // as the loss test expects.
        if (state == "lost" && teardown_from_loss_event) {
            teardown_from_loss_event = false;
            nested_result = teardown(me, time, correlation);
        }
    }
};

TEST(VirtualOperations, ServicesReachTheCapabilityAndRefusalThroughTheTable) {
    overriding_provider p;
    p.deny_text_input = true;
    // The refusal reaches both the override's log and the base diagnostic. This shows the service
    // calls has_capability and reject through the table.
    EXPECT_FALSE(p.cancel_text_input("w", "esc", me, 0, 0));
    EXPECT_EQ(access::diagnostic(p),
              "host.ui_services text-input rejected: capability-unavailable-before-effect");
    EXPECT_EQ(p.rejections, std::vector<std::string>{"text-input/capability-unavailable-before-effect"});
}

TEST(VirtualOperations, SetClipboardAsksTheOverriddenFormatCheck) {
    overriding_provider p;
    // text/html is refused until the override accepts it; after that it is stored and can be read
    // back under that format.
    EXPECT_FALSE(p.set_clipboard("app", "text/html", "<b>", false, true, me, 0, 0));
    p.extra_format = true;
    EXPECT_TRUE(p.set_clipboard("app", "text/html", "<b>", false, true, me, 0, 0));
    EXPECT_EQ(p.read_clipboard("text/html", true, me, 0, 0), "<b>");
}

TEST(VirtualOperations, DelayedOfferReadsTheFlagNotTheOverriddenCapability) {
    overriding_provider p;
    p.deny_delayed_clipboard = true;
    // The override denies delayed-clipboard, yet the offer is still accepted and flagged as
    // delayed with no refusal logged. set_clipboard therefore decides from its own argument, not
    // from the capability.
    EXPECT_TRUE(p.set_clipboard("app", "image/rgba8", "", true, true, me, 0, 0));
    EXPECT_TRUE(access::clipboard_delayed(p));
    EXPECT_EQ(p.rejections, std::vector<std::string>{});
}

TEST(VirtualOperations, UpdateAndActionFindNodesThroughTheTable) {
    overriding_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("a", 1, "button", "A", me));
    // Forcing row 0 makes every id resolve to a's row. Updating b rewrites that row instead of
    // appending, so one node holds b's values, and an action on an unknown id still finds it.
    p.forced_node_row = 0;
    ASSERT_TRUE(p.update_accessibility_node("b", 4, "link", "B", me));
    EXPECT_EQ(access::node_count(p), 1u);
    EXPECT_EQ(access::node(p, 0), (std::vector<std::string>{"4", "link", "B"}));
    EXPECT_TRUE(p.perform_accessibility_action("anything", 4, "invoke", false, me, 0, 0));
}

TEST(VirtualOperations, RowsOutsideTheTableFromAnOverriddenFindCountAsMissing) {
    overriding_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("a", 1, "button", "A", me));
    // Row 5 in a one-row table is out of range and is treated as a missing node.
    p.forced_node_row = 5;
    EXPECT_FALSE(p.perform_accessibility_action("a", 1, "invoke", false, me, 0, 0));
    EXPECT_EQ(access::diagnostic(p),
              "host.ui_services accessibility-action rejected: stale-or-missing-node-identity");
    // With the same forced row, an update appends rather than writing past the table, so the count
    // grows to 2.
    ASSERT_TRUE(p.update_accessibility_node("b", 1, "button", "B", me));
    EXPECT_EQ(access::node_count(p), 2u);

    // Likewise, a forced display row 3 in an empty table counts as missing, so the display is
    // added as the first entry.
    p.forced_display_row = 3;
    ASSERT_TRUE(p.publish_display(make_display("d", true), me));
    EXPECT_EQ(access::display_count(p), 1u);
}

TEST(VirtualOperations, ActionReenteredFromItsEventIsRefused) {
    // The guard is tested before the node, so a nested action on a missing node is refused as re-entrant.
    for (const char* nested_node : {"", "missing"}) {
        overriding_provider p;
        ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
        ASSERT_TRUE(p.update_accessibility_node("ok", 1, "button", "OK", me));
        p.reenter_from_action_event = true;
        p.reentered_node = nested_node;
        // The outer action succeeds and only the nested one is refused, with a single refusal
        // logged.
        EXPECT_TRUE(p.perform_accessibility_action("ok", 1, "invoke", false, me, 0, 0)) << nested_node;
        EXPECT_FALSE(p.nested_result) << nested_node;
        EXPECT_EQ(p.rejections, std::vector<std::string>{"accessibility-action/reentrant-or-unavailable"})
            << nested_node;
        EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=accessibility; subject=ok; "
                                 "state=action; detail=invoke")
            << nested_node;
        // The guard taken by the outer action is released once the action returns.
        EXPECT_FALSE(access::action_in_progress(p)) << nested_node;
    }
}

TEST(VirtualOperations, BlockedReentryReleasesTheGuardBeforeItIsRefused) {
    overriding_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 1, "button", "OK", me));
    // The true argument takes the blocked path. The refusal comes after the guard is released, so
    // the recorded guard state is false.
    EXPECT_FALSE(p.perform_accessibility_action("ok", 1, "invoke", true, me, 0, 0));
    EXPECT_EQ(p.rejections, std::vector<std::string>{"accessibility-action/callback-reentrancy-blocked"});
    EXPECT_EQ(p.guard_at_rejections, std::vector<bool>{false});
}

TEST(VirtualOperations, MaterialisedDataIsStoredBeforeItsEvent) {
    overriding_provider p;
    ASSERT_TRUE(p.set_clipboard("app", "image/rgba8", "placeholder", true, true, me, 0, 0));
    // materialize_clipboard must store pixels before raising its event, because the hook reads the
    // stored data while that event is handled.
    ASSERT_TRUE(p.materialize_clipboard("app", "pixels", true, me, 0, 0));
    EXPECT_EQ(p.data_at_materialized_event, "pixels");
}

TEST(VirtualOperations, ActionWhoseEventFailsReleasesTheGuard) {
    overriding_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 1, "button", "OK", me));
    p.throw_from_action_event = true;
    // The exception from the event hook propagates out of the action. The guard must still be
    // released, or the second action would be refused as re-entrant.
    EXPECT_THROW(p.perform_accessibility_action("ok", 1, "invoke", false, me, 0, 0), std::bad_alloc);
    EXPECT_FALSE(access::action_in_progress(p));
    EXPECT_TRUE(p.perform_accessibility_action("ok", 1, "invoke", false, me, 0, 0));
}

TEST(VirtualOperations, TeardownDuringAnActionReleasesTheGuard) {
    overriding_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 1, "button", "OK", me));
    p.teardown_from_action_event = true;
    // A teardown from inside the action's event succeeds. Right after it, the guard is already
    // false, the provider is torn down and the accessibility batch state is 0.
    EXPECT_TRUE(p.perform_accessibility_action("ok", 1, "invoke", false, me, 0, 0));
    EXPECT_TRUE(p.nested_result);
    EXPECT_EQ(p.guard_after_teardown, std::vector<bool>{false});
    EXPECT_EQ(access::state(p), "torn-down");
    EXPECT_EQ(access::batch_state(p), 0);
    EXPECT_FALSE(access::action_in_progress(p));
}

TEST(VirtualOperations, ReadAnswersTheDataItCheckedWhenItsEventReplacesTheEntry) {
    overriding_provider p;
    ASSERT_TRUE(p.set_clipboard("editor", "text/plain;charset=utf-8", "hi", false, true, me, 0, 0));
    p.delayed_offer_from_read_event = true;
    // The read returns the data it checked before its event ran, even though the event hook
    // replaced the entry with another owner's delayed offer.
    EXPECT_EQ(p.read_clipboard("text/plain;charset=utf-8", true, me, 0, 0), "hi");
    EXPECT_TRUE(p.nested_result);
    EXPECT_EQ(access::clipboard_owner(p), "other");
    EXPECT_TRUE(access::clipboard_delayed(p));
    // The new entry is a delayed offer with nothing materialised, so reading its format is
    // refused.
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "");
    EXPECT_EQ(access::diagnostic(p),
              "host.ui_services clipboard-read rejected: permission-format-or-delayed-data");
}

TEST(VirtualOperations, TeardownFromTheLossEventStaysTornDown) {
    overriding_provider p;
    p.teardown_from_loss_event = true;
    // The loss is reported, and the hook then tears the provider down from inside the lost event.
    EXPECT_TRUE(p.report_provider_loss("device-removed", me, 0, 0));
    EXPECT_TRUE(p.nested_result);
    EXPECT_EQ(access::state(p), "torn-down");
    EXPECT_EQ(access::event_log(p),
              (std::vector<std::string>{
                  "host-event 1: time=1; correlation=1; category=provider; subject=main; state=ready; "
                  "detail=owner-thread-bound",
                  "host-event 2: time=2; correlation=2; category=provider; subject=main; state=lost; "
                  "detail=device-removed",
                  "host-event 3: time=3; correlation=3; category=provider; subject=main; state=torn-down; "
                  "detail=queues-quiesced-identities-invalidated"}));
    // A second teardown still answers true but records no further event, so the log stays at three
    // entries.
    EXPECT_TRUE(p.teardown(me, 0, 0));
    EXPECT_EQ(access::event_log(p).size(), 3u);
}

} // namespace
} // namespace vuro
