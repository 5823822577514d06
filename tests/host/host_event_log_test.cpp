/*
 * Checks how native_ui_host_provider numbers, times and correlates the lines of its host-event
 * log, how host_event_at and describe report them, and where its counters stop at the int32
 * maximum. Most tests build a provider, call record_host_event directly or through public
 * operations, then compare the log through the test access struct or the describe line. The last
 * test subclasses the provider and overrides the virtual record_host_event to capture the latency
 * each operation passes, because the provider's own operations dispatch through that override.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;
// Upper bound at which time, correlation, event numbers, failures and allocations are expected to
// stop instead of wrapping.
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// A time above the previous one is kept, otherwise it becomes previous+1: 100 kept, 50→101,
// 101→102, 0→103. A correlation of zero or below becomes previous+1 (0→6, -3→7), while a positive
// one is kept even when smaller, so the last row drops back to 2.
TEST(HostEventLog, TimesNeverGoBackAndMissingCorrelationsFollowTheLast) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    const struct {
        int32_t time;
        int32_t correlation;
    } events[] = {{100, 5}, {50, 0}, {101, -3}, {0, 2}};
    for (const auto& e : events) {
        // The four events share strings and zero latency, so only time and correlation differ
        // between rows.
        p.record_host_event("cat", "sub", "st", "det", e.time, e.correlation, 0);
    }
    EXPECT_EQ(access::event_log(p),
              (std::vector<std::string>{
                  "host-event 1: time=100; correlation=5; category=cat; subject=sub; state=st; detail=det",
                  "host-event 2: time=101; correlation=6; category=cat; subject=sub; state=st; detail=det",
                  "host-event 3: time=102; correlation=7; category=cat; subject=sub; state=st; detail=det",
                  "host-event 4: time=103; correlation=2; category=cat; subject=sub; state=st; detail=det",
              }));
}

// On a fresh provider the previous time and correlation are both 0, so a given 0 becomes 0+1 = 1
// for each, and the first event number is 1.
TEST(HostEventLog, FirstEventAtTimeZeroGetsTimeAndCorrelationOne) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    p.record_host_event("provider", "main", "ready", "owner-thread-bound", 0, 0, 0);
    EXPECT_EQ(p.host_event_at(0), "host-event 1: time=1; correlation=1; category=provider; subject=main; "
                                  "state=ready; detail=owner-thread-bound");
}

TEST(HostEventLog, FieldsAreCopiedVerbatim) {
    // The provider name "{0}" looks like a placeholder; it later appears unchanged as the subject
    // of the ready event.
    native_ui_host_provider p(make_config("{0}"), owner_thread_id);
    // Braces, semicolons and "key=value" text in fields are neither substituted nor escaped, so a
    // detail can look like extra fields in the line.
    p.record_host_event("c{1}", "s;{2}", "{3}", "x={0}; y={1}", 9, 9, 0);
    p.record_host_event("", "", "", "", 9, 9, 0);
    EXPECT_EQ(p.host_event_at(0), "host-event 1: time=9; correlation=9; category=c{1}; subject=s;{2}; "
                                  "state={3}; detail=x={0}; y={1}");
    // Time 9 equals the previous 9, so it becomes 10; correlation 9 is positive, so it stays 9
    // even though it does not exceed the previous one.
    EXPECT_EQ(p.host_event_at(1),
              "host-event 2: time=10; correlation=9; category=; subject=; state=; detail=");
    // initialize passes time 0 and correlation 0, so the ready event gets 10+1 = 11 and 9+1 = 10,
    // and its subject is the provider name as given.
    EXPECT_TRUE(p.initialize(true, false, owner_thread_id, 0, 0));
    EXPECT_EQ(p.host_event_at(2), "host-event 3: time=11; correlation=10; category=provider; subject={0}; "
                                  "state=ready; detail=owner-thread-bound");
}

TEST(HostEventLog, EventAtOutsideTheLogIsEmpty) {
    ready_provider p;
    p.record_host_event("a", "b", "c", "d", 0, 0, 0);
    // ready_provider already logged event 1, so after one more only indexes 0 and 1 are valid;
    // every other index, negatives and both int32 extremes included, yields "" rather than
    // failing.
    for (int32_t index : {-1, 2, 3, int32_max, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(p.host_event_at(index), "") << index;
    }
    EXPECT_EQ(p.host_event_at(0), "host-event 1: time=1; correlation=1; category=provider; subject=main; "
                                  "state=ready; detail=owner-thread-bound");
    EXPECT_EQ(p.host_event_at(1),
              "host-event 2: time=2; correlation=2; category=a; subject=b; state=c; detail=d");
}

TEST(HostEventLog, LargestLatencyIsKept) {
    ready_provider p;
    // Beginning and cancelling a text-input session logs a preedit event with latency 3 and a
    // cancel event with latency 1, so with the ready event and the next one the log holds four
    // lines.
    ASSERT_TRUE(p.begin_text_input("w", "", 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, "text", "none", false, false,
                                   owner_thread_id, 0, 0));
    ASSERT_TRUE(p.cancel_text_input("w", "esc", owner_thread_id, 0, 0));
    // A latency of -50 does not lower the maximum, which stays at the 3 of the preedit event; a
    // later 900 replaces it.
    p.record_host_event("a", "b", "c", "d", 0, 0, -50);
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=ready; owner-thread=7; sequence=4; timestamp=4; correlation=4; events=4; nodes=0; "
              "displays=0; topology=0; session=active; composition=false; keyboard-requested=false; "
              "keyboard-visible=false; clipboard-format=; failures=0; allocations=4; max-latency-us=3; "
              "diagnostic=ok");
    p.record_host_event("a", "b", "c", "d", 0, 0, 900);
    EXPECT_NE(p.describe().find("; max-latency-us=900; "), std::string::npos);
}

TEST(HostEventLog, RefusalChangesOnlyFailuresAndDiagnostic) {
    ready_provider p;
    const std::string head =
        "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
        "state=ready; owner-thread=7; sequence=1; timestamp=1; correlation=1; events=1; nodes=0; "
        "displays=0; topology=0; session=active; composition=false; keyboard-requested=false; "
        "keyboard-visible=false; clipboard-format=; ";
    EXPECT_EQ(p.describe(), head + "failures=0; allocations=1; max-latency-us=0; diagnostic=ok");
    // Committing with no open batch is refused: only failures and the diagnostic change, and the
    // time and correlation of 50 passed are never logged, so timestamp and correlation stay at 1.
    EXPECT_FALSE(p.commit_accessibility_batch(owner_thread_id, 50, 50));
    EXPECT_EQ(p.describe(), head + "failures=1; allocations=1; max-latency-us=0; "
                                   "diagnostic=host.ui_services accessibility-batch rejected: no-active-batch");
}

TEST(HostEventLog, LogKeepsGrowingAfterTeardown) {
    ready_provider p;
    // Teardown logs event 2; record_host_event still appends event 3 in the torn-down state, and
    // describe counts it.
    ASSERT_TRUE(p.teardown(owner_thread_id, 0, 0));
    p.record_host_event("host", "x", "late", "after-teardown", 0, 0, 0);
    EXPECT_EQ(p.host_event_at(2),
              "host-event 3: time=3; correlation=3; category=host; subject=x; state=late; "
              "detail=after-teardown");
    EXPECT_NE(p.describe().find("sequence=3; timestamp=3; correlation=3; events=3;"), std::string::npos);
}

TEST(HostEventLog, TimeCorrelationFailuresAndAllocationsStopAtTheLargestInt32) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    // Next event number 1, last time and correlation at the maximum, failures at the maximum and
    // allocations one below it.
    access::set_counters(p, 1, int32_max, int32_max, int32_max, int32_max - 1);
    // Time 5 and correlation 0 both need previous+1, which would overflow, so both stay at the
    // maximum; the next call's correlation -1 does the same.
    p.record_host_event("a", "b", "c", "d", 5, 0, 0);
    p.record_host_event("a", "b", "c", "d", int32_max, -1, 0);
    // reject still counts a failure, but the count is already at the maximum and does not move;
    // allocations reach the maximum with the first event and stay there.
    EXPECT_FALSE(p.reject("op", "reason"));
    EXPECT_EQ(access::event_log(p),
              (std::vector<std::string>{
                  "host-event 1: time=2147483647; correlation=2147483647; category=a; subject=b; state=c; "
                  "detail=d",
                  "host-event 2: time=2147483647; correlation=2147483647; category=a; subject=b; state=c; "
                  "detail=d",
              }));
    // The state stays "new" because initialize is never called; sequence=2 is the number of the
    // last event.
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=new; owner-thread=7; sequence=2; timestamp=2147483647; correlation=2147483647; "
              "events=2; nodes=0; displays=0; topology=0; session=active; composition=false; "
              "keyboard-requested=false; keyboard-visible=false; clipboard-format=; failures=2147483647; "
              "allocations=2147483647; max-latency-us=0; diagnostic=host.ui_services op rejected: reason");
}

TEST(HostEventLog, EventNumbersStopAtTheLargestInt32) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    // Next event number one below the maximum: events get max-1, then max, then max again, so
    // numbers repeat instead of wrapping. Times still advance 1, 2, 3 from a previous time of 0,
    // and the positive correlation 1 is kept.
    access::set_counters(p, int32_max - 1, 0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        p.record_host_event("a", "b", "c", "d", 1, 1, 0);
    }
    EXPECT_EQ(access::event_log(p),
              (std::vector<std::string>{
                  "host-event 2147483646: time=1; correlation=1; category=a; subject=b; state=c; detail=d",
                  "host-event 2147483647: time=2; correlation=1; category=a; subject=b; state=c; detail=d",
                  "host-event 2147483647: time=3; correlation=1; category=a; subject=b; state=c; detail=d",
              }));
}

// The description's sequence is the number of the last event recorded, also after the numbers stopped.
TEST(HostEventLog, TheDescribedSequenceIsTheLastEventNumberAtTheLargestInt32) {
    native_ui_host_provider p(make_config(), owner_thread_id);
    access::set_counters(p, int32_max - 1, 0, 0, 0, 0);
    const std::string head = "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; "
                             "provider=main; state=new; owner-thread=7; ";
    const std::string middle = "; nodes=0; displays=0; topology=0; session=active; composition=false; "
                               "keyboard-requested=false; keyboard-visible=false; clipboard-format=; "
                               "failures=0; allocations=";
    // Expected sequence after each of the three events: the number of the event just logged.
    const std::string last_numbers[] = {"2147483646", "2147483647", "2147483647"};
    for (int i = 0; i < 3; ++i) {
        p.record_host_event("a", "b", "c", "d", 1, 1, 0);
        // Timestamp, event count and allocations all equal n here, since each event advances time
        // by one from 0 and adds one allocation, while the given correlation 1 is kept.
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(p.describe(), head + "sequence=" + last_numbers[i] + "; timestamp=" + n +
                                    "; correlation=1; events=" + n + middle + n +
                                    "; max-latency-us=0; diagnostic=ok")
            << "after event " << n;
    }
}

TEST(HostEventLog, AllocationsStopAtTheLargestInt32ForNewRows) {
    ready_provider p;
    // After the ready event: next number 2, last time and correlation 1, allocations five below
    // the maximum.
    access::set_counters(p, 2, 1, 1, 0, int32_max - 5);
    // Publishing the display would push allocations past the maximum, so the count is clamped; the
    // batch and node row that follow cannot raise it further.
    ASSERT_TRUE(p.publish_display(make_display("d1", true), owner_thread_id));
    EXPECT_EQ(access::allocations(p), int32_max);
    ASSERT_TRUE(p.begin_accessibility_batch(owner_thread_id, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("n", 1, "r", "n", owner_thread_id));
    EXPECT_EQ(access::allocations(p), int32_max);
}

TEST(HostEventLog, DescriptionOfABusyProvider) {
    ready_provider p;
    // Times 10 to 13 are given explicitly and each exceeds the previous, so all are kept;
    // correlation 100 is given here and the later zero correlations become 101, 102 and 103.
    ASSERT_TRUE(p.begin_accessibility_batch(owner_thread_id, 10, 100));
    ASSERT_TRUE(p.update_accessibility_node("root", 1, "window", "Main", owner_thread_id));
    ASSERT_TRUE(p.update_accessibility_node("ok", 1, "button", "OK", owner_thread_id));
    ASSERT_TRUE(p.commit_accessibility_batch(owner_thread_id, 11, 0));
    ASSERT_TRUE(p.publish_display(make_display("d1", true), owner_thread_id));
    ASSERT_TRUE(p.commit_display_topology(owner_thread_id, 12, 0));
    ASSERT_TRUE(
        p.set_clipboard("app", "application/vuro-value-v1", "v", false, true, owner_thread_id, 13, 0));
    // The session is already active, so this transition is refused: failures becomes 1 and the
    // diagnostic names the duplicate state, without another event. Node updates and
    // publish_display log nothing, leaving five events: ready, batch begin, batch commit, display
    // change and clipboard ownership.
    EXPECT_FALSE(p.transition_session(false, "again", owner_thread_id, 14, 0));
    EXPECT_EQ(p.describe(),
              "native-ui-host-provider: schema=vuro.native-ui-host-provider.v1; version=1; provider=main; "
              "state=ready; owner-thread=7; sequence=5; timestamp=13; correlation=103; events=5; nodes=2; "
              "displays=1; topology=1; session=active; composition=false; keyboard-requested=false; "
              "keyboard-visible=false; clipboard-format=application/vuro-value-v1; failures=1; "
              "allocations=24; max-latency-us=2; "
              "diagnostic=host.ui_services session-transition rejected: duplicate-state=active");
}

// Keeps "<category>/<state> <latency>" of every event the provider's own operations record.
class latency_watching_provider : public native_ui_host_provider {
  public:
    // One entry per logged event, in call order.
    std::vector<std::string> latencies;

    latency_watching_provider() : native_ui_host_provider(make_config(), owner_thread_id) {}

    // The provider's own operations reach this override because record_host_event is virtual;
    // forwarding to the base keeps the log and counters as they would be without the subclass.
    void record_host_event(const std::string& category, const std::string& subject, const std::string& state,
                           const std::string& detail, int32_t time, int32_t correlation,
                           int32_t latency) override {
        latencies.push_back(category + "/" + state + " " + std::to_string(latency));
        native_ui_host_provider::record_host_event(category, subject, state, detail, time, correlation,
                                                   latency);
    }
};

TEST(HostEventLog, EveryEventKindCarriesItsOwnLatency) {
    constexpr int32_t me = owner_thread_id;
    latency_watching_provider p;
    ASSERT_TRUE(p.initialize(true, false, me, 0, 0));
    ASSERT_TRUE(p.record_window_event("w1", "focus", 0, 0, me));
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("n", 1, "button", "OK", me));
    ASSERT_TRUE(p.commit_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.perform_accessibility_action("n", 1, "invoke", false, me, 0, 0));
    // Commit, cancel and focus transfer each end the session, so a fresh one is begun before each
    // of them.
    const auto begin = [&] {
        return p.begin_text_input("w1", "ka", 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, "text", "none", false, false, me,
                                  0, 0);
    };
    ASSERT_TRUE(begin());
    ASSERT_TRUE(p.update_surrounding_text("w1", "abc", 0, 0, 0, 0, me, 0, 0));
    ASSERT_TRUE(p.commit_text_input("w1", "a", 0, 0, me, 0, 0));
    ASSERT_TRUE(begin());
    ASSERT_TRUE(p.cancel_text_input("w1", "esc", me, 0, 0));
    ASSERT_TRUE(begin());
    ASSERT_TRUE(p.transfer_text_focus("w1", "w2", me, 0, 0));
    ASSERT_TRUE(p.set_virtual_keyboard_state(true, true, "shown", me, 0, 0));
    ASSERT_TRUE(p.set_clipboard("app", "image/rgba8", "", true, true, me, 0, 0));
    ASSERT_TRUE(p.materialize_clipboard("app", "px", true, me, 0, 0));
    ASSERT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "px");
    ASSERT_TRUE(p.publish_display(make_display("d", true), me));
    ASSERT_TRUE(p.commit_display_topology(me, 0, 0));
    ASSERT_TRUE(p.transition_session(true, "hidden", me, 0, 0));
    ASSERT_TRUE(p.report_provider_loss("gone", me, 0, 0));
    ASSERT_TRUE(p.teardown(me, 0, 0));
    // Node updates and publish_display log nothing; transfer_text_focus logs two events, a cancel
    // on the old window and then the focus change; every begin_text_input logs a preedit with
    // latency 3.
    EXPECT_EQ(p.latencies, (std::vector<std::string>{
                               "provider/ready 0",
                               "window/focus 0",
                               "accessibility/batch-begin 0",
                               "accessibility/batch-commit 1",
                               "accessibility/action 2",
                               "text-input/preedit 3",
                               "text-input/surrounding-update 2",
                               "text-input/commit 2",
                               "text-input/preedit 3",
                               "text-input/cancel 1",
                               "text-input/preedit 3",
                               "text-input/focus-cancel 1",
                               "text-input/focus 1",
                               "text-input/virtual-keyboard 1",
                               "clipboard/ownership 2",
                               "clipboard/materialized 2",
                               "clipboard/read 1",
                               "display/changed 2",
                               "session/suspended 1",
                               "provider/lost 1",
                               "provider/torn-down 1",
                           }));

    latency_watching_provider partial;
    // A partial failure logs only its cleanup event, with latency 0.
    EXPECT_FALSE(partial.initialize(true, true, me, 0, 0));
    EXPECT_EQ(partial.latencies, std::vector<std::string>{"provider/partial-initialization-cleaned 0"});
}

} // namespace
} // namespace vuro
