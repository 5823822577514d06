#pragma once

#include <cstddef>
#include <cstdint>

namespace vuro {

// Hints that ask for cache lines ahead of the code that reads or writes them, so that the wait for
// memory overlaps other work. Nothing is read or written: an address past a list's room is never
// dereferenced.

// One line. The compiler counts a prefetch as an expression without effects and drops it in some
// inlined folds, so on x86-64 the instruction is written out.
inline void fetch_line(const char* address) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*address));
#else
    __builtin_prefetch(address, 1);
#endif
}

// Appending to a long column writes each cache line for the first time. A line that is not cached is
// read from memory before the write completes, and a load that overlaps recent stores of other sizes (a
// key copied right after it was written) waits until those writes are done; the hardware does not fetch
// ahead for writes across pages. This asks for the line a few hundred bytes past the column's end.
template <typename Column> void fetch_append_room(const Column& column) {
    constexpr uintptr_t distance = 512;
    const uintptr_t end = reinterpret_cast<uintptr_t>(column.data() + column.size());
    fetch_line(reinterpret_cast<const char*>(end + distance));
}

// The same for several columns.
template <typename... Columns>
void fetch_append_room(const Columns&... columns) requires(sizeof...(Columns) > 1) {
    (fetch_append_room(columns), ...);
}

// Every line of the bytes [begin, begin + bytes): a record about to be read that the work before it
// has let fall out of the cache.
inline void fetch_lines(const void* begin, size_t bytes) {
    constexpr uintptr_t line = 64;
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
    for (uintptr_t at = reinterpret_cast<uintptr_t>(begin) & ~(line - 1); at < end; at += line) {
        fetch_line(reinterpret_cast<const char*>(at));
    }
}

// The lines of all of a list's elements.
template <typename List> void fetch_elements(const List& list) {
    fetch_lines(list.data(), list.size() * sizeof(*list.data()));
}

} // namespace vuro
