#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

struct state_transition {
    std::string from;
    std::string event;
    std::string to;
};

// A table-driven state machine over string states and events. fire() takes the one row that
// matches the current state and the event; no match or several matches refuse.
class transition_state_machine {
  public:
    transition_state_machine(std::string initial_state, std::vector<state_transition> table);
    virtual ~transition_state_machine() = default;

    virtual bool fire(const std::string& event);

    std::string current_state;
    std::string previous_state;
    std::string last_event;
    int32_t transition_count = 0;
    std::string status = "ok";
    std::vector<state_transition> transitions;
};

} // namespace vuro
