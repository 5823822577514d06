// The solar navigator: with VURO_EXAMPLE_TEST set to exactly "1" it runs the self-test of its planet
// model and sprite renderer and ends; otherwise it runs the navigator window.
//
// Exit status: 0 passed (or the navigator ended normally), 1 a standard exception (its text on standard
// error), 2 a failed self-test check (its name on standard error).

#include "examples/solar/environment.h"
#include "examples/solar/navigator.h"
#include "examples/solar/planet_model.h"
#include "examples/solar/self_test.h"

#include <exception>
#include <iostream>
#include <utility>
#include <vector>

int main() {
    try {
        std::vector<vuro::planet_record> planets = vuro::make_solar_planets();
        if (vuro::get_environment_utf8("VURO_EXAMPLE_TEST") == "1") {
            return vuro::run_solar_self_test(planets, std::cout, std::cerr);
        }
        return vuro::run_navigator(std::move(planets));
    } catch (const std::exception& error) {
        vuro::print_line(std::cerr, error.what());
        return 1;
    }
}
