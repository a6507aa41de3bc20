#include "platform/avifile/AviReadStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kChangeHeader = 4;  // first entry, entry count, flags
constexpr size_t kMostEntries = 256;

HRESULT CopyFormat(const std::vector<uint8_t>& have, void* format, LONG* size) {
    const LONG bytes = LONG(have.size());
    if (format) {
        if (*size < 0) return AVIERR_BADPARAM;
        const LONG n = std::min(*size, bytes);
        if (n > 0) std::memcpy(format, have.data(), size_t(n));
    }
    *size = bytes;
    return AVIERR_OK;
}

}  // namespace

AviReadStream::AviReadStream(std::shared_ptr<AviFileSource> source, AviStreamHeader header)
    : m_source(std::move(source)), m_header(std::move(header)) {
    // Video is one chunk per frame even when a writer filled in a sample size.
    if (m_header.info.fccType != streamtypeVIDEO) m_sampleSize = m_header.info.dwSampleSize;
    int64_t length = 0;
    if (FixedSize()) {
        m_chunkStart.reserve(m_header.index.size());
        for (const AviIndexEntry& e : m_header.index) {
            m_chunkStart.push_back(length);
            length += e.size / m_sampleSize;
        }
    } else {
        for (size_t i = 0; i < m_header.index.size() && i < size_t(LONG_MAX); ++i)
            if (m_header.index[i].key) m_keys.push_back(LONG(i));
        length = int64_t(m_header.index.size());
    }
    // The index is what can be read; a header that undercounts (or a file cut
    // short) does not decide the length.
    m_length = LONG(std::min<int64_t>(length, LONG_MAX));
    m_header.info.dwLength = DWORD(m_length);
    if (!HasPalette()) m_header.paletteChanges.clear();  // no colours to change
}

bool AviReadStream::HasPalette() const {
    if (m_header.info.fccType != streamtypeVIDEO ||
        m_header.format.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, m_header.format.data(), sizeof(bih));
    return bih.biBitCount >= 1 && bih.biBitCount <= 8;
}

HRESULT AviReadStream::Info(AVISTREAMINFOW* info, LONG size) {
    std::memset(info, 0, size_t(size));
    std::memcpy(info, &m_header.info, std::min<size_t>(size_t(size), sizeof(AVISTREAMINFOW)));
    return AVIERR_OK;
}

// The format at `pos`: the stream's own, with the colours of every palette change
// before that frame.
HRESULT AviReadStream::ReadFormat(LONG pos, void* format, LONG* size) {
    const std::vector<AviPaletteChange>& changes = m_header.paletteChanges;
    const size_t due =
        size_t(std::partition_point(changes.begin(), changes.end(),
                                    [pos](const AviPaletteChange& c) { return c.frame <= pos; }) -
               changes.begin());
    if (due == 0) return CopyFormat(m_header.format, format, size);
    const std::lock_guard<std::mutex> lock(m_formatLock);
    if (m_changedFormat.empty() || due < m_changesApplied) {
        m_changedFormat = m_header.format;
        m_changesApplied = 0;
    }
    for (; m_changesApplied < due; ++m_changesApplied)
        ApplyChange(changes[m_changesApplied], m_changedFormat);
    return CopyFormat(m_changedFormat, format, size);
}

// A change names its first entry and how many follow (0: 256), each as red, green,
// blue and flags. Entries past the colour table's most or past the chunk's end are
// not there to take; a table shorter than the entries changed grows.
void AviReadStream::ApplyChange(const AviPaletteChange& change,
                                std::vector<uint8_t>& format) const {
    uint8_t bytes[kChangeHeader + 4 * kMostEntries];
    const size_t n = std::min<size_t>(change.size, sizeof(bytes));
    if (n < kChangeHeader || !m_source->ReadAt(change.offset, bytes, n)) return;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, format.data(), sizeof(bih));
    const size_t table = std::clamp<size_t>(bih.biSize, sizeof(bih), format.size());
    const size_t first = bytes[0], count = bytes[1] ? bytes[1] : kMostEntries;
    size_t end =
        std::min({first + count, size_t(1) << bih.biBitCount, first + (n - kChangeHeader) / 4});
    const size_t have = (format.size() - table) / 4;
    if (end > have && (format.size() - table) % 4 != 0)
        end = have;  // something else follows the table
    if (first >= end) return;
    if (end > have) format.resize(table + 4 * end, 0);
    if (bih.biClrUsed != 0 && bih.biClrUsed < end) {
        bih.biClrUsed = DWORD(end);
        std::memcpy(format.data(), &bih, sizeof(bih));
    }
    for (size_t k = first; k < end; ++k) {
        const uint8_t* e = bytes + kChangeHeader + 4 * (k - first);
        uint8_t* q = format.data() + table + 4 * k;  // RGBQUAD: blue, green, red
        q[0] = e[2];
        q[1] = e[1];
        q[2] = e[0];
        q[3] = 0;
    }
}

size_t AviReadStream::ChunkOfSample(int64_t sample) const {
    const auto it = std::upper_bound(m_chunkStart.begin(), m_chunkStart.end(), sample);
    return size_t(it - m_chunkStart.begin()) - 1;
}

LONG AviReadStream::FindKey(LONG pos, bool forward) const {
    if (forward) {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), pos);
        return it == m_keys.end() ? -1 : *it;
    }
    const auto it = std::upper_bound(m_keys.begin(), m_keys.end(), pos);
    return it == m_keys.begin() ? -1 : *(it - 1);
}

// Formats start at the first frame and at each frame a palette change applies from.
LONG AviReadStream::FindFormat(LONG pos, bool forward) const {
    const std::vector<AviPaletteChange>& changes = m_header.paletteChanges;
    if (forward) {
        if (pos == 0) return 0;
        const auto it =
            std::partition_point(changes.begin(), changes.end(),
                                 [pos](const AviPaletteChange& c) { return c.frame < pos; });
        return it == changes.end() || it->frame >= m_length ? -1 : it->frame;
    }
    const auto it =
        std::partition_point(changes.begin(), changes.end(),
                             [pos](const AviPaletteChange& c) { return c.frame <= pos; });
    return it == changes.begin() ? 0 : (it - 1)->frame;
}

LONG AviReadStream::FindSample(LONG pos, LONG flags) {
    if (m_length == 0) return -1;
    const bool forward = (flags & FIND_NEXT) != 0;
    if (pos < 0) {
        if (!forward) return -1;
        pos = 0;
    }
    if (pos >= m_length) {
        if (forward) return -1;
        pos = m_length - 1;
    }
    if (flags & FIND_FORMAT) return FindFormat(pos, forward);
    // Every sample of a fixed-size stream can start a read; so can any sample
    // when FIND_ANY is asked for.
    if (!(flags & FIND_KEY) || FixedSize()) return pos;
    return FindKey(pos, forward);
}

HRESULT AviReadStream::Read(LONG start, LONG samples, void* buffer, LONG bufferBytes,
                            LONG* bytesRead, LONG* samplesRead) {
    *bytesRead = 0;
    *samplesRead = 0;
    if (start < 0) return AVIERR_BADPARAM;
    if (start >= m_length) return AVIERR_OK;  // past the end: nothing more to read
    if (FixedSize()) return ReadFixed(start, samples, buffer, bufferBytes, bytesRead, samplesRead);
    return ReadVariable(start, buffer, bufferBytes, bytesRead, samplesRead);
}

HRESULT AviReadStream::Locate(LONG pos, int* fd, uint64_t* offset, LONG* bytes) {
    if (FixedSize()) return AVIERR_UNSUPPORTED;
    if (pos < 0 || pos >= m_length) return AVIERR_FILEREAD;
    const AviIndexEntry& e = m_header.index[size_t(pos)];
    // As a read: a sample reaching past the end of the file is not there.
    if (!m_source->Holds(e.offset, e.size)) return AVIERR_FILEREAD;
    *fd = m_source->Descriptor();
    *offset = e.offset;
    *bytes = LONG(e.size);
    return AVIERR_OK;
}

HRESULT AviReadStream::ReadVariable(LONG start, void* buffer, LONG bufferBytes, LONG* bytesRead,
                                    LONG* samplesRead) {
    const AviIndexEntry& e = m_header.index[size_t(start)];
    *bytesRead = LONG(e.size);
    *samplesRead = 1;
    if (!buffer) return AVIERR_OK;
    if (LONG(e.size) > bufferBytes) return AVIERR_BUFFERTOOSMALL;
    if (e.size > 0 && !m_source->ReadAt(e.offset, buffer, e.size)) {
        *bytesRead = 0;
        *samplesRead = 0;
        return AVIERR_FILEREAD;
    }
    return AVIERR_OK;
}

HRESULT AviReadStream::ReadFixed(LONG start, LONG samples, void* buffer, LONG bufferBytes,
                                 LONG* bytesRead, LONG* samplesRead) {
    size_t chunk = ChunkOfSample(start);
    int64_t want;
    if (samples > 0) {
        want = std::min<int64_t>(samples, m_length - start);
    } else if (!buffer) {
        // A size query of a convenient read: the rest of the chunk holding `start`.
        want = m_header.index[chunk].size / m_sampleSize - (start - m_chunkStart[chunk]);
    } else {
        want = m_length - start;
    }
    if (buffer) want = std::min<int64_t>(want, bufferBytes / m_sampleSize);
    want = std::min<int64_t>(want, LONG_MAX / m_sampleSize);
    if (buffer && want == 0) return AVIERR_BUFFERTOOSMALL;
    if (!buffer) {
        *samplesRead = LONG(want);
        *bytesRead = LONG(want * m_sampleSize);
        return AVIERR_OK;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t sample = start;
    int64_t left = want;
    while (left > 0 && chunk < m_header.index.size()) {
        const AviIndexEntry& e = m_header.index[chunk];
        const int64_t inChunk = e.size / m_sampleSize;
        const int64_t skip = sample - m_chunkStart[chunk];
        const int64_t take = std::min(left, inChunk - skip);
        if (take > 0) {
            const size_t bytes = size_t(take * m_sampleSize);
            if (!m_source->ReadAt(e.offset + uint64_t(skip * m_sampleSize), out, bytes))
                return *samplesRead > 0 ? AVIERR_OK : AVIERR_FILEREAD;
            out += bytes;
            sample += take;
            left -= take;
            *samplesRead += LONG(take);
            *bytesRead += LONG(bytes);
        }
        ++chunk;
    }
    return AVIERR_OK;
}
