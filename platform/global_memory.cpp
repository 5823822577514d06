/*
 * Keeps every global memory block in one process-wide map keyed by handle. GlobalAlloc inserts an
 * entry, GlobalLock and GlobalUnlock change a movable block's lock count, and GlobalFree erases
 * the entry, which frees the bytes with it. A movable block's key is a fresh handle; a fixed
 * block's key is the address of its bytes. The detail functions let other code count, test and
 * free blocks directly.
 */
#include "platform/global_memory.h"

#include "platform/detail/clipboard.h"
#include "platform/detail/global_memory.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>

namespace vuro::platform {

namespace detail {

namespace {

struct memory_block {
    std::unique_ptr<uint8_t[]> bytes;
    SIZE_T size = 0;
    bool movable = false;
    // Only counted for movable blocks; nothing in this file checks it before erasing a block.
    uint32_t locks = 0;
};

std::map<HGLOBAL, memory_block>& memory_blocks() {
    static std::map<HGLOBAL, memory_block> blocks;
    return blocks;
}

memory_block* find_block(HGLOBAL memory) {
    auto found = memory_blocks().find(memory);
    return found == memory_blocks().end() ? nullptr : &found->second;
}

} // namespace

size_t live_global_memory_blocks() {
    return memory_blocks().size();
}

bool is_global_memory(HGLOBAL memory) {
    return find_block(memory) != nullptr;
}

bool free_global_memory(HGLOBAL memory) {
    return memory_blocks().erase(memory) != 0;
}

} // namespace detail

using namespace detail;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // When unknown flag bits are present, the error is ERROR_INVALID_PARAMETER even if call_fails
    // also reports failure; otherwise it is ERROR_NOT_ENOUGH_MEMORY.
    if (call_fails("GlobalAlloc") || (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) {
        SetLastError((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0 ? ERROR_INVALID_PARAMETER
                                                                     : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    memory_block block;
    // A block of 0 bytes still has an address, so that a fixed block's handle is unique.
    block.bytes.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
    if (!block.bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) != 0) {
        // Only the requested bytes are zeroed, so for a 0-byte request the single placeholder byte
        // is left as allocated.
        std::fill_n(block.bytes.get(), bytes, uint8_t(0));
    }
    block.size = bytes;
    block.movable = (flags & GMEM_MOVEABLE) != 0;
    // Example: GlobalAlloc(GPTR, 16) returns the address of its 16 bytes, so GlobalLock on that
    // handle returns the same value.
    const HGLOBAL handle = block.movable ? new_handle<HGLOBAL>() : HGLOBAL(block.bytes.get());
    memory_blocks().emplace(handle, std::move(block));
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
    memory_block* block = find_block(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->movable) {
        ++block->locks;
    }
    return block->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    memory_block* block = find_block(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!block->movable) {
        SetLastError(ERROR_SUCCESS); // a fixed block is never locked
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --block->locks;
    SetLastError(ERROR_SUCCESS);
    // TRUE while locks remain. Two locks followed by one unlock return TRUE; the second unlock
    // returns FALSE with ERROR_SUCCESS.
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    note_call("GlobalFree");
    // A block on the clipboard is the clipboard's: freed here, the clipboard would keep its handle and free
    // it again later, by then perhaps the address of a newer fixed block of the program's.
    if (clipboard_holds(memory) || !free_global_memory(memory)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    const memory_block* block = find_block(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}

} // namespace vuro::platform
