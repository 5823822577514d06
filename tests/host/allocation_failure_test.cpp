/*
 * Checks that the provider keeps its whole prior state when copying an oversized caller text
 * throws std::bad_alloc during a clipboard set, a text-input begin or a node update. The replaced
 * global operators send every allocation through allocate, which throws for any request at or
 * above failing_size. A large_allocations_fail object raises that threshold only around the one
 * call under test, after the large inputs themselves were built. After each throw the snapshot is
 * compared with the one taken just before, and a later call shows the previous entry, session or
 * row still in force.
 */
#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

// This executable replaces the global allocation functions so that a test can make every request of a
// given size or more fail while the rest of the program keeps allocating.
namespace {

// Read on every allocation by allocate and written only by large_allocations_fail.
size_t failing_size = 0; // 0: nothing fails

void* allocate(size_t size) {
    if (failing_size != 0 && size >= failing_size) {
        throw std::bad_alloc();
    }
    // A zero-byte request is rounded up to one byte so that a successful operator new never
    // returns null, which malloc may do for size 0.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    // Throwing rather than returning null keeps the contract of the throwing operator new.
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
// The sized forms ignore the size, since every block came from malloc through allocate.
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}

namespace vuro {
namespace {

using access = native_ui_host_provider_test_access;
constexpr int32_t me = owner_thread_id;
// 1 << 20 is 1048576 bytes. The short strings passed alongside stay far below it, so only copies
// of the large inputs fail.
constexpr size_t large = 1 << 20;

// Makes allocations of `large` bytes or more fail for as long as it lives.
class large_allocations_fail {
  public:
    large_allocations_fail() { failing_size = large; }
    // Resets to 0, not to an earlier threshold, so two instances must not overlap.
    ~large_allocations_fail() { failing_size = 0; }
    large_allocations_fail(const large_allocations_fail&) = delete;
    large_allocations_fail& operator=(const large_allocations_fail&) = delete;
};

TEST(AllocationFailure, ClipboardSetWhoseDataCannotBeCopiedKeepsTheOldEntry) {
    ready_provider p;
    ASSERT_TRUE(p.set_clipboard("editor", "text/plain;charset=utf-8", "secret", false, true, me, 0, 0));
    // Built before failures start, so this string's own buffer is allocated normally.
    const std::string pixels(large, '\x7f');
    const provider_snapshot before = access::snapshot(p);
    {
        large_allocations_fail failing;
        EXPECT_THROW(p.set_clipboard("paint", "image/rgba8", pixels, false, true, me, 0, 0), std::bad_alloc);
    }
    EXPECT_EQ(access::snapshot(p), before);
    EXPECT_EQ(p.read_clipboard("image/rgba8", true, me, 0, 0), "");
    EXPECT_EQ(p.read_clipboard("text/plain;charset=utf-8", true, me, 0, 0), "secret");
}

TEST(AllocationFailure, TextInputBeginWhoseTextsCannotBeCopiedKeepsThePreviousSession) {
    ready_provider p;
    ASSERT_TRUE(p.begin_text_input("w1", "ka", 0, 0, 0, 0, 10, 20, 2, 16, 10, 36, "text", "none", false,
                                   false, me, 0, 0));
    const std::string long_text(large, 'x');
    // Each case makes exactly one of the three copied texts large, so each copy is shown to fail
    // without side effects on its own.
    const struct {
        const char* name;
        std::string preedit;
        std::string purpose;
        std::string hints;
    } cases[] = {
        {"preedit", long_text, "email", "none"},
        {"purpose", "ki", long_text, "none"},
        {"hints", "ki", "email", long_text},
    };
    for (const auto& c : cases) {
        const provider_snapshot before = access::snapshot(p);
        {
            large_allocations_fail failing;
            EXPECT_THROW(p.begin_text_input("w2", c.preedit, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, c.purpose, c.hints,
                                            false, true, me, 0, 0),
                         std::bad_alloc)
                << c.name;
        }
        EXPECT_EQ(access::snapshot(p), before) << c.name;
    }
    // w2 never became the session, so committing to it fails while w1 still accepts.
    EXPECT_FALSE(p.commit_text_input("w2", "k", 0, 0, me, 0, 0));
    EXPECT_TRUE(p.commit_text_input("w1", "k", 0, 0, me, 0, 0));
}

TEST(AllocationFailure, NodeUpdateWhoseTextsCannotBeCopiedKeepsTheRow) {
    ready_provider p;
    ASSERT_TRUE(p.begin_accessibility_batch(me, 0, 0));
    ASSERT_TRUE(p.update_accessibility_node("ok", 3, "button", "OK", me));
    const std::string long_text(large, 'x');
    for (const auto& [role, name] :
         {std::pair{long_text, std::string("Done")}, std::pair{std::string("link"), long_text}}) {
        const provider_snapshot before = access::snapshot(p);
        {
            large_allocations_fail failing;
            EXPECT_THROW(p.update_accessibility_node("ok", 4, role, name, me), std::bad_alloc);
        }
        EXPECT_EQ(access::snapshot(p), before);
    }
    // Generation 4 was never stored, so the action is refused, while the kept generation 3 still
    // matches.
    EXPECT_FALSE(p.perform_accessibility_action("ok", 4, "invoke", false, me, 0, 0));
    EXPECT_TRUE(p.perform_accessibility_action("ok", 3, "invoke", false, me, 0, 0));
}

} // namespace
} // namespace vuro
