/*
 * Exercises the text-input session of native_ui_host_provider: begin, surrounding-text updates,
 * commit, cancel, focus transfer and virtual keyboard state. Each test checks the exact host-event
 * line that is logged and the session fields read back through the test access. begin_args holds a
 * default session, and begin unpacks its ten-value geometry into the long begin_text_input
 * argument list. Each test gets a fresh ready provider from the TextInput fixture, which already
 * holds one event, so the first text event is host-event 2. With time and correlation passed as 0,
 * the expected lines show both equal to the event number.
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
// Short alias for the owner thread, so every call here passes the thread check.
constexpr int32_t me = owner_thread_id;

// The arguments of begin_text_input before thread, time and correlation.
struct begin_args {
    std::string window = "w1";
    std::string preedit = "ka";
    // Index order as logged: 0–1 selection start and length, 2–3 replacement start and length, 4–7
    // caret x, y, width and height, and 8–9 candidate position.
    text_geometry geometry = {0, 0, 0, 0, 10, 20, 2, 16, 10, 36};
    std::string purpose = "text";
    std::string hints = "none";
    bool dead_key = false;
    bool virtual_keyboard = true;
};

// Always calls from the owner thread with correlation 0; only the time can be chosen.
bool begin(native_ui_host_provider& p, const begin_args& a, int32_t time = 0) {
    const auto& g = a.geometry;
    return p.begin_text_input(a.window, a.preedit, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9],
                              a.purpose, a.hints, a.dead_key, a.virtual_keyboard, me, time, 0);
}

class TextInput : public ::testing::Test {
  protected:
    // Created fresh for each test, so session state never carries between tests.
    ready_provider p;

    // Checks the diagnostic and an unchanged snapshot but not the failure count.
    void expect_refused(const std::function<bool()>& call, const std::string& diagnostic) {
        const provider_snapshot before = access::snapshot(p);
        EXPECT_FALSE(call());
        EXPECT_EQ(access::diagnostic(p), diagnostic);
        EXPECT_EQ(access::snapshot(p), before);
    }
};

TEST_F(TextInput, BeginStoresTheSessionAndLogsItsGeometry) {
    begin_args args;
    args.geometry = {1, 2, 3, 4, 10, 20, 2, 16, 10, 36};
    args.purpose = "email";
    args.hints = "no-spellcheck";
    args.dead_key = true;
    // A nonzero time is logged as given (time=30), while correlation 0 still shows as the event
    // number 2.
    ASSERT_TRUE(begin(p, args, 30));
    EXPECT_EQ(last_event(p), "host-event 2: time=30; correlation=2; category=text-input; subject=w1; "
                             "state=preedit; detail=selection=1,2; replacement=3,4; caret=10,20,2,16; "
                             "candidate=10,36; purpose=email; hints=no-spellcheck; dead-key=true; "
                             "virtual-keyboard=true");
    EXPECT_EQ(access::geometry(p), args.geometry);
    EXPECT_EQ(access::text_window(p), "w1");
    EXPECT_EQ(access::preedit(p), "ka");
    EXPECT_EQ(access::purpose(p), "email");
    EXPECT_EQ(access::hints(p), "no-spellcheck");
    EXPECT_TRUE(access::composition_active(p));
    EXPECT_TRUE(access::keyboard_requested(p));
    // Begin records the keyboard request only. Visibility stays false until
    // set_virtual_keyboard_state reports it.
    EXPECT_FALSE(access::keyboard_visible(p));
    EXPECT_NE(p.describe().find("; max-latency-us=3; "), std::string::npos);
}

TEST_F(TextInput, BeginDetailOfTheDocumentedExample) {
    // All defaults, so selection and replacement log as 0,0 and the rest comes from begin_args.
    ASSERT_TRUE(begin(p, begin_args{}));
    EXPECT_EQ(last_event(p),
              "host-event 2: time=2; correlation=2; category=text-input; subject=w1; "
              "state=preedit; detail=selection=0,0; replacement=0,0; caret=10,20,2,16; "
              "candidate=10,36; purpose=text; hints=none; dead-key=false; virtual-keyboard=true");
}

TEST_F(TextInput, BeginRefusesAnEmptyWindowAndNegativeRangesOrSizes) {
    // A first session on w1 is open, so each refused begin must leave that session intact (the
    // snapshot check).
    ASSERT_TRUE(begin(p, begin_args{}));
    const struct {
        const char* name;
        std::string window;
        int field;
    } cases[] = {
        {"empty window", "", -1},       {"selection start", "w2", 0},    {"selection length", "w2", 1},
        {"replacement start", "w2", 2}, {"replacement length", "w2", 3}, {"caret width", "w2", 6},
        {"caret height", "w2", 7},
    };
    for (const auto& c : cases) {
        begin_args args;
        args.window = c.window;
        if (c.field >= 0) {
            // Field -1 marks the empty-window case, which keeps the valid geometry. Otherwise
            // exactly one range or size value becomes -1.
            args.geometry[static_cast<size_t>(c.field)] = -1;
        }
        SCOPED_TRACE(c.name);
        expect_refused([&] { return begin(p, args); },
                       "host.ui_services text-input-begin rejected: invalid-window-range-or-geometry");
    }
}

TEST_F(TextInput, BeginAcceptsAnyCaretAndCandidatePosition) {
    begin_args args;
    // Caret position (indices 4–5) and candidate position (8–9) are not range-checked, even at
    // negative or extreme values. INT32_MIN is written as -2147483647 - 1 because 2147483648 does
    // not fit in an int literal.
    args.geometry = {0, 0, 0, 0, -5, -2147483647 - 1, 0, 0, 2147483647, -1};
    ASSERT_TRUE(begin(p, args));
    EXPECT_EQ(access::geometry(p), args.geometry);
    // Each position alone at either end of the int32 range.
    for (const size_t field : {4u, 5u, 8u, 9u}) {
        for (const int32_t value : {-2147483647 - 1, -1, 2147483647}) {
            begin_args one;
            // Every other field keeps its default, so only the one extreme value is under test.
            one.geometry[field] = value;
            EXPECT_TRUE(begin(p, one)) << field << " " << value;
            EXPECT_EQ(access::geometry(p), one.geometry) << field << " " << value;
        }
    }
}

TEST_F(TextInput, SecondBeginReplacesTheFirstWithoutACancel) {
    ASSERT_TRUE(begin(p, begin_args{}));
    begin_args second;
    second.window = "w2";
    second.virtual_keyboard = false;
    ASSERT_TRUE(begin(p, second));
    // One preexisting event plus two begins: replacing a session logs no cancel event.
    EXPECT_EQ(access::event_log(p).size(), 3u);
    EXPECT_EQ(access::text_window(p), "w2");
    // The second begin's false replaces the first session's keyboard request.
    EXPECT_FALSE(access::keyboard_requested(p));
    // w1 is no longer the text window, so cancelling it counts as stale.
    expect_refused([&] { return p.cancel_text_input("w1", "esc", me, 0, 0); },
                   "host.ui_services text-input-cancel rejected: inactive-or-stale-window");
}

TEST_F(TextInput, SurroundingTextUpdatesTextAndSelectionOnly) {
    begin_args args;
    args.geometry = {1, 1, 5, 6, 10, 20, 2, 16, 10, 36};
    ASSERT_TRUE(begin(p, args));
    // The surrounding text is logged and stored verbatim, with "{0}" kept as is. Only selection
    // (indices 0–1) becomes 3,2. The delete range 1,4 is logged but not stored, and replacement
    // 5,6 is kept.
    ASSERT_TRUE(p.update_surrounding_text("w1", "hello {0}", 3, 2, 1, 4, me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=text-input; subject=w1; "
                             "state=surrounding-update; detail=selection=3,2; delete=1,4");
    EXPECT_EQ(access::surrounding_text(p), "hello {0}");
    EXPECT_EQ(access::geometry(p), (text_geometry{3, 2, 5, 6, 10, 20, 2, 16, 10, 36}));
    EXPECT_TRUE(access::composition_active(p));
}

TEST_F(TextInput, BeginLeavesTheSurroundingTextAndTheKeyboardVisibility) {
    // Sets surrounding text and a visible keyboard, then checks that a replacing begin touches
    // neither, changing only the keyboard request.
    ASSERT_TRUE(begin(p, begin_args{}));
    ASSERT_TRUE(p.update_surrounding_text("w1", "before", 0, 0, 0, 0, me, 0, 0));
    ASSERT_TRUE(p.set_virtual_keyboard_state(true, true, "shown", me, 0, 0));
    begin_args second;
    second.window = "w2";
    second.virtual_keyboard = false;
    ASSERT_TRUE(begin(p, second));
    EXPECT_EQ(access::surrounding_text(p), "before");
    EXPECT_FALSE(access::keyboard_requested(p));
    EXPECT_TRUE(access::keyboard_visible(p));
}

TEST_F(TextInput, SurroundingTextAndCommitNeedTheActiveWindowAndValidRanges) {
    const std::string surrounding =
        "host.ui_services surrounding-text rejected: inactive-stale-window-or-invalid-range";
    const std::string commit =
        "host.ui_services text-input-commit rejected: inactive-stale-window-or-invalid-range";
    // Before any begin there is no active window, so even well-formed calls are refused.
    expect_refused([&] { return p.update_surrounding_text("w1", "t", 0, 0, 0, 0, me, 0, 0); }, surrounding);
    expect_refused([&] { return p.commit_text_input("w1", "t", 0, 0, me, 0, 0); }, commit);
    ASSERT_TRUE(begin(p, begin_args{}));
    const struct {
        const char* window;
        int32_t values[4];
    } surrounding_cases[] = {
        {"w2", {0, 0, 0, 0}},  {"", {0, 0, 0, 0}},    {"w1", {-1, 0, 0, 0}},
        {"w1", {0, -1, 0, 0}}, {"w1", {0, 0, -1, 0}}, {"w1", {0, 0, 0, -1}},
    };
    // Each case has either a window other than the active w1 or exactly one negative value.
    for (const auto& c : surrounding_cases) {
        const auto* v = c.values;
        expect_refused(
            [&] { return p.update_surrounding_text(c.window, "t", v[0], v[1], v[2], v[3], me, 0, 0); },
            surrounding);
    }
    const struct {
        const char* window;
        int32_t start;
        int32_t length;
    } commit_cases[] = {{"w2", 0, 0}, {"w1", -1, 0}, {"w1", 0, -1}};
    for (const auto& c : commit_cases) {
        expect_refused([&] { return p.commit_text_input(c.window, "t", c.start, c.length, me, 0, 0); },
                       commit);
    }
    // None of the refusals ended the session begun above.
    EXPECT_TRUE(access::composition_active(p));
}

// Once the composition of a window has ended, that window is still the text window but no longer composes.
TEST_F(TextInput, TheWindowOfAnEndedCompositionCanNoLongerUpdateCommitOrCancel) {
    // Both variants run on the same provider. The second iteration's begin opens a new session
    // after the first one ended.
    for (const bool by_commit : {true, false}) {
        ASSERT_TRUE(begin(p, begin_args{}));
        ASSERT_TRUE(by_commit ? p.commit_text_input("w1", "k", 0, 0, me, 0, 0)
                              : p.cancel_text_input("w1", "esc", me, 0, 0));
        // Ending the composition leaves w1 as the text window, so the refusals below come from the
        // inactive composition, not a window mismatch.
        ASSERT_EQ(access::text_window(p), "w1");
        SCOPED_TRACE(by_commit ? "after a commit" : "after a cancel");
        expect_refused([&] { return p.update_surrounding_text("w1", "t", 0, 0, 0, 0, me, 0, 0); },
                       "host.ui_services surrounding-text rejected: inactive-stale-window-or-invalid-range");
        expect_refused([&] { return p.commit_text_input("w1", "t", 0, 0, me, 0, 0); },
                       "host.ui_services text-input-commit rejected: inactive-stale-window-or-invalid-range");
        expect_refused([&] { return p.cancel_text_input("w1", "esc", me, 0, 0); },
                       "host.ui_services text-input-cancel rejected: inactive-or-stale-window");
    }
}

TEST_F(TextInput, CommitEndsTheCompositionAndKeepsTheReplacementMembers) {
    begin_args args;
    args.geometry = {0, 0, 7, 8, 10, 20, 2, 16, 10, 36};
    ASSERT_TRUE(begin(p, args));
    // The commit text is logged verbatim, and its replacement 1,2 appears only in the log: the
    // stored geometry keeps 7,8 from begin.
    ASSERT_TRUE(p.commit_text_input("w1", "{0};x", 1, 2, me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=text-input; subject=w1; "
                             "state=commit; detail=text={0};x; replacement=1,2");
    EXPECT_FALSE(access::composition_active(p));
    // Commit clears the preedit as it ends the composition.
    EXPECT_EQ(access::preedit(p), "");
    EXPECT_EQ(access::geometry(p), args.geometry);
    expect_refused([&] { return p.cancel_text_input("w1", "esc", me, 0, 0); },
                   "host.ui_services text-input-cancel rejected: inactive-or-stale-window");
}

TEST_F(TextInput, CancelLogsTheCallersDetail) {
    ASSERT_TRUE(begin(p, begin_args{}));
    // A window other than the active one is refused before the real cancel.
    expect_refused([&] { return p.cancel_text_input("w2", "esc", me, 0, 0); },
                   "host.ui_services text-input-cancel rejected: inactive-or-stale-window");
    // The reason text is logged as the detail unchanged.
    ASSERT_TRUE(p.cancel_text_input("w1", "escape pressed", me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=text-input; subject=w1; "
                             "state=cancel; detail=escape pressed");
    EXPECT_FALSE(access::composition_active(p));
    EXPECT_EQ(access::preedit(p), "");
}

TEST_F(TextInput, FocusTransferWithoutACompositionComparesNoSource) {
    // An empty destination is refused even with no session to compare against.
    expect_refused([&] { return p.transfer_text_focus("w1", "", me, 0, 0); },
                   "host.ui_services text-focus-transfer rejected: invalid-source-or-destination");
    // With no composition active, any source, even empty, is accepted and logged after "from=".
    ASSERT_TRUE(p.transfer_text_focus("", "w2", me, 0, 0));
    EXPECT_EQ(
        last_event(p),
        "host-event 2: time=2; correlation=2; category=text-input; subject=w2; state=focus; detail=from=");
    EXPECT_EQ(access::text_window(p), "w2");

    // Also when the source is neither empty nor the text window of an ended composition.
    ASSERT_TRUE(begin(p, begin_args{}));
    ASSERT_TRUE(p.commit_text_input("w1", "k", 0, 0, me, 0, 0));
    // Five events: the preexisting one, the first transfer, begin, commit and this transfer. w9 is
    // accepted because the w1 composition has ended.
    ASSERT_TRUE(p.transfer_text_focus("w9", "w3", me, 0, 0));
    EXPECT_EQ(access::event_log(p).size(), 5u);
    EXPECT_EQ(
        last_event(p),
        "host-event 5: time=5; correlation=5; category=text-input; subject=w3; state=focus; detail=from=w9");
    EXPECT_EQ(access::text_window(p), "w3");
}

TEST_F(TextInput, FocusTransferCancelsAnActiveCompositionFirst) {
    ASSERT_TRUE(begin(p, begin_args{}));
    // w3 is not the composing window, so the transfer is refused and the session is left as it
    // was.
    expect_refused([&] { return p.transfer_text_focus("w3", "w2", me, 50, 9); },
                   "host.ui_services text-focus-transfer rejected: invalid-source-or-destination");
    // Writes two events sharing correlation 9. The cancel uses the given time 50 and the focus
    // event the next time, 51.
    ASSERT_TRUE(p.transfer_text_focus("w1", "w2", me, 50, 9));
    const auto& log = access::event_log(p);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "host-event 3: time=50; correlation=9; category=text-input; subject=w1; "
                      "state=focus-cancel; detail=composition-cancelled-before-transfer");
    EXPECT_EQ(log[3], "host-event 4: time=51; correlation=9; category=text-input; subject=w2; state=focus; "
                      "detail=from=w1");
    EXPECT_FALSE(access::composition_active(p));
    EXPECT_EQ(access::preedit(p), "");
    EXPECT_EQ(access::text_window(p), "w2");
}

TEST_F(TextInput, VirtualKeyboardStateIsRecordedForTheTextWindow) {
    // No text window exists yet, so the event's subject is empty.
    ASSERT_TRUE(p.set_virtual_keyboard_state(true, false, "requested", me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 2: time=2; correlation=2; category=text-input; subject=; "
                             "state=virtual-keyboard; detail=requested=true; visible=false; state=requested");
    ASSERT_TRUE(begin(p, begin_args{}));
    // The state text "{0}" is logged verbatim. Reporting the keyboard does not end the active
    // composition, and the subject is now w1.
    ASSERT_TRUE(p.set_virtual_keyboard_state(false, true, "{0}", me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 4: time=4; correlation=4; category=text-input; subject=w1; "
                             "state=virtual-keyboard; detail=requested=false; visible=true; state={0}");
    EXPECT_FALSE(access::keyboard_requested(p));
    EXPECT_TRUE(access::keyboard_visible(p));
    EXPECT_TRUE(access::composition_active(p));
}

} // namespace
} // namespace vuro
