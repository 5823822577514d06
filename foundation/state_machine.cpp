#include "foundation/state_machine.h"

#include <limits>
#include <utility>

namespace vuro {

transition_state_machine::transition_state_machine(std::string initial_state,
                                                   std::vector<state_transition> table)
    : current_state(initial_state), previous_state(std::move(initial_state)), transitions(std::move(table)) {}

bool transition_state_machine::fire(const std::string& event) {
    size_t matches = 0;
    size_t last_match = 0;
    for (size_t i = 0; i < transitions.size(); ++i) {
        if (transitions[i].from == current_state && transitions[i].event == event) {
            ++matches;
            last_match = i;
        }
    }
    if (matches == 0) {
        return false;
    }
    if (matches > 1) {
        status = "Ambiguous state transition";
        return false;
    }
    // The event is recorded first: it may be one of the states written next.
    last_event = event;
    previous_state = current_state;
    current_state = transitions[last_match].to;
    // The count saturates rather than wrapping after 2^31 - 1 transitions.
    if (transition_count < std::numeric_limits<int32_t>::max()) {
        ++transition_count;
    }
    status = "ok";
    return true;
}

} // namespace vuro
