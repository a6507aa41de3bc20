/*
 * Emulates handle-based global memory: each handle is a heap record holding the requested size, a
 * lock count and a separately allocated buffer; GlobalLock hands out the buffer, GlobalUnlock
 * counts down, GlobalFree releases both.
 */
#include "platform/win32/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct GlobalMemoryBlock {
    size_t size;
    int locks;
    unsigned char* bytes;
};

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    auto* h = new (std::nothrow) GlobalMemoryBlock{bytes, 0, nullptr};
    if (!h) return nullptr;
    // A zero-byte request still allocates one byte so that the allocation succeeds, while
    // GlobalSize reports 0.
    h->bytes = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!h->bytes) {
        delete h;
        return nullptr;
    }
    if (flags & GMEM_ZEROINIT) std::memset(h->bytes, 0, bytes);
    return h;
}

void* GlobalLock(HGLOBAL h) {
    if (!h) return nullptr;
    ++h->locks;
    return h->bytes;
}

BOOL GlobalUnlock(HGLOBAL h) {
    if (!h || h->locks <= 0) return FALSE;
    // TRUE while locks remain, e.g. two locks then one unlock; FALSE once the count reaches zero.
    return --h->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL h) {
    return h ? h->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    if (!h) return nullptr;
    std::free(h->bytes);
    delete h;
    return nullptr;
}
