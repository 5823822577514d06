/*
 * Measures format_placeholders and format_identity_key. The templates are a typical
 * three-placeholder message, a long run of "{0} ", and two strings made almost entirely of "{".
 * Each template is built before the timed loop and reports bytes of template per second. The three
 * size-swept cases set a complexity N, so the library fits their times to a linear curve over
 * 1000, 10000 and 100000.
 */
#include "foundation/format.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vuro {
namespace {

// Values for {0}, {1} and {2}, built once at namespace scope rather than on each iteration.
const std::vector<std::string> message_arguments = {"owner-17", "42", "41"};

// A typical message of the store: three placeholders in a sentence.
void format_message_template(benchmark::State& state) {
    const std::string text = "owner {0} fragment generation {1} is not newer than the bound generation {2}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_placeholders(text, message_arguments));
    }
    // Counts the template's length, not the length of the formatted result.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(format_message_template);

// A long ordinary template: "{0} " repeated to the given length.
void format_long_normal_template(benchmark::State& state) {
    std::string text;
    // Each pass adds four characters. Because every range value is a multiple of 4, the template
    // ends at exactly range(0) characters; 1000 gives 250 copies.
    while (text.size() < static_cast<size_t>(state.range(0))) {
        text += "{0} ";
    }
    const std::vector<std::string> arguments = {"x"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_placeholders(text, arguments));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // N is the requested length, which equals text.size() here because the loop lands exactly on
    // it.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(format_long_normal_template)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// The pathological template: many "{" and no "}" after them.
void format_open_braces(benchmark::State& state) {
    // No "}" anywhere, so no placeholder can close.
    const std::string text(static_cast<size_t>(state.range(0)), '{');
    const std::vector<std::string> arguments = {"a"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_placeholders(text, arguments));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(format_open_braces)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// Many "{" with a single "}" at the very end: every brace has the same far-away closing brace.
void format_open_braces_closed_at_end(benchmark::State& state) {
    // The length is range(0) + 1, but N stays range(0) so the fit matches the other brace case.
    const std::string text = std::string(static_cast<size_t>(state.range(0)), '{') + "}";
    const std::vector<std::string> arguments = {"a"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_placeholders(text, arguments));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(format_open_braces_closed_at_end)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN);

void format_identity_key_short(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_identity_key("paint", "p1", 3));
    }
}
BENCHMARK(format_identity_key_short);

void format_identity_key_long_id(benchmark::State& state) {
    const std::string id(256, 'i');
    for (auto _ : state) {
        // A 256-character id with a negative third argument, against the short id and 3 above.
        benchmark::DoNotOptimize(format_identity_key("glyph-alpha", id, -1));
    }
}
BENCHMARK(format_identity_key_long_id);

} // namespace
} // namespace vuro
