#pragma once
// A stream of an AVI file opened for reading: its header, format and index.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/AviFileSource.h"

struct AviIndexEntry {
    uint64_t offset;  // of the data, past the chunk header
    uint32_t size;
    bool key;
};

// A '##pc' chunk: new colours for the frames from `frame` on.
struct AviPaletteChange {
    uint64_t offset;  // of the data, past the chunk header
    uint32_t size;
    LONG frame;  // the first frame it applies to
};

// What the headers say about one stream.
struct AviStreamHeader {
    AVISTREAMINFOW info{};
    std::vector<uint8_t> format;
    std::vector<AviIndexEntry> index;
    std::vector<AviPaletteChange> paletteChanges;  // in file order
};

class AviReadStream : public AviStream {
public:
    AviReadStream(std::shared_ptr<AviFileSource> source, AviStreamHeader header);

    HRESULT Info(AVISTREAMINFOW* info, LONG size) override;
    LONG FindSample(LONG pos, LONG flags) override;
    HRESULT ReadFormat(LONG pos, void* format, LONG* size) override;
    HRESULT Read(LONG start, LONG samples, void* buffer, LONG bufferBytes, LONG* bytesRead,
                 LONG* samplesRead) override;
    LONG Length() override { return m_length; }
    HRESULT Locate(LONG pos, int* fd, uint64_t* offset, LONG* bytes) override;

    const AVISTREAMINFOW& Header() const { return m_header.info; }
    const std::vector<AviIndexEntry>& Index() const { return m_header.index; }

private:
    bool FixedSize() const { return m_sampleSize > 0; }
    HRESULT ReadVariable(LONG start, void* buffer, LONG bufferBytes, LONG* bytesRead,
                         LONG* samplesRead);
    HRESULT ReadFixed(LONG start, LONG samples, void* buffer, LONG bufferBytes, LONG* bytesRead,
                      LONG* samplesRead);
    size_t ChunkOfSample(int64_t sample) const;
    LONG FindKey(LONG pos, bool forward) const;
    LONG FindFormat(LONG pos, bool forward) const;
    bool HasPalette() const;
    void ApplyChange(const AviPaletteChange& change, std::vector<uint8_t>& format) const;

    std::shared_ptr<AviFileSource> m_source;
    AviStreamHeader m_header;
    uint32_t m_sampleSize = 0;          // bytes per sample of fixed-size streams, else 0
    std::vector<int64_t> m_chunkStart;  // first sample of each chunk (fixed-size streams)
    std::vector<LONG> m_keys;           // key samples, ascending (variable-size streams)
    LONG m_length = 0;
    // The format with the palette changes before some frame applied: going on from it
    // applies only the changes since, as playing forward asks.
    std::mutex m_formatLock;
    std::vector<uint8_t> m_changedFormat;
    size_t m_changesApplied = 0;
};
