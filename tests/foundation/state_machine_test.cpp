/*
 * Tests transition_state_machine, which looks up rows of (from, event, to) matching the current
 * state and the fired event. With exactly one match, fire() moves to its target, records the
 * previous state and the event, counts the step and sets status back to "ok". With no match it
 * returns false and changes nothing. With two or more matches it refuses and sets status to the
 * ambiguity message, which stays until a transition is taken. Each test checks a whole
 * machine_view snapshot after every step through run_steps.
 */
#include "foundation/state_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Everything fire() may change, compared in one go.
struct machine_view {
    // The snapshot starts with previous_state equal to the initial state and last_event empty, as
    // the first test shows.
    std::string current_state;
    std::string previous_state;
    std::string last_event;
    int32_t transition_count;
    std::string status;

    // The defaulted comparison checks every field, so one mismatch fails the step.
    bool operator==(const machine_view&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so failures print fields instead of raw
// bytes.
void PrintTo(const machine_view& view, std::ostream* out) {
    *out << "{current=" << view.current_state << ", previous=" << view.previous_state
         << ", last_event=" << view.last_event << ", count=" << view.transition_count
         << ", status=" << view.status << "}";
}

machine_view view_of(const transition_state_machine& machine) {
    return {machine.current_state, machine.previous_state, machine.last_event, machine.transition_count,
            machine.status};
}

struct fire_step {
    std::string event;
    bool taken;
    machine_view after;
};

// The index and event in each message locate the failing step in the script.
void run_steps(transition_state_machine& machine, const std::vector<fire_step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(machine.fire(steps[i].event), steps[i].taken) << "step " << i << ": " << steps[i].event;
        EXPECT_EQ(view_of(machine), steps[i].after) << "step " << i << ": " << steps[i].event;
    }
}

const char* const ambiguous = "Ambiguous state transition";

TEST(TransitionStateMachine, StartsInTheInitialStateWithStatusOk) {
    const transition_state_machine machine("idle", {{"idle", "start", "running"}});
    // The machine starts in the initial state, with previous_state equal to it, no last event,
    // zero count and status "ok".
    EXPECT_EQ(view_of(machine), (machine_view{"idle", "idle", "", 0, "ok"}));
    ASSERT_EQ(machine.transitions.size(), 1u);
    EXPECT_EQ(machine.transitions[0].from, "idle");
    EXPECT_EQ(machine.transitions[0].event, "start");
    EXPECT_EQ(machine.transitions[0].to, "running");
}

TEST(TransitionStateMachine, TakesTheOneMatchingRowAndRefusesEventsWithNone) {
    transition_state_machine machine("idle", {{"idle", "start", "running"}, {"running", "stop", "idle"}});
    run_steps(machine, {
                           {"stop", false, {"idle", "idle", "", 0, "ok"}},
                           {"start", true, {"running", "idle", "start", 1, "ok"}},
                           {"start", false, {"running", "idle", "start", 1, "ok"}},
                           {"Stop", false, {"running", "idle", "start", 1, "ok"}},
                           {"", false, {"running", "idle", "start", 1, "ok"}},
                           {"stop", true, {"idle", "running", "stop", 2, "ok"}},
                           {"start", true, {"running", "idle", "start", 3, "ok"}},
                       });
}

TEST(TransitionStateMachine, StatesAreComparedByExactBytes) {
    transition_state_machine machine("Idle", {{"idle", "start", "running"}});
    // "Idle" and "idle" differ, so no row applies to the initial state.
    run_steps(machine, {{"start", false, {"Idle", "Idle", "", 0, "ok"}}});
}

TEST(TransitionStateMachine, RefusesAmbiguousEventsUntilATransitionIsTaken) {
    transition_state_machine machine("idle",
                                     {{"idle", "start", "a"}, {"idle", "start", "b"}, {"idle", "go", "c"}});
    run_steps(machine, {
                           {"start", false, {"idle", "idle", "", 0, ambiguous}},
                           {"unknown", false, {"idle", "idle", "", 0, ambiguous}},
                           {"go", true, {"c", "idle", "go", 1, "ok"}},
                       });
}

TEST(TransitionStateMachine, DuplicateRowsAreAmbiguous) {
    // Identical rows still count as two matches.
    transition_state_machine machine("idle", {{"idle", "start", "running"}, {"idle", "start", "running"}});
    run_steps(machine, {{"start", false, {"idle", "idle", "", 0, ambiguous}}});
}

TEST(TransitionStateMachine, RowsOfOtherStatesDoNotMakeAnEventAmbiguous) {
    // Only rows whose from-state is the current state are counted, whatever their order.
    transition_state_machine machine("idle", {{"running", "start", "b"}, {"idle", "start", "a"}});
    run_steps(machine, {{"start", true, {"a", "idle", "start", 1, "ok"}}});
}

TEST(TransitionStateMachine, ASelfLoopIsAnOrdinaryTransition) {
    transition_state_machine machine("idle", {{"idle", "poke", "idle"}});
    // Staying in the same state still counts and records the event.
    run_steps(machine, {
                           {"poke", true, {"idle", "idle", "poke", 1, "ok"}},
                           {"poke", true, {"idle", "idle", "poke", 2, "ok"}},
                       });
}

TEST(TransitionStateMachine, EmptyTableRefusesEveryEventAndKeepsStatusOk) {
    // Having no rows means no match, not ambiguity, so the status stays "ok".
    transition_state_machine machine("idle", {});
    run_steps(machine, {
                           {"start", false, {"idle", "idle", "", 0, "ok"}},
                           {"", false, {"idle", "idle", "", 0, "ok"}},
                       });
}

TEST(TransitionStateMachine, KeepsItsOwnCopyOfTheTable) {
    // The machine copies the table, so later edits to this vector have no effect.
    std::vector<state_transition> table = {{"idle", "start", "running"}};
    transition_state_machine machine("idle", table);
    table[0].to = "elsewhere";
    table.push_back({"idle", "start", "second"});
    run_steps(machine, {{"start", true, {"running", "idle", "start", 1, "ok"}}});
    ASSERT_EQ(machine.transitions.size(), 1u);
}

// The event passed may be one of the machine's own states, which the transition overwrites.
TEST(TransitionStateMachine, RecordsAnEventPassedAsOneOfItsOwnStates) {
    transition_state_machine current("idle", {{"idle", "idle", "running"}});
    // The argument is a reference to current_state, which the transition overwrites. The recorded
    // event "idle" shows the event is captured before the states change.
    EXPECT_TRUE(current.fire(current.current_state));
    EXPECT_EQ(view_of(current), (machine_view{"running", "idle", "idle", 1, "ok"}));

    transition_state_machine previous("a", {{"a", "x", "b"}, {"b", "a", "c"}});
    EXPECT_TRUE(previous.fire("x"));
    // After "x" the previous state is "a", and it is then used as the event. The result: current
    // "c", previous "b", last event "a".
    EXPECT_TRUE(previous.fire(previous.previous_state));
    EXPECT_EQ(view_of(previous), (machine_view{"c", "b", "a", 2, "ok"}));
}

TEST(TransitionStateMachine, TransitionCountStopsAtTheLargest32BitValue) {
    transition_state_machine machine("idle", {{"idle", "poke", "idle"}});
    const int32_t largest = std::numeric_limits<int32_t>::max();
    // Starting one below INT32_MAX, the first poke reaches it. The second is still taken, but the
    // count stays at the maximum.
    machine.transition_count = largest - 1;
    run_steps(machine, {
                           {"poke", true, {"idle", "idle", "poke", largest, "ok"}},
                           {"poke", true, {"idle", "idle", "poke", largest, "ok"}},
                       });
}

} // namespace
} // namespace vuro
