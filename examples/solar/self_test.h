#pragma once

#include "examples/solar/planet_model.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// Runs the ten checks of the planet model and the sprite renderer in their fixed order and returns the
// name of the first that fails (no later check runs), or an empty string when all pass. Earth is read
// at index 2 and Mercury at index 0; a shorter list throws std::out_of_range.
std::string find_failed_solar_check(const std::vector<planet_record>& planets);

// The self-test as the program runs it: "solar-system: pass" on `out` and 0, or the failed check's name
// on `err` and 2.
int run_solar_self_test(const std::vector<planet_record>& planets, std::ostream& out, std::ostream& err);

// Writes the text and an end of line, and flushes.
void print_line(std::ostream& stream, std::string_view text);

} // namespace vuro
