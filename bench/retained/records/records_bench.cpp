/*
 * Google Benchmark figures for the record layer: building a command's identity, building and
 * validating a 512 x 512 image's identity, and looking keys up in, filling and hashing an
 * id_index. Inputs are built before each timed loop. Every random source has a fixed seed, so runs
 * measure the same data. Both lookup benchmarks copy one index that is filled from
 * store_shaped_keys on first use. The fill benchmark builds a fresh index inside its loop, so
 * construction is timed too.
 */
#include "retained/records/canonical_identity.h"
#include "retained/records/id_index.h"
#include "retained/records/render_image_validation.h"

#include "foundation/format.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {
namespace {

// A fully populated descriptor with fixed values, so both command benchmarks format the same
// command. opaqueInt4 is the largest int32, so the widest positive decimal text is formatted.
command_descriptor typical_command() {
    command_descriptor c;
    c.sequence = 1042;
    c.owner = "panel.toolbar.button";
    c.kind = "image";
    c.opaqueText1 = "Open file";
    c.opaqueText2 = "tooltip";
    c.resourceId = "icon-open";
    c.imageGeneration = 3;
    c.paintId = "accent";
    c.clipId = "toolbar-clip";
    c.transformId = "identity";
    c.opaqueInt1 = 12;
    c.opaqueInt2 = -48;
    c.opaqueInt3 = 320;
    c.opaqueInt4 = 2147483647;
    c.opaqueText3 = "DejaVu Sans";
    c.opaqueText4 = "";
    c.opaqueBlock = {"left", "middle", "", "en-GB"};
    for (size_t i = 0; i < c.opaqueValues.size(); ++i) {
        // Each entry is i * 1237 - 9000: entry 0 is -9000, entry 1 is -7763 and entry 2 is -6526,
        // so the values climb from negative towards positive along the array.
        c.opaqueValues[i] = static_cast<int32_t>(i * 1237) - 9000;
    }
    return c;
}

void BM_CommandIdentity(benchmark::State& state) {
    const command_descriptor command = typical_command();
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_command_identity(command));
    }
}
BENCHMARK(BM_CommandIdentity);

// The same identity built by filling the two templates, for comparison with the direct builder.
void BM_CommandIdentityByTemplates(benchmark::State& state) {
    const command_descriptor c = typical_command();
    for (auto _ : state) {
        // t and n are the field formatters: text goes through format_length_prefixed and integers
        // through std::to_string. The first template's result becomes element 0 of whole. One
        // decimal entry per opaque value follows, then the flag and trailer strings, and the
        // second template joins them all with bars.
        const auto t = [](const std::string& s) { return format_length_prefixed(s); };
        const auto n = [](int32_t v) { return std::to_string(v); };
        std::vector<std::string> whole = {
            format_placeholders("command-v1|{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{11}|{12}|{13}|{14}|"
                                "{15}|{16}|{17}|{18}|{19}",
                                {n(c.sequence),
                                 t(c.owner),
                                 t(c.kind),
                                 t(c.opaqueText1),
                                 t(c.opaqueText2),
                                 t(c.resourceId),
                                 n(c.imageGeneration),
                                 t(c.paintId),
                                 t(c.clipId),
                                 t(c.transformId),
                                 n(c.opaqueInt1),
                                 n(c.opaqueInt2),
                                 n(c.opaqueInt3),
                                 n(c.opaqueInt4),
                                 t(c.opaqueText3),
                                 t(c.opaqueText4),
                                 t(c.opaqueBlock.text1),
                                 t(c.opaqueBlock.text2),
                                 t(c.opaqueBlock.text3),
                                 t(c.opaqueBlock.text4)})};
        for (const int32_t value : c.opaqueValues) {
            whole.push_back(n(value));
        }
        // The flag is formatted by format_bool and followed by the fixed trailer "end", "1", "1",
        // "1".
        whole.insert(whole.end(), {format_bool(c.skipGlyphResolution), "end", "1", "1", "1"});
        benchmark::DoNotOptimize(
            format_placeholders("{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{11}|{12}|{13}|"
                                "{14}|{15}|{16}|{17}|{18}|{19}|{20}|{21}|{22}|{23}",
                                whole));
    }
}
BENCHMARK(BM_CommandIdentityByTemplates);

image_descriptor ready_image_512() {
    image_descriptor image = {"photo",    "image", 1,    512,         512, 512 * 512 * 4, "bgra8-hex", "srgb",
                              "straight", "ready", true, "sha:photo", "",  "camera"};
    // Two characters per byte of sizeBytes, one hex digit each; a sizeBytes of 4 would give an
    // 8-character payload.
    image.payload.resize(static_cast<size_t>(image.sizeBytes) * 2);
    // Seed 1 gives the same payload on every run. random() % 16 picks one of the 16 lowercase hex
    // digits.
    std::mt19937 random(1);
    const char* digits = "0123456789abcdef";
    for (char& digit : image.payload) {
        digit = digits[random() % 16];
    }
    return image;
}

void BM_ImageIdentity512(benchmark::State& state) {
    const image_descriptor image = ready_image_512();
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_image_identity(image));
    }
    // Throughput counts payload characters, which is twice the image's byte size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(image.payload.size()));
}
BENCHMARK(BM_ImageIdentity512);

void BM_ValidateRenderImage512(benchmark::State& state) {
    const image_descriptor image = ready_image_512();
    for (auto _ : state) {
        benchmark::DoNotOptimize(validate_render_image(image));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(image.payload.size()));
}
BENCHMARK(BM_ValidateRenderImage512);

// 200704 keys shaped like the store's own: resource kinds by id, image generations and command
// sequences.
std::vector<std::string> store_shaped_keys() {
    // Non-command keys take their kind from this table by i % 7.
    const char* kinds[] = {"paint",        "clip",  "transform", "image-generation",
                           "image-latest", "glyph", "binding"};
    std::vector<std::string> keys;
    keys.reserve(200704);
    // One key is pushed per i, so i runs 0..200703. Every fourth i (0, 4, 8, ...) makes a
    // command-sequence key carrying i. The others take kinds[i % 7], an id of the kind's first two
    // letters plus i, and a generation of i % 5 + 1 for image-generation and 0 otherwise. For
    // example, i = 3 gives image-generation, "im3", generation 4, and i = 1 gives clip, "cl1", 0.
    for (int32_t i = 0; keys.size() < 200704; ++i) {
        if (i % 4 == 0) {
            keys.push_back(format_identity_key("command-sequence", "", i));
        } else {
            const char* kind = kinds[i % 7];
            keys.push_back(format_identity_key(kind, std::string(kind).substr(0, 2) + std::to_string(i),
                                               std::string(kind) == "image-generation" ? i % 5 + 1 : 0));
        }
    }
    return keys;
}

// Lookup keys packed one after the other in one buffer: a caller's key is freshly built and hot in the
// cache, so the figure should measure the index, not fetching the key's bytes.
struct packed_keys {
    std::string bytes;
    std::vector<std::string_view> views;

    // All key bytes are appended before any view is taken, so growing bytes cannot move memory
    // that a view already points into. The views stay valid only while bytes is left unchanged.
    explicit packed_keys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            bytes += key;
        }
        size_t offset = 0;
        for (const std::string& key : keys) {
            // Each view covers exactly its key's bytes, starting where the previous key ended.
            views.emplace_back(bytes.data() + offset, key.size());
            offset += key.size();
        }
    }
};

struct full_index {
    // Each key is assigned its position in store_shaped_keys as its value.
    id_index index{8192};
    std::vector<std::string> shuffled;

    full_index() {
        const std::vector<std::string> keys = store_shaped_keys();
        for (size_t i = 0; i < keys.size(); ++i) {
            index.assign_key(keys[i], static_cast<int32_t>(i));
        }
        shuffled = keys;
        // Seed 3 fixes the shuffled order across runs, so hits are looked up in a random but
        // repeatable order unrelated to insertion.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    }
};

const full_index& shared_full_index() {
    // Built on the first call, which comes before either lookup benchmark's timed loop, and then
    // shared by both.
    static const full_index instance;
    return instance;
}

void run_lookups(benchmark::State& state, const std::vector<std::string>& keys) {
    // A local copy of the shared index; find_key and the probes counter act on this copy.
    id_index index = shared_full_index().index;
    const packed_keys lookups(keys);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.find_key(lookups.views[next]));
        // Cycles through the prepared keys, wrapping from the last view back to 0, so any
        // iteration count uses only keys built before timing.
        next = next + 1 == lookups.views.size() ? 0 : next + 1;
    }
    // Average probes per lookup: the probes counted on the local index divided by the iteration
    // count.
    state.counters["probes/lookup"] =
        benchmark::Counter(static_cast<double>(index.probes) / static_cast<double>(state.iterations()));
}

// Every one of the 200704 keys, in random order.
void BM_IdIndexLookupHit(benchmark::State& state) {
    run_lookups(state, shared_full_index().shuffled);
}
BENCHMARK(BM_IdIndexLookupHit);

void BM_IdIndexLookupMiss(benchmark::State& state) {
    std::vector<std::string> missing;
    for (int32_t i = 0; i < 200704; ++i) {
        // Ids "absent0", "absent1", ... have a different form from the store's paint ids, which
        // are "pa" followed by a number.
        missing.push_back(format_identity_key("paint", "absent" + std::to_string(i), 0));
    }
    run_lookups(state, missing);
}
BENCHMARK(BM_IdIndexLookupMiss);

void BM_IdIndexFill200704(benchmark::State& state) {
    const std::vector<std::string> keys = store_shaped_keys();
    for (auto _ : state) {
        // A new index per iteration, so every measured fill starts empty with the same capacity
        // argument.
        id_index index(8192);
        for (size_t i = 0; i < keys.size(); ++i) {
            index.assign_key(keys[i], static_cast<int32_t>(i));
        }
        // Keeps the filled index from being optimised away.
        benchmark::DoNotOptimize(index.values.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_IdIndexFill200704)->Unit(benchmark::kMillisecond);

void BM_HashIndexKey(benchmark::State& state) {
    const std::string key = format_identity_key("image-generation", "icon-open", 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash_index_key(key, 8192));
    }
}
BENCHMARK(BM_HashIndexKey);

} // namespace
} // namespace vuro
