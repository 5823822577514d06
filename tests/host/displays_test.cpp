/*
 * Exercises display geometry checks, the display table, topology commits, session transitions and
 * window events. check_display_geometry is called directly on altered copies of one valid record.
 * publish_display reports the same verdicts and either appends a row or overwrites the row with
 * the same id, logging nothing. commit_display_topology needs at least one display and exactly one
 * primary, and only then raises the revision and logs it. The session toggles between active and
 * suspended, and loss and teardown leave the table, the revision and the session as they were.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;
constexpr int32_t me = owner_thread_id;
// These limits build records whose edges, computed as position plus size, would overflow a 32-bit
// sum.
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();

// A display at (100, 50), 800 x 600, whose work area is the whole display.
host_display_record square_display() {
    // Field order is id, x, y, width, height, work x, work y, work width, work height, scale and
    // primary. Here the work area edges coincide with the display's.
    return {"d", 100, 50, 800, 600, 100, 50, 800, 600, 100, false};
}

TEST(DisplayGeometry, Verdicts) {
    const struct {
        const char* name;
        // Applied to a fresh copy of square_display before the verdict is taken.
        void (*change)(host_display_record&);
        const char* verdict;
    } cases[] = {
        {"work area equal to the display", [](host_display_record&) {}, "ok"},
        {"work area inside",
         [](host_display_record& d) {
             // The work area starts at y 80 with height 570 and ends at 650, the display's bottom
             // edge (50 + 600), so it still fits.
             d.work_y = 80;
             d.work_height = 570;
         },
         "ok"},
        {"empty id", [](host_display_record& d) { d.id = ""; }, "invalid-display-geometry"},
        {"width 0", [](host_display_record& d) { d.width = 0; }, "invalid-display-geometry"},
        {"height 0", [](host_display_record& d) { d.height = 0; }, "invalid-display-geometry"},
        {"work width 0", [](host_display_record& d) { d.work_width = 0; }, "invalid-display-geometry"},
        {"work height 0", [](host_display_record& d) { d.work_height = 0; }, "invalid-display-geometry"},
        {"scale 0", [](host_display_record& d) { d.scale = 0; }, "invalid-display-geometry"},
        {"negative width", [](host_display_record& d) { d.width = -800; }, "invalid-display-geometry"},
        {"scale 0 and work area outside",
         [](host_display_record& d) {
             // Both faults at once yield invalid-display-geometry, so field validity is judged
             // before containment.
             d.scale = 0;
             d.work_x = -1000;
         },
         "invalid-display-geometry"},
        {"work area one left", [](host_display_record& d) { d.work_x = 99; }, "work-area-outside-display"},
        {"work area one above", [](host_display_record& d) { d.work_y = 49; }, "work-area-outside-display"},
        {"work area one beyond the right", [](host_display_record& d) { d.work_width = 801; },
         "work-area-outside-display"},
        {"work area one beyond the bottom", [](host_display_record& d) { d.work_height = 601; },
         "work-area-outside-display"},
        {"display reaching past the int32 range",
         [](host_display_record& d) {
             // x = 2147483000 with width 1000 puts the right edge at 2147484000, 353 past the
             // int32 maximum, yet the verdict is ok. The edge is therefore evaluated without
             // 32-bit wraparound. The work area ends at 2147483100, inside.
             d.x = int32_max - 647;
             d.width = 1000;
             d.work_x = int32_max - 647;
             d.work_width = 100;
         },
         "ok"},
        {"work area reaching past the int32 range",
         [](host_display_record& d) {
             d.x = int32_max - 647;
             d.width = 1000;
             // The work area keeps width 600 and would end at 2147484237, which is 237 past the
             // display's right edge at 2147484000.
             d.work_x = int32_max - 10;
         },
         "work-area-outside-display"},
        {"largest sizes at the smallest position",
         [](host_display_record& d) {
             // int32 minimum plus int32 maximum is -1, so every edge fits and no sum overflows.
             d.x = d.y = d.work_x = d.work_y = int32_min;
             d.width = d.height = d.work_width = d.work_height = int32_max;
         },
         "ok"},
    };
    for (const auto& c : cases) {
        host_display_record display = square_display();
        c.change(display);
        EXPECT_EQ(check_display_geometry(display), c.verdict) << c.name;
    }
}

TEST(Displays, PublishRefusesBadGeometryAndAddsNoRow) {
    ready_provider p;
    // The first record has scale 0, and the second has a work width of 11 inside a width of 10.
    // Each refusal carries the matching verdict and adds no row.
    const struct {
        host_display_record display;
        const char* diagnostic;
    } cases[] = {
        {{"d", 0, 0, 10, 10, 0, 0, 10, 10, 0, true},
         "host.ui_services display-publish rejected: invalid-display-geometry"},
        {{"d", 0, 0, 10, 10, 0, 0, 11, 10, 1, true},
         "host.ui_services display-publish rejected: work-area-outside-display"},
    };
    for (const auto& c : cases) {
        const provider_snapshot before = access::snapshot(p);
        EXPECT_FALSE(p.publish_display(c.display, me));
        EXPECT_EQ(access::diagnostic(p), c.diagnostic);
        EXPECT_EQ(access::snapshot(p), before);
    }
    EXPECT_EQ(p.find_display("d"), -1);
}

TEST(Displays, PublishingAKnownIdOverwritesItsRow) {
    ready_provider p;
    const int32_t allocations = access::allocations(p);
    // make_display comes from the test support. The two new rows raise the allocation counter by
    // 22 in total.
    ASSERT_TRUE(p.publish_display(make_display("left", true, -1920, 0), me));
    ASSERT_TRUE(p.publish_display(make_display("right", false), me));
    EXPECT_EQ(access::allocations(p), allocations + 22);
    const host_display_record moved = {"left", -2560, -200, 2560, 1440, -2560, -160, 2560, 1400, 150, false};
    // Republishing left overwrites its row in place: no allocation, no new row and the same index,
    // with every field including primary taken from the new record.
    ASSERT_TRUE(p.publish_display(moved, me));
    EXPECT_EQ(access::allocations(p), allocations + 22);
    EXPECT_EQ(access::display_count(p), 2u);
    EXPECT_EQ(p.find_display("left"), 0);
    EXPECT_EQ(p.find_display("right"), 1);
    EXPECT_EQ(p.find_display("middle"), -1);
    const host_display_record stored = access::display(p, 0);
    EXPECT_EQ(std::vector<int32_t>({stored.x, stored.y, stored.width, stored.height, stored.work_x,
                                    stored.work_y, stored.work_width, stored.work_height, stored.scale}),
              std::vector<int32_t>({-2560, -200, 2560, 1440, -2560, -160, 2560, 1400, 150}));
    EXPECT_FALSE(stored.primary);
    // Publishing logs no event and leaves the topology revision at 0 until a commit.
    EXPECT_EQ(access::event_log(p).size(), 1u);
    EXPECT_EQ(access::topology_revision(p), 0);
}

TEST(Displays, CommitNeedsDisplaysAndExactlyOnePrimary) {
    ready_provider p;
    provider_snapshot before = access::snapshot(p);
    // An empty table is refused before primaries are counted.
    EXPECT_FALSE(p.commit_display_topology(me, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services display-topology rejected: no-displays");
    EXPECT_EQ(access::snapshot(p), before);

    ASSERT_TRUE(p.publish_display(make_display("a", false), me));
    before = access::snapshot(p);
    EXPECT_FALSE(p.commit_display_topology(me, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services display-topology rejected: primary-count=0");
    EXPECT_EQ(access::snapshot(p), before);

    // Republishing a and adding b, both as primary, gives a primary count of two.
    ASSERT_TRUE(p.publish_display(make_display("a", true), me));
    ASSERT_TRUE(p.publish_display(make_display("b", true, 1920), me));
    before = access::snapshot(p);
    EXPECT_FALSE(p.commit_display_topology(me, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services display-topology rejected: primary-count=2");
    EXPECT_EQ(access::snapshot(p), before);

    ASSERT_TRUE(p.publish_display(make_display("b", false, 1920), me));
    // Each commit raises the revision by one and logs the display count.
    ASSERT_TRUE(p.commit_display_topology(me, 40, 0));
    EXPECT_EQ(last_event(p), "host-event 2: time=40; correlation=2; category=display; subject=topology; "
                             "state=changed; detail=revision=1; displays=2");
    // Passing the same time 40 again logs 41, so the logged time moves past the previous entry. A
    // commit with no table change still raises the revision.
    ASSERT_TRUE(p.commit_display_topology(me, 40, 0));
    EXPECT_EQ(last_event(p), "host-event 3: time=41; correlation=3; category=display; subject=topology; "
                             "state=changed; detail=revision=2; displays=2");
    EXPECT_NE(p.describe().find("; displays=2; topology=2; "), std::string::npos);
}

TEST(Displays, CommitAtTheLastRevisionIsRefused) {
    ready_provider p;
    ASSERT_TRUE(p.publish_display(make_display("a", true), me));
    // Sets the revision one below the int32 maximum, so the next commit reaches 2147483647 and the
    // one after has no value left.
    access::set_topology_revision(p, int32_max - 1);
    ASSERT_TRUE(p.commit_display_topology(me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 2: time=2; correlation=2; category=display; subject=topology; "
                             "state=changed; detail=revision=2147483647; displays=1");
    const provider_snapshot before = access::snapshot(p);
    // Refused rather than wrapping, and the revision stays at the maximum.
    EXPECT_FALSE(p.commit_display_topology(me, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services display-topology rejected: revision-exhausted");
    EXPECT_EQ(access::snapshot(p), before);
}

TEST(Session, MovesBetweenActiveAndSuspended) {
    ready_provider p;
    provider_snapshot before = access::snapshot(p);
    // The session starts active, so asking to resume is a duplicate and is refused.
    EXPECT_FALSE(p.transition_session(false, "resume", me, 0, 0));
    EXPECT_EQ(access::diagnostic(p), "host.ui_services session-transition rejected: duplicate-state=active");
    EXPECT_EQ(access::snapshot(p), before);

    // A first argument of true requests suspension, and the text becomes the event detail.
    ASSERT_TRUE(p.transition_session(true, "minimised", me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 2: time=2; correlation=2; category=session; subject=application; "
                             "state=suspended; detail=minimised");
    before = access::snapshot(p);
    EXPECT_FALSE(p.transition_session(true, "again", me, 0, 0));
    EXPECT_EQ(access::diagnostic(p),
              "host.ui_services session-transition rejected: duplicate-state=suspended");
    EXPECT_EQ(access::snapshot(p), before);

    // An empty reason is accepted and logged as an empty detail.
    ASSERT_TRUE(p.transition_session(false, "", me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 3: time=3; correlation=3; category=session; subject=application; "
                             "state=active; detail=");
}

TEST(WindowEvents, NeedReadyOwnerThreadAndAWindow) {
    const std::string refused = "host.ui_services window-event rejected: invalid-state-thread-or-window";
    native_ui_host_provider fresh(make_config(), owner_thread_id);
    // A provider that was never made ready refuses window events with the same combined diagnostic
    // as a bad thread or window.
    EXPECT_FALSE(fresh.record_window_event("w1", "focus", 0, 0, me));
    EXPECT_EQ(access::diagnostic(fresh), refused);

    // Built with no capabilities at all, yet it still accepts window events once ready.
    ready_provider p(host_capabilities{});
    for (const auto& [window, thread] : {std::pair{"", me}, std::pair{"w1", other_thread_id}}) {
        const provider_snapshot before = access::snapshot(p);
        EXPECT_FALSE(p.record_window_event(window, "focus", 0, 0, thread));
        EXPECT_EQ(access::diagnostic(p), refused);
        EXPECT_EQ(access::snapshot(p), before);
    }
    // The window id must be non-empty, but the state may be empty. The logged detail is fixed text
    // rather than anything passed in.
    ASSERT_TRUE(p.record_window_event("w1", "", 60, 12, me));
    EXPECT_EQ(last_event(p), "host-event 2: time=60; correlation=12; category=window; subject=w1; state=; "
                             "detail=correlated-window-runtime-event");
    // After teardown the provider refuses window events again.
    ASSERT_TRUE(p.teardown(me, 0, 0));
    EXPECT_FALSE(p.record_window_event("w1", "close", 0, 0, me));
    EXPECT_EQ(access::diagnostic(p), refused);
}

TEST(Displays, LossAndTeardownKeepTopologyAndSession) {
    ready_provider p;
    ASSERT_TRUE(p.publish_display(make_display("a", true), me));
    ASSERT_TRUE(p.commit_display_topology(me, 0, 0));
    ASSERT_TRUE(p.transition_session(true, "hidden", me, 0, 0));
    ASSERT_TRUE(p.report_provider_loss("gone", me, 0, 0));
    ASSERT_TRUE(p.teardown(me, 0, 0));
    // Neither loss nor teardown removes the display row, the committed revision or the suspended
    // session, as describe shows.
    EXPECT_EQ(p.find_display("a"), 0);
    EXPECT_NE(p.describe().find("; displays=1; topology=1; session=suspended; "), std::string::npos);
}

} // namespace
} // namespace vuro
