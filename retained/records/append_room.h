#pragma once

#include <cstddef>
#include <cstdint>

namespace vuro {

// Appending to a long column writes each cache line for the first time. A line that is not cached is
// read from memory before the write completes, and a load that overlaps recent stores of other sizes (a
// key copied right after it was written) waits until those writes are done; the hardware does not fetch
// ahead for writes across pages. Asking for the line a few hundred bytes past each column's end
// overlaps those reads with the work between appends. A hint only: nothing is read or written, and an
// address past a column's room is never dereferenced.
// The compiler counts a prefetch as an expression without effects and drops it in some inlined folds,
// so on x86-64 the instruction is written out.
inline void fetch_line(const char* address) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*address));
#else
    __builtin_prefetch(address, 1);
#endif
}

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

} // namespace vuro
