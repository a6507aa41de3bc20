/*
 * Writes an AVI file front to back through one descriptor. A header area of fixed size is reserved
 * and zero-filled when the first chunk arrives, chunks are appended into LIST movi, and the header
 * list is written over that area at each checkpoint and at the finish. Small writes gather in a 64
 * KiB buffer while m_pos counts the logical file position, buffered bytes included, so every flush
 * or direct write lands at m_pos minus the buffered count, and Seek flushes before it moves. Each
 * chunk leaves an Entry in m_entries, from which EndSegment writes the first RIFF's idx1 and, once
 * a RIFF would pass 1 GiB, per-stream ix## indexes named by each strl's super index. A failed
 * write sets m_failed; from then on Put, Flush and WriteChunk refuse, and Finish reports
 * AVIERR_FILEWRITE.
 */
#include "platform/avifile/AviWriteFile.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/win32/WideChar.h"

namespace talvern::avifile {
namespace {

// Each RIFF of the file stays below this size, indexes included.
constexpr uint64_t kRiffLimit = uint64_t{1} << 30;
// Entries reserved in each stream's super index: 256 parts of 1 GiB.
constexpr uint32_t kSuperEntries = 256;
// Room kept in the header for streams added after the first chunk (a copied
// audio stream comes after the frames).
constexpr uint64_t kHeaderSlack = 16384;
constexpr LONG kMaxFormatBytes = 1 << 20;
constexpr size_t kMaxStreams = 100;  // chunk ids carry two digits

// Main header flags set in every avih written: the file has an idx1 and is marked interleaved.
constexpr DWORD AVIF_HASINDEX = 0x00000010;
constexpr DWORD AVIF_ISINTERLEAVED = 0x00000100;

// The gathering buffer, and the size from which a piece is written without passing
// through it.
constexpr size_t kBufferBytes = 64 * 1024;
constexpr size_t kDirectBytes = 16 * 1024;

// All bytes of the count parts at offset; false when any could not be written.
bool WriteAllAt(int fd, iovec* parts, int count, uint64_t offset) {
    // Empty parts are stepped over first, so parts that are all empty return true without touching
    // the file; a zero return from pwritev on a nonempty part counts as failure instead of looping
    // forever.
    while (count > 0) {
        if (parts->iov_len == 0) {
            ++parts;
            --count;
            continue;
        }
        const ssize_t n = ::pwritev(fd, parts, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        offset += static_cast<uint64_t>(n);
        size_t done = static_cast<size_t>(n);
        // A partial write may end inside a part: whole parts written are dropped and the one cut
        // short is advanced. Example: parts of 100 and 50 bytes with n = 120 leave the second part
        // with 30 bytes, starting 20 bytes in.
        for (; count > 0 && done >= parts->iov_len; ++parts, --count) done -= parts->iov_len;
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    return true;
}

// Rounds up to an even count, as RIFF chunks are padded to even sizes: Even(7) is 8, Even(8) stays
// 8.
constexpr uint64_t Even(uint64_t n) {
    return n + (n & 1);
}

void Append(std::vector<uint8_t>& out, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    Append(out, &v, 4);
}
void Append16(std::vector<uint8_t>& out, uint16_t v) {
    Append(out, &v, 2);
}
void Append64(std::vector<uint8_t>& out, uint64_t v) {
    Append(out, &v, 8);
}
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    std::memcpy(&out[at], &v, 4);
}

// Opens a LIST or chunk in `out`; CloseChunk fills in its size.
size_t OpenChunk(std::vector<uint8_t>& out, FOURCC id, FOURCC listType = 0) {
    const size_t at = out.size();
    Append32(out, id);
    Append32(out, 0);
    if (listType) Append32(out, listType);
    return at;
}
// The size counts the body only, not the 8-byte id and size nor the pad byte after an odd body.
// Example: a chunk opened at 0 with 5 body bytes gets size 5, and the vector grows to 14.
void CloseChunk(std::vector<uint8_t>& out, size_t at) {
    Patch32(out, at + 4, static_cast<uint32_t>(out.size() - at - 8));
    if (out.size() & 1) out.push_back(0);
}

// Stream 7 with 'w', 'b' gives '07wb'; kMaxStreams keeps the number to two digits.
FOURCC TwoDigitId(size_t stream, char a, char b) {
    return MAKEFOURCC(static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10), a,
                      b);
}

// The name ends at its first zero, or after 64 UTF-16 units when no zero comes.
std::string NameUtf8(const AVISTREAMINFOW& info) {
    size_t n = 0;
    while (n < 64 && info.szName[n]) ++n;
    return WideToUtf8(Utf16ToWide(std::u16string_view(info.szName, n)));
}

uint32_t Clamp32(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX));
}
// Rectangle values outside the 16-bit range are clamped to its limits before being kept as the
// 16-bit pattern strh stores.
uint16_t Short16(LONG v) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<LONG>(v, -32768, 32767)));
}

}  // namespace

// Any existing file is truncated. Header space is not reserved here but with the first chunk or at
// the finish, so streams created before then are counted in the reservation.
HRESULT AviWriteFile::Create(const std::string& path, AviWriteFile** file) {
    *file = nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return AVIERR_FILEOPEN;
    auto* f = new AviWriteFile;
    f->m_fd = fd;
    f->m_buffer.resize(kBufferBytes);
    *file = f;
    return AVIERR_OK;
}

AviWriteFile::~AviWriteFile() {
    Finish();
}

// Small pieces (chunk headers, indexes, small chunks) gather in the buffer; a large
// piece goes to the file with them in one call, straight from the caller's memory:
// a frame copied into a buffer of its own first costs as much again as writing it.
bool AviWriteFile::Put(const void* data, size_t bytes) {
    // m_pos counts every byte passed to Put; bytes still buffered start at m_pos - m_buffered in
    // the file.
    if (m_failed) return false;
    if (m_buffered + bytes <= m_buffer.size()) {
        if (bytes) std::memcpy(m_buffer.data() + m_buffered, data, bytes);
        m_buffered += bytes;
        m_pos += bytes;
        return true;
    }
    // A small piece that overflows the buffer flushes it and recurses once: after Flush the buffer
    // is empty, and a piece under 16 KiB fits in 64 KiB.
    if (bytes < kDirectBytes) {
        if (!Flush()) return false;
        return Put(data, bytes);
    }
    // A large piece goes out with what is buffered in one pwritev at the offset where the buffer
    // starts. On failure the buffer is still dropped and m_pos still advanced, so the position
    // stays consistent while m_failed stops further writes.
    iovec parts[2] = {{m_buffer.data(), m_buffered}, {const_cast<void*>(data), bytes}};
    if (!WriteAllAt(m_fd, parts, 2, m_pos - m_buffered)) m_failed = true;
    m_buffered = 0;
    m_pos += bytes;
    return !m_failed;
}

bool AviWriteFile::Flush() {
    if (m_failed) return false;
    iovec part = {m_buffer.data(), m_buffered};
    if (m_buffered && !WriteAllAt(m_fd, &part, 1, m_pos - m_buffered)) m_failed = true;
    m_buffered = 0;
    return !m_failed;
}

bool AviWriteFile::PutChunkHeader(FOURCC id, uint32_t size) {
    return PutU32(id) && PutU32(size);
}

// A stream copy's samples go from file to file inside the kernel, page cache to page
// cache, without passing through this process: the copy reads and writes each byte once
// instead of twice. Between two file systems the kernel refuses; the bytes then pass
// through the gathering buffer.
bool AviWriteFile::CopyFrom(int fd, uint64_t offset, size_t bytes) {
    // Both paths below write at m_pos directly, so everything put before must reach the file
    // first.
    if (!Flush()) return false;
    auto in = static_cast<loff_t>(offset);
    // copy_file_range advances `in` itself, while the output offset is taken from m_pos each
    // round. A refusal for one of the reasons below turns off in-kernel copying for every later
    // copy into this file, and the loop after it goes on from where `in` stopped.
    while (bytes > 0 && m_copyInKernel) {
        auto out = static_cast<loff_t>(m_pos);
        const ssize_t n = ::copy_file_range(fd, &in, m_fd, &out, bytes, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            m_copyInKernel = false;
            break;
        }
        // A source that ends early was cut short since it was opened.
        if (n <= 0) return m_failed = true, false;
        m_pos += static_cast<uint64_t>(n);
        bytes -= static_cast<size_t>(n);
    }
    while (bytes > 0) {
        // The gathering buffer serves as scratch here: it was flushed above and nothing is put
        // into it while this runs.
        const size_t piece = std::min(bytes, m_buffer.size());
        ssize_t n = 0;
        // A pread that returns 0 has met the end of the source before `bytes` were copied, which
        // fails the file.
        do n = ::pread(fd, m_buffer.data(), piece, static_cast<off_t>(in));
        while (n < 0 && errno == EINTR);
        if (n <= 0) return m_failed = true, false;
        iovec part = {m_buffer.data(), static_cast<size_t>(n)};
        if (!WriteAllAt(m_fd, &part, 1, m_pos)) return m_failed = true, false;
        in += n;
        m_pos += static_cast<uint64_t>(n);
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// Later Puts write at the new offset, so a caller that patches earlier bytes must seek back to the
// end before writing more, as EndSegment and Checkpoint do.
bool AviWriteFile::Seek(uint64_t offset) {
    if (!Flush()) return false;
    m_pos = offset;
    return true;
}

// Upper bound of one strl list: LIST header 12, strh 8 + 56, strf 8 plus the padded format, indx 8
// + 24 plus all 256 super entries of 16 bytes, and strn with its terminating zero when there is a
// name. The indx room is counted even before OpenDML is on, since it can be turned on after the
// header is reserved.
uint64_t AviWriteFile::StreamListBytes(const Stream& s) const {
    uint64_t n = 12 + 8 + 56 + 8 + Even(s.format.size()) + 8 + 24 + 16 * kSuperEntries;
    if (!s.nameUtf8.empty()) n += 8 + Even(s.nameUtf8.size() + 1);
    return n;
}

// Everything between the RIFF header and LIST movi, as large as it can become.
uint64_t AviWriteFile::HeaderBytes() const {
    // hdrl LIST header 12, avih 8 + 56, odml LIST 12 and dmlh 8 + 248, counted whether or not the
    // file becomes OpenDML.
    uint64_t n = 12 + 8 + 56 + 12 + 8 + 248;
    for (const Stream& s : m_streams) n += StreamListBytes(s);
    return n;
}

bool AviWriteFile::ReserveHeader() {
    // The header area ends at m_headerEnd: the RIFF header's 12 bytes, the largest list the
    // streams known now can need, and kHeaderSlack for streams created later. Zeros fill it until
    // WriteHeader writes over it.
    m_headerEnd = 12 + HeaderBytes() + kHeaderSlack;
    PutChunkHeader(MAKEFOURCC('R', 'I', 'F', 'F'), 0);
    PutU32(MAKEFOURCC('A', 'V', 'I', ' '));
    const std::vector<uint8_t> zeros(m_headerEnd - 12, 0);
    return Put(zeros.data(), zeros.size());
}

bool AviWriteFile::StartSegment() {
    // The first RIFF was opened by ReserveHeader; each later segment opens an 'AVIX' RIFF with
    // size zero, patched in EndSegment.
    if (m_segments > 0) {
        m_riffStart = m_pos;
        PutChunkHeader(MAKEFOURCC('R', 'I', 'F', 'F'), 0);
        PutU32(MAKEFOURCC('A', 'V', 'I', 'X'));
    }
    // m_moviStart is the offset of the LIST header; m_segmentFirst is the first entry of this
    // segment, where both index writers begin.
    m_moviStart = m_pos;
    m_segmentFirst = m_entries.size();
    ++m_segments;
    PutChunkHeader(MAKEFOURCC('L', 'I', 'S', 'T'), 0);
    return PutU32(MAKEFOURCC('m', 'o', 'v', 'i'));
}

bool AviWriteFile::WriteStandardIndexes() {
    std::vector<uint8_t> ix;
    for (size_t s = 0; s < m_streams.size(); ++s) {
        ix.clear();
        uint32_t count = 0;
        uint64_t duration = 0;
        const size_t at = OpenChunk(ix, MAKEFOURCC('i', 'x', static_cast<char>('0' + s / 10),
                                                   static_cast<char>('0' + s % 10)));
        // Header of a standard index: 2 longs per entry, sub type 0, index type 1, then the entry
        // count patched below, the chunk id, the base offset and a reserved word.
        Append16(ix, 2);  // longs per entry
        ix.push_back(0);  // sub type
        ix.push_back(1);  // index of chunks
        const size_t countAt = ix.size();
        Append32(ix, 0);
        Append32(ix, m_streams[s].chunkId);
        Append64(ix, m_moviStart);
        Append32(ix, 0);
        for (size_t i = m_segmentFirst; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.stream != s || (e.flags & AVIIF_NOTIME))
                continue;  // a palette change is no sample
            // Offsets count from the movi LIST header and point at the data past each chunk's
            // 8-byte header: a chunk header 12 bytes into the list is stored as 20. Bit 31 of the
            // size marks a chunk that is not a key frame.
            Append32(ix, static_cast<uint32_t>(e.offset + 8 - m_moviStart));
            Append32(ix, e.size | ((e.flags & AVIIF_KEYFRAME) ? 0u : 0x80000000u));
            duration += e.samples;
            ++count;
        }
        // A stream without chunks in this segment gets neither an ix chunk nor a super entry.
        if (count == 0) continue;
        Patch32(ix, countAt, count);
        CloseChunk(ix, at);
        // The reservation holds 256 super entries per stream; a 257th segment with chunks of this
        // stream fails the file.
        if (m_streams[s].superIndex.size() >= kSuperEntries) return m_failed = true, false;
        // m_pos is taken before the Put below, so the super entry holds the offset where the ix
        // chunk header lands.
        m_streams[s].superIndex.push_back(
            {m_pos, static_cast<uint32_t>(ix.size()), Clamp32(duration)});
        if (!Put(ix.data(), ix.size())) return false;
    }
    return true;
}

bool AviWriteFile::WriteIdx1() {
    std::vector<uint8_t> idx;
    idx.reserve(16 * (m_entries.size() - m_segmentFirst) + 8);
    Append32(idx, MAKEFOURCC('i', 'd', 'x', '1'));
    Append32(idx, static_cast<uint32_t>(16 * (m_entries.size() - m_segmentFirst)));
    // Example: the first chunk, its header right after 'movi' at m_moviStart + 12, gets offset 4.
    for (size_t i = m_segmentFirst; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const bool palette = (e.flags & AVIIF_NOTIME) != 0;
        // Palette changes are listed under their own '##pc' id; of the flags only the key frame
        // and AVIIF_NOTIME bits are kept.
        Append32(idx, palette ? TwoDigitId(e.stream, 'p', 'c') : m_streams[e.stream].chunkId);
        Append32(idx, e.flags & (AVIIF_KEYFRAME | AVIIF_NOTIME));
        // Offsets count from the 'movi' type code, as readers expect.
        Append32(idx, static_cast<uint32_t>(e.offset - (m_moviStart + 8)));
        Append32(idx, e.size);
    }
    return Put(idx.data(), idx.size());
}

bool AviWriteFile::EndSegment() {
    // In an OpenDML file the ix chunks go inside the movi list, before moviEnd is taken, so the
    // list size covers them.
    if (m_openDml && !WriteStandardIndexes()) return false;
    const uint64_t moviEnd = m_pos;
    // Only the first RIFF gets an idx1, after its movi list; the first video stream's frame count
    // taken here is what avih reports once the file is OpenDML.
    if (m_segments == 1) {
        m_firstSegmentEntries = m_entries.size();
        m_firstSegmentFrames = 0;
        for (const Stream& s : m_streams) {
            if (s.info.fccType == streamtypeVIDEO) {
                m_firstSegmentFrames = s.samples;
                break;
            }
        }
        if (!WriteIdx1()) return false;
    }
    const uint64_t riffEnd = m_pos;
    // Both sizes are patched in place, then the position returns to riffEnd for the next segment
    // or the header.
    if (!Seek(m_moviStart + 4) || !PutU32(static_cast<uint32_t>(moviEnd - m_moviStart - 8)))
        return false;
    if (!Seek(m_riffStart + 4) || !PutU32(static_cast<uint32_t>(riffEnd - m_riffStart - 8)))
        return false;
    return Seek(riffEnd);
}

void AviWriteFile::WriteMainHeader(std::vector<uint8_t>& out) const {
    const Stream* video = nullptr;
    for (const Stream& s : m_streams) {
        if (s.info.fccType == streamtypeVIDEO) {
            video = &s;
            break;
        }
    }
    uint32_t usPerFrame = 0, width = 0, height = 0, frames = 0, largest = 0, bytesPerSec = 0;
    for (const Stream& s : m_streams) largest = std::max(largest, s.largest);
    if (video) {
        if (video->info.dwRate > 0) {
            const double seconds = static_cast<double>(video->info.dwScale) / video->info.dwRate;
            // Example: dwScale 1001 over dwRate 30000 is 33366.7 µs per frame, rounded to 33367.
            usPerFrame = static_cast<uint32_t>(std::llround(seconds * 1e6));
            if (video->samples > 0)
                bytesPerSec =
                    Clamp32(static_cast<int64_t>(m_chunkBytes / (seconds * video->samples)));
        }
        // An OpenDML avih counts only the frames of the first RIFF; dmlh carries the total.
        frames = Clamp32(m_openDml ? m_firstSegmentFrames : video->samples);
        if (video->format.size() >= sizeof(BITMAPINFOHEADER)) {
            BITMAPINFOHEADER bi;
            std::memcpy(&bi, video->format.data(), sizeof bi);
            // A negative biHeight (a top-down bitmap) still gives a positive height.
            width = static_cast<uint32_t>(std::abs(bi.biWidth));
            height = static_cast<uint32_t>(std::abs(bi.biHeight));
        } else {
            // Without a bitmap header the size comes from the frame rectangle, a negative span
            // clamped to zero.
            width = Clamp32(video->info.rcFrame.right - video->info.rcFrame.left);
            height = Clamp32(video->info.rcFrame.bottom - video->info.rcFrame.top);
        }
    }
    const size_t at = OpenChunk(out, MAKEFOURCC('a', 'v', 'i', 'h'));
    // avih in order: microseconds per frame, bytes per second, padding granularity, flags, frame
    // count, initial frames, stream count, suggested buffer size, width, height, four reserved
    // words.
    for (uint32_t v :
         {usPerFrame, bytesPerSec, 0u, AVIF_HASINDEX | AVIF_ISINTERLEAVED, frames, 0u,
          static_cast<uint32_t>(m_streams.size()), largest, width, height, 0u, 0u, 0u, 0u}) {
        Append32(out, v);
    }
    CloseChunk(out, at);
}

void AviWriteFile::WriteStreamList(std::vector<uint8_t>& out, const Stream& s) const {
    const size_t list =
        OpenChunk(out, MAKEFOURCC('L', 'I', 'S', 'T'), MAKEFOURCC('s', 't', 'r', 'l'));
    const AVISTREAMINFOW& i = s.info;
    const size_t strh = OpenChunk(out, MAKEFOURCC('s', 't', 'r', 'h'));
    for (uint32_t v : {i.fccType, i.fccHandler, i.dwFlags}) Append32(out, v);
    Append16(out, i.wPriority);
    Append16(out, i.wLanguage);
    for (uint32_t v : {i.dwInitialFrames, i.dwScale, i.dwRate, i.dwStart, Clamp32(s.samples),
                       s.largest, i.dwQuality, i.dwSampleSize}) {
        Append32(out, v);
    }
    for (LONG v : {i.rcFrame.left, i.rcFrame.top, i.rcFrame.right, i.rcFrame.bottom})
        Append16(out, Short16(v));
    CloseChunk(out, strh);

    const size_t strf = OpenChunk(out, MAKEFOURCC('s', 't', 'r', 'f'));
    Append(out, s.format.data(), s.format.size());
    CloseChunk(out, strf);

    if (m_openDml) {
        // The super index always holds all 256 entries, unused ones zero, so the strl keeps the
        // size StreamListBytes reserved however many segments follow. Its header: 4 longs per
        // entry, sub type 0, index type 0 (an index of indexes).
        const size_t indx = OpenChunk(out, MAKEFOURCC('i', 'n', 'd', 'x'));
        Append16(out, 4);
        out.push_back(0);
        out.push_back(0);  // index of indexes
        Append32(out, static_cast<uint32_t>(s.superIndex.size()));
        Append32(out, s.chunkId);
        for (int k = 0; k < 3; ++k) Append32(out, 0);
        for (uint32_t k = 0; k < kSuperEntries; ++k) {
            const SuperEntry e = k < s.superIndex.size() ? s.superIndex[k] : SuperEntry{0, 0, 0};
            Append64(out, e.offset);
            Append32(out, e.size);
            Append32(out, e.duration);
        }
        CloseChunk(out, indx);
    }
    if (!s.nameUtf8.empty()) {
        const size_t strn = OpenChunk(out, MAKEFOURCC('s', 't', 'r', 'n'));
        // The name is stored with its terminating zero.
        Append(out, s.nameUtf8.c_str(), s.nameUtf8.size() + 1);
        CloseChunk(out, strn);
    }
    CloseChunk(out, list);
}

bool AviWriteFile::WriteHeader() {
    // The list is built in m_header and written over the reservation at offset 12, after the RIFF
    // header and its 'AVI ' type.
    std::vector<uint8_t>& out = m_header;
    out.clear();
    const size_t hdrl =
        OpenChunk(out, MAKEFOURCC('L', 'I', 'S', 'T'), MAKEFOURCC('h', 'd', 'r', 'l'));
    WriteMainHeader(out);
    for (const Stream& s : m_streams) WriteStreamList(out, s);
    if (m_openDml) {
        const size_t odml =
            OpenChunk(out, MAKEFOURCC('L', 'I', 'S', 'T'), MAKEFOURCC('o', 'd', 'm', 'l'));
        const size_t dmlh = OpenChunk(out, MAKEFOURCC('d', 'm', 'l', 'h'));
        uint32_t frames = 0;
        for (const Stream& s : m_streams) {
            if (s.info.fccType == streamtypeVIDEO) {
                frames = Clamp32(s.samples);
                break;
            }
        }
        Append32(out, frames);
        out.resize(out.size() + 244, 0);
        CloseChunk(out, dmlh);
        CloseChunk(out, odml);
    }
    CloseChunk(out, hdrl);
    const uint64_t room = m_headerEnd - 12;
    // Spare room is filled by a JUNK chunk whose 8-byte header needs at least 8 bytes, so a gap of
    // 1 to 7 bytes cannot be filled; a list larger than the room would run into the movi data.
    if (out.size() > room || (room - out.size() > 0 && room - out.size() < 8)) {
        m_failed = true;  // streams added late did not fit into the reserved header
        return false;
    }
    if (room > out.size()) {
        const size_t junk = OpenChunk(out, MAKEFOURCC('J', 'U', 'N', 'K'));
        // The JUNK chunk reaches the exact end of the room: with 100 bytes spare, its size field
        // reads 92.
        out.resize(junk + static_cast<size_t>(room - junk), 0);
        Patch32(out, junk + 4, static_cast<uint32_t>(room - junk - 8));
    }
    // This leaves m_pos at m_headerEnd; a caller that writes chunks afterwards must seek back to
    // the end first.
    return Seek(12) && Put(out.data(), out.size());
}

// Data first, then the header with the counts of that moment. The sizes of RIFF and
// movi stay zero ("to the end of the file") until the finish: data past the checkpoint
// may reach the disk whenever the buffer fills, and readers without an index scan to
// the last whole chunk there is, ffmpeg and ours alike.
bool AviWriteFile::Checkpoint() {
    // The end of the data is taken before WriteHeader moves the position, so writing goes on from
    // there.
    const uint64_t end = m_pos;
    if (!Flush()) return false;
    // A failure here also fails the file, so later chunks are refused.
    if (!WriteHeader() || !Seek(end) || !Flush()) m_failed = true;
    return !m_failed;
}

// Once a second of the video (or of the first stream written, in a file without video),
// counted from its first chunk.
void AviWriteFile::CheckpointWhenDue(int stream) {
    // The clock stream is chosen on the first call: the first video stream if any, else the stream
    // of that first chunk.
    if (m_clock < 0) {
        m_clock = stream;
        for (size_t i = 0; i < m_streams.size(); ++i) {
            if (m_streams[i].info.fccType == streamtypeVIDEO) {
                m_clock = static_cast<int>(i);
                break;
            }
        }
    }
    if (stream != m_clock) return;
    const AVISTREAMINFOW& info = m_streams[stream].info;
    // A stream without a rate is taken as 25 per second.
    const double perSecond =
        info.dwRate && info.dwScale ? static_cast<double>(info.dwRate) / info.dwScale : 25.0;
    const double seconds = static_cast<double>(m_streams[stream].samples) / perSecond;
    // Example at 25 frames per second: frame 25 gives 1.0 seconds, a checkpoint, and the next is
    // due at 2; a stream jumping to 3.4 seconds sets the next at 4, so missed seconds are not
    // caught up one by one.
    if (seconds < m_nextCheckpoint) return;
    Checkpoint();
    m_nextCheckpoint = std::floor(seconds) + 1;
}

HRESULT AviWriteFile::Finish() {
    // Only the first call does the work; later calls, the destructor's included, return the status
    // it left.
    if (!m_finished) {
        m_finished = true;
        // A file finished without chunks still gets its header area and an empty movi list, so
        // EndSegment has a segment to close.
        if (m_headerEnd == 0 && ReserveHeader()) StartSegment();
        // Writes the last indexes and the final RIFF and movi sizes, then the header with final
        // counts; once m_failed is set none of them writes.
        EndSegment();
        WriteHeader();
        if (!Flush()) m_failed = true;
        if (::close(m_fd) != 0) m_failed = true;
        m_fd = -1;
        // The entries are freed, while the file object may live on as long as streams hold
        // references to it.
        m_entries.clear();
        m_entries.shrink_to_fit();
    }
    return m_failed ? AVIERR_FILEWRITE : AVIERR_OK;
}

HRESULT AviWriteFile::Info(AVIFILEINFOW* info, LONG size) {
    AVIFILEINFOW fi{};
    fi.dwStreams = static_cast<DWORD>(m_streams.size());
    fi.dwCaps = AVIFILECAPS_CANWRITE;
    for (const Stream& s : m_streams) {
        fi.dwSuggestedBufferSize = std::max(fi.dwSuggestedBufferSize, s.largest);
        // Rate, length and frame size come from a video stream, kept once one with a nonzero rate
        // is seen; without video they stay zero.
        if (s.info.fccType == streamtypeVIDEO && fi.dwRate == 0) {
            fi.dwScale = s.info.dwScale;
            fi.dwRate = s.info.dwRate;
            fi.dwLength = Clamp32(s.samples);
            fi.dwWidth = Clamp32(s.info.rcFrame.right - s.info.rcFrame.left);
            fi.dwHeight = Clamp32(s.info.rcFrame.bottom - s.info.rcFrame.top);
        }
    }
    // At most size bytes are copied, so a caller with a smaller struct gets its leading part.
    std::memcpy(info, &fi, std::min<size_t>(sizeof fi, static_cast<size_t>(size)));
    return AVIERR_OK;
}

HRESULT AviWriteFile::GetStream(AviStream** stream, DWORD fccType, LONG param) {
    LONG seen = 0;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        // param counts only streams of the type asked, or all when fccType is 0: with video,
        // audio, audio, fccType audio and param 1 give stream 2.
        if (fccType != 0 && m_streams[i].info.fccType != fccType) continue;
        if (seen++ == param) {
            *stream = new AviWriteStream(this, static_cast<int>(i));
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

HRESULT AviWriteFile::CreateStream(AviStream** stream, const AVISTREAMINFOW* info) {
    if (m_finished) return AVIERR_READONLY;
    if (m_streams.size() >= kMaxStreams) return AVIERR_UNSUPPORTED;
    Stream s;
    s.info = *info;
    // The length given is dropped; lengths come from the samples written.
    s.info.dwLength = 0;
    s.nameUtf8 = NameUtf8(s.info);
    const size_t n = m_streams.size();
    // Video and other streams start as 'dc'; StreamSetFormat turns an uncompressed video stream
    // into 'db' if its format comes before any samples.
    s.chunkId = info->fccType == streamtypeAUDIO  ? TwoDigitId(n, 'w', 'b')
                : info->fccType == streamtypeTEXT ? TwoDigitId(n, 't', 'x')
                                                  : TwoDigitId(n, 'd', 'c');
    m_streams.push_back(std::move(s));
    *stream = new AviWriteStream(this, static_cast<int>(n));
    return AVIERR_OK;
}

HRESULT AviWriteFile::StreamInfo(int stream, AVISTREAMINFOW* info, LONG size) const {
    AVISTREAMINFOW i = m_streams[stream].info;
    i.dwLength = Clamp32(m_streams[stream].samples);
    i.dwSuggestedBufferSize = std::max(i.dwSuggestedBufferSize, m_streams[stream].largest);
    std::memcpy(info, &i, std::min<size_t>(sizeof i, static_cast<size_t>(size)));
    return AVIERR_OK;
}

HRESULT AviWriteFile::StreamSetFormat(int stream, const void* format, LONG size) {
    Stream& s = m_streams[stream];
    if (m_finished) return AVIERR_UNSUPPORTED;
    if (size <= 0 || size > kMaxFormatBytes) return AVIERR_BADSIZE;
    const auto* p = static_cast<const uint8_t*>(format);
    // Once samples are written, a new format is taken only as a palette change; strf keeps the
    // first format.
    if (s.samples > 0) return PutPaletteChange(stream, std::vector<uint8_t>(p, p + size));
    s.format.assign(p, p + size);
    // formatNow follows the palette through later changes, while format keeps what strf reports.
    s.formatNow = s.format;
    if (s.info.fccType == streamtypeVIDEO &&
        static_cast<size_t>(size) >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER bi;
        std::memcpy(&bi, format, sizeof bi);
        // Uncompressed frames are 'db' chunks, everything else 'dc'.
        s.chunkId = TwoDigitId(stream, 'd', bi.biCompression == BI_RGB ? 'b' : 'c');
    }
    return AVIERR_OK;
}

// A format given between frames can only change colours: the same header, a colour
// table of at most 256 entries. The entries that differ go into a '##pc' chunk, which
// the frames after it take.
HRESULT AviWriteFile::PutPaletteChange(int stream, const std::vector<uint8_t>& format) {
    Stream& s = m_streams[stream];
    std::vector<uint8_t>& now = s.formatNow;
    constexpr size_t kHeader = sizeof(BITMAPINFOHEADER);
    // Accepted: a video stream whose colour table does not shrink, holds at most 256 entries and
    // is made of whole RGBQUADs.
    if (s.info.fccType != streamtypeVIDEO || now.size() < kHeader || format.size() < now.size() ||
        format.size() > kHeader + 1024 || (format.size() - kHeader) % 4 != 0)
        return AVIERR_UNSUPPORTED;
    BITMAPINFOHEADER was, is;
    std::memcpy(&was, now.data(), kHeader);
    std::memcpy(&is, format.data(), kHeader);
    is.biClrUsed = was.biClrUsed;  // grows with a table that grows
    // Apart from biClrUsed the bitmap header must match byte for byte, and be a plain
    // BITMAPINFOHEADER of at most 8 bits per pixel.
    if (was.biSize != kHeader || was.biBitCount > 8 || std::memcmp(&was, &is, kHeader) != 0)
        return AVIERR_UNSUPPORTED;
    // Entries the old table lacked compare against zeros, so a grown table counts its new entries
    // as changed unless all four of their bytes are zero.
    now.resize(format.size(), 0);
    size_t first = kHeader, end = kHeader;
    // One range from the first to the last differing entry is sent, unchanged entries in between
    // included. Example: entries 3 and 7 differ, so entries 3 to 7, five in all, go into the
    // chunk.
    for (size_t at = kHeader; at < format.size(); at += 4)
        if (std::memcmp(&now[at], &format[at], 4) != 0) {
            if (first == end) first = at;
            end = at + 4;
        }
    now = format;
    if (first == end) return AVIERR_OK;  // the same colours
    const size_t entries = (end - first) / 4;
    // Header: first entry, count and a zero flags word; a count of 256 wraps to 0, which
    // AviReadStream reads back as 256.
    std::vector<uint8_t> change{static_cast<uint8_t>((first - kHeader) / 4),
                                static_cast<uint8_t>(entries & 0xFF), 0, 0};
    for (size_t at = first; at < end; at += 4)  // RGBQUAD to red, green, blue, flags
        change.insert(change.end(), {format[at + 2], format[at + 1], format[at], 0});
    // A palette change only comes after samples, so the movi list already exists. The entry has
    // AVIIF_NOTIME and no samples, so idx1 lists it under '##pc' and the ix indexes skip it.
    m_entries.push_back({m_pos, static_cast<uint32_t>(change.size()), AVIIF_NOTIME,
                         static_cast<uint32_t>(stream), 0});
    if (!PutChunkHeader(TwoDigitId(stream, 'p', 'c'), static_cast<uint32_t>(change.size())) ||
        !Put(change.data(), change.size()))
        return AVIERR_FILEWRITE;
    s.info.dwFlags |= AVISTREAMINFO_FORMATCHANGES;
    return AVIERR_OK;
}

HRESULT AviWriteFile::StreamReadFormat(int stream, void* format, LONG* size) const {
    // The first format set is returned, not the palette as changed since.
    const std::vector<uint8_t>& f = m_streams[stream].format;
    if (f.empty()) return AVIERR_NODATA;
    if (format) {
        if (*size < static_cast<LONG>(f.size())) return AVIERR_BUFFERTOOSMALL;
        std::memcpy(format, f.data(), f.size());
    }
    *size = static_cast<LONG>(f.size());
    return AVIERR_OK;
}

HRESULT AviWriteFile::StreamWrite(int stream, LONG samples, const void* data, LONG bytes,
                                  DWORD flags) {
    // Memory data carries fd -1; StreamWriteFrom passes no memory, so WriteChunk copies from its
    // descriptor.
    return WriteChunk(stream, samples, {data, -1, 0}, bytes, flags);
}

HRESULT AviWriteFile::StreamWriteFrom(int stream, LONG samples, int fd, uint64_t offset, LONG bytes,
                                      DWORD flags) {
    return WriteChunk(stream, samples, {nullptr, fd, offset}, bytes, flags);
}

HRESULT AviWriteFile::WriteChunk(int stream, LONG samples, const ChunkData& data, LONG bytes,
                                 DWORD flags) {
    if (m_finished || m_failed) return AVIERR_FILEWRITE;
    if (samples < 0 || bytes < 0) return AVIERR_BADPARAM;
    // The header list goes out with the first chunk, its counts still zero and the
    // sizes of RIFF and movi zero ("to the end of the file"); the close brings them up
    // to date. A run killed before the close so leaves a file that is read up to its
    // last complete chunk, not one with nothing but zeros before the frames.
    if (m_headerEnd == 0 && !(ReserveHeader() && WriteHeader() && StartSegment()))
        return AVIERR_FILEWRITE;
    // Room this chunk takes: 8 for its header plus data padded to even; 1001 bytes take 1010.
    const uint64_t chunk = 8 + Even(static_cast<uint64_t>(bytes));
    const uint64_t segmentEntries = m_entries.size() - m_segmentFirst + 1;
    // Estimate of the indexes still due in this RIFF with this chunk in it: 24 per entry (16 in
    // idx1, 8 in an ix chunk), 40 per stream and 8 for the idx1 header.
    const uint64_t indexes = segmentEntries * 24 + m_streams.size() * 40 + 8;
    // Passing 1 GiB makes the file OpenDML and starts an AVIX RIFF; a segment takes at least one
    // chunk, so a single chunk over the limit still goes in.
    if (segmentEntries > 1 && m_pos - m_riffStart + chunk + indexes > kRiffLimit) {
        m_openDml = true;
        if (!EndSegment() || !StartSegment()) return AVIERR_FILEWRITE;
    }
    Stream& s = m_streams[stream];
    // The entry records the chunk header's offset before it is written; the index writers add 8 to
    // reach the data.
    m_entries.push_back({m_pos, static_cast<uint32_t>(bytes), flags, static_cast<uint32_t>(stream),
                         static_cast<uint32_t>(samples)});
    const uint8_t pad = 0;
    if (!PutChunkHeader(s.chunkId, static_cast<uint32_t>(bytes))) return AVIERR_FILEWRITE;
    // A zero-byte chunk goes through Put even from a descriptor, as Put copies nothing for it.
    const bool put = data.memory || bytes == 0
                         ? Put(data.memory, static_cast<size_t>(bytes))
                         : CopyFrom(data.fd, data.offset, static_cast<size_t>(bytes));
    // An odd size gets the pad byte RIFF requires; the size in the chunk header stays odd.
    if (!put || ((bytes & 1) && !Put(&pad, 1))) return AVIERR_FILEWRITE;
    s.samples += samples;
    s.largest = std::max(s.largest, static_cast<uint32_t>(bytes));
    m_chunkBytes += static_cast<uint64_t>(bytes);
    CheckpointWhenDue(stream);
    return m_failed ? AVIERR_FILEWRITE : AVIERR_OK;
}

LONG AviWriteFile::StreamLength(int stream) const {
    return static_cast<LONG>(std::min<int64_t>(m_streams[stream].samples, INT32_MAX));
}

// Each stream keeps the file alive until its destructor releases it.
AviWriteStream::AviWriteStream(AviWriteFile* file, int index) : m_file(file), m_index(index) {
    m_file->AddRef();
}

AviWriteStream::~AviWriteStream() {
    m_file->Release();
}

HRESULT AviWriteStream::Info(AVISTREAMINFOW* info, LONG size) {
    return m_file->StreamInfo(m_index, info, size);
}

// Flags are ignored: any position below the length is returned as it is, any other gives -1.
LONG AviWriteStream::FindSample(LONG pos, LONG) {
    return pos >= 0 && pos < Length() ? pos : -1;
}

// The position is ignored; the format returned is the stream's first.
HRESULT AviWriteStream::ReadFormat(LONG, void* format, LONG* size) {
    return m_file->StreamReadFormat(m_index, format, size);
}

HRESULT AviWriteStream::Read(LONG, LONG, void*, LONG, LONG*, LONG*) {
    return AVIERR_UNSUPPORTED;
}

LONG AviWriteStream::Length() {
    return m_file->StreamLength(m_index);
}

HRESULT AviWriteStream::SetFormat(LONG, const void* format, LONG size) {
    return m_file->StreamSetFormat(m_index, format, size);
}

HRESULT AviWriteStream::WriteFrom(LONG samples, int fd, uint64_t offset, LONG bytes, DWORD flags) {
    return m_file->StreamWriteFrom(m_index, samples, fd, offset, bytes, flags);
}

// Samples are appended in order: the start position only documents the caller's intent.
HRESULT AviWriteStream::Write(LONG, LONG samples, const void* buffer, LONG bytes, DWORD flags,
                              LONG* samplesWritten, LONG* bytesWritten) {
    // The counts report the whole request on success and zero on failure.
    const HRESULT hr = m_file->StreamWrite(m_index, samples, buffer, bytes, flags);
    *samplesWritten = SUCCEEDED(hr) ? samples : 0;
    *bytesWritten = SUCCEEDED(hr) ? bytes : 0;
    return hr;
}

}  // namespace talvern::avifile

// The open mode is not used; *file is set even on failure, to null then.
HRESULT AviOpenFileForWriting(PAVIFILE* file, const wchar_t* path, UINT) {
    talvern::avifile::AviWriteFile* f = nullptr;
    const HRESULT hr = talvern::avifile::AviWriteFile::Create(WideToUtf8(path), &f);
    *file = f;
    return hr;
}

HRESULT AviFileFinishWriting(PAVIFILE file) {
    // Files not opened for writing here are left alone and report success. Finish may come before
    // the last Release, and the destructor's call then does nothing new.
    auto* writer = dynamic_cast<talvern::avifile::AviWriteFile*>(file);
    return writer ? writer->Finish() : AVIERR_OK;
}
