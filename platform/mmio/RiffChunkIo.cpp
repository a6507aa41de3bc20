/*
 * Implements mmio-style file calls over a POSIX descriptor, with RIFF chunk creation and
 * navigation built on them. Every transfer uses pread or pwritev at an explicit offset, so
 * MmioFile::position is the only file position that matters. mmioWrite gathers bytes that follow
 * each other in the pending buffer. A read, flush, close or non-adjacent write writes that buffer
 * out first. mmioCreateChunk writes a header and marks the chunk dirty; mmioAscend later measures
 * the chunk from the position, pads it to even length and patches its size field through WriteAt.
 */
#include "platform/mmio/RiffChunkIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/RegularFile.h"
#include "platform/win32/WideChar.h"

namespace {

// A write that would grow pending past this many bytes goes out at once through WriteThrough.
constexpr size_t kBufferBytes = 64 * 1024;
// Largest value the 32-bit RIFF size field holds; mmioAscend refuses longer chunks.
constexpr int64_t kMaxChunkSize = 0xFFFFFFFFll;

// Little-endian: bytes 01 02 03 04 give 0x04030201.
DWORD ReadLe32(const unsigned char* b) {
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
           (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
}

void PutLe32(unsigned char* b, DWORD v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Writes are gathered in one buffer of bytes that follow each other; anything else
// (a read, a seek elsewhere, a flush) writes it out first.
struct MmioFile {
    int fd = -1;
    bool writable = false;
    // Logical offset of the next read or write; seeking past the end of the file is allowed.
    int64_t position = 0;
    std::vector<unsigned char> pending;
    // File offset of pending[0]; meaningful only while pending is non-empty.
    int64_t pendingStart = 0;

    // On failure the position goes back to the end of what reached the file, so that
    // chunk sizes written afterwards describe the bytes really there.
    bool FlushPending() { return WriteThrough(nullptr, 0); }

    // What is gathered, then count bytes of data after it, in one call: a piece that
    // does not fit the buffer is written from the caller's memory, not copied first.
    bool WriteThrough(const char* data, size_t count) {
        // Either entry may be empty; FlushPending passes a null, zero-length second part.
        iovec parts[2] = {{pending.data(), pending.size()}, {const_cast<char*>(data), count}};
        iovec* part = parts;
        int left = 2;
        size_t done = 0;
        while (left > 0) {
            // Fully written or empty entries are dropped, so the loop ends once both are consumed.
            if (part->iov_len == 0) {
                ++part;
                --left;
                continue;
            }
            const ssize_t n = pwritev(
                fd, part, left, static_cast<off_t>(pendingStart + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                position = pendingStart + static_cast<int64_t>(done);
                pending.clear();
                return false;
            }
            done += static_cast<size_t>(n);
            // Advances past the n bytes written: with 10 pending and 100 data bytes and n = 30,
            // the first entry is used up and the second starts 20 bytes in, with 80 left.
            for (size_t skip = static_cast<size_t>(n); left > 0; ++part, --left) {
                if (skip < part->iov_len) {
                    part->iov_base = static_cast<char*>(part->iov_base) + skip;
                    part->iov_len -= skip;
                    break;
                }
                skip -= part->iov_len;
            }
        }
        pending.clear();
        return true;
    }

    // Buffered bytes may extend the file, so the size is the larger of the on-disk size and the
    // end of the pending run.
    int64_t Size() {
        struct stat st {};
        if (fstat(fd, &st) != 0) return -1;
        return std::max<int64_t>(
            st.st_size, pending.empty() ? 0 : pendingStart + static_cast<int64_t>(pending.size()));
    }

    bool ReadExact(void* data, int64_t count) {
        if (!FlushPending()) return false;
        auto* out = static_cast<unsigned char*>(data);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n = pread(fd, out + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(position + done));
            // End of file counts as failure here; position stays where it was.
            if (n <= 0) return false;
            done += n;
        }
        position += count;
        return true;
    }

    // The position moves only for this call. The bytes land in pending at offset and go out at the
    // next flush or non-adjacent write.
    bool WriteAt(int64_t offset, const void* data, int64_t count) {
        const int64_t saved = position;
        position = offset;
        const bool ok = mmioWrite(this, static_cast<const char*>(data), count) == count;
        position = saved;
        return ok;
    }
};

HMMIO mmioOpenW(const wchar_t* path, void*, DWORD flags) {
    if (!path) return nullptr;
    int mode = O_RDONLY;
    // Read-write wins over write-only; MMIO_CREATE also truncates an existing file.
    if (flags & MMIO_READWRITE)
        mode = O_RDWR;
    else if (flags & MMIO_WRITE)
        mode = O_WRONLY;
    if (flags & MMIO_CREATE) mode |= O_CREAT | O_TRUNC;
    std::string name;
    if (!WideToUtf8(path, name)) return nullptr;
    const int fd = OpenRegularFile(name.c_str(), mode, 0644);
    if (fd < 0) return nullptr;
    auto* h = new MmioFile;
    h->fd = fd;
    h->writable = (flags & (MMIO_READWRITE | MMIO_WRITE)) != 0;
    // Lets the buffer fill to kBufferBytes without reallocating.
    if (h->writable) h->pending.reserve(kBufferBytes);
    return h;
}

MMIORESULT mmioClose(HMMIO h, UINT) {
    if (!h) return MMIOERR_INVALIDFILE;
    const bool flushed = h->FlushPending();
    const bool closed = close(h->fd) == 0;
    delete h;
    // The handle is freed even when the flush or close fails, so it must not be used again.
    return flushed && closed ? MMIOERR_NOERROR : MMIOERR_CANNOTWRITE;
}

int64_t mmioRead(HMMIO h, char* data, int64_t count) {
    if (!h || count < 0 || (!data && count > 0)) return -1;
    if (!h->FlushPending()) return -1;
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = pread(h->fd, data + done, static_cast<size_t>(count - done),
                                static_cast<off_t>(h->position + done));
        if (n < 0) return -1;
        // End of file: a short count is returned and the position advances by it.
        if (n == 0) break;
        done += n;
    }
    h->position += done;
    return done;
}

int64_t mmioWrite(HMMIO h, const char* data, int64_t count) {
    if (!h || !h->writable || count < 0 || (!data && count > 0)) return -1;
    // Contiguous means the new bytes continue exactly where the pending run ends; otherwise the
    // run is written out and a new one starts at the position.
    const bool contiguous =
        !h->pending.empty() &&
        h->pendingStart + static_cast<int64_t>(h->pending.size()) == h->position;
    if (!contiguous && !h->FlushPending()) return -1;
    if (h->pending.empty()) h->pendingStart = h->position;
    // With 60 KiB pending and an 8 KiB write, 68 KiB exceeds the limit, so both go out in one
    // pwritev and the data is never copied.
    if (h->pending.size() + static_cast<size_t>(count) > kBufferBytes) {
        if (!h->WriteThrough(data, static_cast<size_t>(count))) return -1;
    } else {
        h->pending.insert(h->pending.end(), data, data + count);
    }
    h->position += count;
    return count;
}

// Seeking only moves the position; pending bytes stay buffered.
int64_t mmioSeek(HMMIO h, int64_t offset, int origin) {
    if (!h) return -1;
    int64_t base = 0;
    if (origin == MMIO_SEEK_CUR)
        base = h->position;
    else if (origin == MMIO_SEEK_END)
        base = h->Size();
    else if (origin != MMIO_SEEK_SET)
        return -1;
    // A failed Size (-1) or a negative target is refused.
    if (base < 0 || base + offset < 0) return -1;
    h->position = base + offset;
    return h->position;
}

MMIORESULT mmioFlush(HMMIO h, UINT) {
    if (!h) return MMIOERR_INVALIDFILE;
    return h->FlushPending() ? MMIOERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMIORESULT mmioCreateChunk(HMMIO h, MMCKINFO* ck, UINT flags) {
    if (!h || !ck) return MMIOERR_INVALIDFILE;
    if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
    // If both flags are given, LIST wins.
    if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
    const bool form = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    unsigned char header[12];
    PutLe32(header, ck->ckid);
    PutLe32(header + 4, ck->cksize);
    PutLe32(header + 8, ck->fccType);
    // A RIFF or LIST header is 12 bytes with fccType; a plain header is 8, and fccType is not
    // written.
    const int64_t n = form ? 12 : 8;
    const int64_t start = h->position;
    if (mmioWrite(h, reinterpret_cast<const char*>(header), n) != n) return MMIOERR_CANNOTWRITE;
    // Points just past the size field, so a form's measured size includes its 4-byte type.
    ck->dwDataOffset = start + 8;
    ck->dwFlags = MMIO_DIRTY;
    return MMIOERR_NOERROR;
}

MMIORESULT mmioAscend(HMMIO h, MMCKINFO* ck, UINT) {
    if (!h || !ck) return MMIOERR_INVALIDFILE;
    if (ck->dwFlags & MMIO_DIRTY) {
        // A chunk being written ends where the file position is.
        const int64_t size = h->position - ck->dwDataOffset;
        if (size < 0 || size > kMaxChunkSize) return MMIOERR_CANNOTWRITE;
        if (size & 1) {
            const char pad = 0;
            if (mmioWrite(h, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
        }
        if (static_cast<DWORD>(size) != ck->cksize) {
            unsigned char b[4];
            PutLe32(b, static_cast<DWORD>(size));
            // The size field is the 4 bytes just before the data.
            if (!h->WriteAt(ck->dwDataOffset - 4, b, 4)) return MMIOERR_CANNOTWRITE;
            ck->cksize = static_cast<DWORD>(size);
        }
        ck->dwFlags &= ~MMIO_DIRTY;
        return MMIOERR_NOERROR;
    }
    // For a chunk being read, skip the data and its pad byte: a 5-byte chunk with data at 100 ends
    // at 106.
    const int64_t end = ck->dwDataOffset + ck->cksize + (ck->cksize & 1);
    return mmioSeek(h, end, MMIO_SEEK_SET) == end ? MMIOERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMIORESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
    if (!h || !ck) return MMIOERR_INVALIDFILE;
    const int64_t fileSize = h->Size();
    if (fileSize < 0) return MMIOERR_CANNOTREAD;
    int64_t limit = fileSize;
    if (parent)
        limit = std::min(limit, parent->dwDataOffset + static_cast<int64_t>(parent->cksize));
    FOURCC wantId = ck->ckid;
    if (flags & MMIO_FINDRIFF) wantId = FOURCC_RIFF;
    if (flags & MMIO_FINDLIST) wantId = FOURCC_LIST;
    const bool wantForm = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    // The search starts at the current position, which must be at a chunk header; after descending
    // into a form it sits just past the fccType.
    for (;;) {
        const int64_t start = h->position;
        if (start + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
        unsigned char header[12];
        if (!h->ReadExact(header, 8)) return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{};
        found.ckid = ReadLe32(header);
        found.cksize = ReadLe32(header + 4);
        found.dwDataOffset = start + 8;
        const bool form = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (form) {
            if (found.dwDataOffset + 4 > limit || !h->ReadExact(header + 8, 4))
                return MMIOERR_CHUNKNOTFOUND;
            found.fccType = ReadLe32(header + 8);
        }
        const bool match =
            flags == 0 || (found.ckid == wantId && (!wantForm || found.fccType == ck->fccType));
        if (match) {
            *ck = found;
            return MMIOERR_NOERROR;
        }
        // The next header follows the data and its pad byte.
        const int64_t next = found.dwDataOffset + found.cksize + (found.cksize & 1);
        if (next > limit) return MMIOERR_CHUNKNOTFOUND;
        h->position = next;
    }
}
