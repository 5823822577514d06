/*
 * Drives a ready provider through accessibility batches, node updates, lookups and actions, and
 * reads its internals through native_ui_host_provider_test_access. Each refused call is checked
 * three ways: it returns false, it leaves one specific diagnostic, and the snapshot taken just
 * before it is unchanged. Node updates write no log event, while begin, commit and action each add
 * one. Event numbers in the expected lines start after one entry the ready provider already holds.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;
constexpr int32_t me = owner_thread_id;

class Accessibility : public ::testing::Test {
  protected:
    ready_provider p;

    // Compares the whole snapshot, so a refusal that touched any covered field, even one not named
    // in the diagnostic, fails here.
    void expect_refused(bool result, const provider_snapshot& before, const std::string& diagnostic) {
        EXPECT_FALSE(result);
        EXPECT_EQ(access::diagnostic(p), diagnostic);
        EXPECT_EQ(access::snapshot(p), before);
    }
};

TEST_F(Accessibility, BatchBeginAndCommitAreLogged) {
    ASSERT_TRUE(p.begin_accessibility_batch(me, 20, 4));
    // 1 means a batch is open and 0 that none is.
    EXPECT_EQ(access::batch_state(p), 1);
    ASSERT_TRUE(p.update_accessibility_node("root", 1, "window", "Main", me));
    ASSERT_TRUE(p.commit_accessibility_batch(me, 21, 0));
    EXPECT_EQ(access::batch_state(p), 0);
    const auto& log = access::event_log(p);
    // Three entries: the one present before the test, the begin and the commit. The update between
    // them logs nothing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "host-event 2: time=20; correlation=4; category=accessibility; subject=tree; "
                      "state=batch-begin; detail=updates-hidden-until-commit");
    // Correlation 0 was passed yet 5 is logged, one past the 4 of the begin, and the commit detail
    // counts the single stored row.
    EXPECT_EQ(log[2], "host-event 3: time=21; correlation=5; category=accessibility; subject=tree; "
                      "state=batch-commit; detail=nodes=1");
}

TEST_F(Accessibility, NestedBeginAndCommitWithoutBatchAreRefused) {
    provider_snapshot before = access::snapshot(p);
    expect_refused(p.commit_accessibility_batch(me, 0, 0), before,
                   "host.ui_services accessibility-batch rejected: no-active-batch");
    // The snapshot is retaken after this successful begin, so the nested refusal is compared
    // against the open-batch state.
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    before = access::snapshot(p);
    expect_refused(p.begin_accessibility_batch(me, 0, 0), before,
                   "host.ui_services accessibility-batch rejected: nested-batch");
}

TEST_F(Accessibility, UpdateRefusesInvalidNodesAndClosedBatches) {
    provider_snapshot before = access::snapshot(p);
    expect_refused(p.update_accessibility_node("n", 1, "button", "OK", me), before,
                   "host.ui_services accessibility-update rejected: invalid-batch-node-role-or-name");
    // From here on "n" is at generation 5, so generation 1 would also be stale: the invalid batch, node,
    // role or name is reported first.
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("n", 5, "button", "OK", me));
    ASSERT_TRUE(p.commit_accessibility_batch(me, 0, 0));
    before = access::snapshot(p);
    // The batch is closed again, so this fails as an invalid batch rather than as a stale
    // generation.
    expect_refused(p.update_accessibility_node("n", 1, "button", "OK", me), before,
                   "host.ui_services accessibility-update rejected: invalid-batch-node-role-or-name");
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    // Each row spoils one input while the batch is open: an empty id, a zero or negative
    // generation, an empty role or an empty name.
    const struct {
        const char* id;
        int32_t generation;
        const char* role;
        const char* name;
    } cases[] = {{"", 1, "button", "OK"},
                 {"n", 0, "button", "OK"},
                 {"n", -1, "button", "OK"},
                 {"n", 1, "", "OK"},
                 {"n", 1, "button", ""}};
    for (const auto& c : cases) {
        before = access::snapshot(p);
        expect_refused(p.update_accessibility_node(c.id, c.generation, c.role, c.name, me), before,
                       "host.ui_services accessibility-update rejected: invalid-batch-node-role-or-name");
    }
}

TEST_F(Accessibility, GenerationsOnlyMoveForward) {
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    const int32_t allocations = access::allocations(p);
    // The first insert of a row raises the allocation counter by 4. The equal generation below is
    // accepted and rewrites role and name in place.
    ASSERT_TRUE(p.update_accessibility_node("ok", 3, "button", "OK", me));
    EXPECT_EQ(access::allocations(p), allocations + 4);
    ASSERT_TRUE(p.update_accessibility_node("ok", 3, "link", "Accept", me));
    EXPECT_EQ(access::node(p, 0), (std::vector<std::string>{"3", "link", "Accept"}));

    const provider_snapshot before = access::snapshot(p);
    // A lower generation is refused as a whole, leaving role link and name Accept.
    expect_refused(p.update_accessibility_node("ok", 2, "button", "Old", me), before,
                   "host.ui_services accessibility-update rejected: stale-generation");

    ASSERT_TRUE(p.update_accessibility_node("ok", 5, "button", "Confirm", me));
    EXPECT_EQ(access::node(p, 0), (std::vector<std::string>{"5", "button", "Confirm"}));
    EXPECT_EQ(access::node_count(p), 1u);
    // Overwriting the row at a newer generation allocates nothing more and adds no row.
    EXPECT_EQ(access::allocations(p), allocations + 4);
}

TEST_F(Accessibility, CommitCountsEveryRowInTheTable) {
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    for (const char* id : {"a", "b"}) {
        ASSERT_TRUE(p.update_accessibility_node(id, 1, "group", id, me));
    }
    ASSERT_TRUE(p.commit_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    // The second batch adds five new ids and rewrites a, so six updates touch the table, but the
    // commit reports all 7 rows it holds.
    for (const char* id : {"c", "d", "e", "f", "g", "a"}) {
        ASSERT_TRUE(p.update_accessibility_node(id, 2, "group", id, me));
    }
    ASSERT_TRUE(p.commit_accessibility_batch(me, 0, 0));
    EXPECT_EQ(last_event(p), "host-event 5: time=5; correlation=5; category=accessibility; subject=tree; "
                             "state=batch-commit; detail=nodes=7");
    const char* ids[] = {"a", "b", "c", "d", "e", "f", "g"};
    // Rows keep first-insertion order: a stays at row 0 after its rewrite, and the new ids follow
    // b.
    for (int32_t row = 0; row < 7; ++row) {
        EXPECT_EQ(p.find_accessibility_node(ids[row]), row);
    }
    // Lookup is exact and case-sensitive: absent, empty and differently cased ids all give -1.
    EXPECT_EQ(p.find_accessibility_node("never"), -1);
    EXPECT_EQ(p.find_accessibility_node(""), -1);
    EXPECT_EQ(p.find_accessibility_node("A"), -1);
}

TEST_F(Accessibility, NodesOfAnOpenBatchCanAlreadyBeActedOn) {
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 2, "button", "OK", me));
    EXPECT_EQ(p.find_accessibility_node("ok"), 0);
    // An action is accepted while the batch is still open and does not close it.
    ASSERT_TRUE(p.perform_accessibility_action("ok", 2, "invoke {0}", false, me, 30, 8));
    // The action text is logged unchanged as the detail, placeholder included, with the node id as
    // subject.
    EXPECT_EQ(last_event(p), "host-event 3: time=30; correlation=8; category=accessibility; subject=ok; "
                             "state=action; detail=invoke {0}");
    EXPECT_EQ(access::batch_state(p), 1);
    // The re-entry guard is cleared once the action returns.
    EXPECT_FALSE(access::action_in_progress(p));
    EXPECT_NE(p.describe().find("; max-latency-us=2; "), std::string::npos);
}

TEST_F(Accessibility, ActionNeedsTheStoredGeneration) {
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 2, "button", "OK", me));
    ASSERT_TRUE(p.commit_accessibility_batch(me, 0, 0));
    const struct {
        const char* id;
        int32_t generation;
    } cases[] = {{"ok", 1}, {"ok", 3}, {"missing", 2}, {"", 2}};
    // The node identity is checked before the re-entry flag.
    for (const auto& c : cases) {
        for (const bool would_reenter : {false, true}) {
            const provider_snapshot before = access::snapshot(p);
            expect_refused(
                p.perform_accessibility_action(c.id, c.generation, "invoke", would_reenter, me, 0, 0), before,
                "host.ui_services accessibility-action rejected: stale-or-missing-node-identity");
        }
    }
    // None of the eight refusals left state behind, so the exact stored identity still works.
    EXPECT_TRUE(p.perform_accessibility_action("ok", 2, "invoke", false, me, 0, 0));
}

TEST_F(Accessibility, ReentrantActionIsBlockedAndReleasesTheGuard) {
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 1, "button", "OK", me));
    const provider_snapshot before = access::snapshot(p);
    // Refused only for the re-entry flag, since the id and generation match the stored row.
    expect_refused(p.perform_accessibility_action("ok", 1, "invoke", true, me, 0, 0), before,
                   "host.ui_services accessibility-action rejected: callback-reentrancy-blocked");
    // Succeeds right after, showing the refused call did not leave the guard set.
    EXPECT_TRUE(p.perform_accessibility_action("ok", 1, "invoke", false, me, 0, 0));
}

} // namespace
} // namespace vuro
