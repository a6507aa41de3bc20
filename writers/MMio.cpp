/*
 * Writes and reads RIFF WAVE files through chunk calls that descend into and ascend out of chunks.
 * Writing runs OpenWrite, then the caller's format bytes through Write, then BeginData, the sample
 * data through Write, and PatchFact to finish. PatchFact first closes the open chunks so their
 * sizes are fixed, then seeks back to rewrite the 'fact' sample count. Reading runs OpenRead, then
 * a read of the format bytes, then FindData, which leaves the position at the start of the sample
 * bytes. Each write is checked against m_maxFileBytes, and a refused write sets a flag the caller
 * can query.
 */
#include "writers/MMio.h"

namespace {
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kFact = mmioFOURCC('f', 'a', 'c', 't');
}  // namespace

// Chunk ids are preset here, but each open path sets them again before it uses them.
CMMio::CMMio() {
    m_riff.ckid = FOURCC_RIFF;
    m_riff.fccType = kWave;
    m_fmt.ckid = kFmt;
    m_data.ckid = kData;
    m_fact.ckid = kFact;
}

CMMio::~CMMio() {
    Close();
}

// Closing on failure keeps IsOpen FALSE after a failed OpenWrite, so a half-made file is not
// written further.
BOOL CMMio::Fail() {
    Close();
    return FALSE;
}

BOOL CMMio::OpenWrite(const std::wstring& path, int fmtSize) {
    m_path = path;
    m_sizeLimitReached = FALSE;
    m_file = mmioOpenW(path.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
    if (!m_file) return FALSE;
    m_riff.cksize = 0;
    m_riff.fccType = kWave;
    // The RIFF size is written as 0 here and gets its real value when the chunk is ascended.
    if (mmioCreateChunk(m_file, &m_riff, MMIO_CREATERIFF) != MMIOERR_NOERROR) return Fail();
    m_fmt.ckid = kFmt;
    m_fmt.cksize = static_cast<DWORD>(fmtSize);
    if (mmioCreateChunk(m_file, &m_fmt, 0) != MMIOERR_NOERROR) return Fail();
    return TRUE;
}

BOOL CMMio::BeginData(DWORD sampleCount) {
    // Ascending 'fmt ' fixes its size from the bytes written since OpenWrite, so the format must
    // be written before this call.
    if (!m_file || mmioAscend(m_file, &m_fmt, 0) != MMIOERR_NOERROR) return FALSE;
    m_fact.ckid = kFact;
    m_fact.cksize = 4;
    if (mmioCreateChunk(m_file, &m_fact, 0) != MMIOERR_NOERROR) return FALSE;
    // The 4-byte count written here can be replaced later by PatchFact, once the real count is
    // known.
    if (Write(reinterpret_cast<const char*>(&sampleCount), 4) != 4) return FALSE;
    if (mmioAscend(m_file, &m_fact, 0) != MMIOERR_NOERROR) return FALSE;
    m_data.ckid = kData;
    m_data.cksize = 0;
    if (mmioCreateChunk(m_file, &m_data, 0) != MMIOERR_NOERROR) return FALSE;
    return mmioFlush(m_file, MMIO_EMPTYBUF) == MMIOERR_NOERROR;
}

int CMMio::Write(const char* data, int count) {
    if (!m_file || count < 0) return 0;
    // One byte more is kept free for the pad byte an odd 'data' chunk gets.
    const int64_t position = mmioSeek(m_file, 0, MMIO_SEEK_CUR);
    if (position < 0) return 0;
    // For example, at position 100 a write of 20 bytes goes ahead only if 121 does not exceed
    // m_maxFileBytes.
    if (position + count + 1 > m_maxFileBytes) {
        m_sizeLimitReached = TRUE;
        return 0;
    }
    return mmioWrite(m_file, data, count) == count ? count : 0;
}

int CMMio::Read(char* data, int count) {
    if (!m_file || count < 0) return 0;
    const int64_t got = mmioRead(m_file, data, count);
    return got > 0 ? static_cast<int>(got) : 0;
}

BOOL CMMio::PatchFact(DWORD sampleCount) {
    if (!AscendAll()) return FALSE;
    if (mmioSeek(m_file, 0, MMIO_SEEK_SET) != 0) return FALSE;
    m_riff.fccType = kWave;
    if (mmioDescend(m_file, &m_riff, nullptr, MMIO_FINDRIFF) != MMIOERR_NOERROR) return FALSE;
    m_fact.ckid = kFact;
    if (mmioDescend(m_file, &m_fact, &m_riff, MMIO_FINDCHUNK) != MMIOERR_NOERROR) return FALSE;
    if (mmioWrite(m_file, reinterpret_cast<const char*>(&sampleCount), 4) != 4) return FALSE;
    // Marking the chunk dirty makes the ascend rewrite its size field.
    m_fact.dwFlags |= MMIO_DIRTY;
    if (mmioAscend(m_file, &m_fact, 0) != MMIOERR_NOERROR) return FALSE;
    return mmioAscend(m_file, &m_riff, 0) == MMIOERR_NOERROR;
}

BOOL CMMio::AscendAll() {
    if (!m_file) return FALSE;
    if (mmioAscend(m_file, &m_data, 0) != MMIOERR_NOERROR) return FALSE;
    return mmioAscend(m_file, &m_riff, 0) == MMIOERR_NOERROR;
}

BOOL CMMio::OpenRead(const std::wstring& path) {
    m_path = path;
    m_file = mmioOpenW(path.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!m_file) return FALSE;
    m_riff.fccType = kWave;
    if (mmioDescend(m_file, &m_riff, nullptr, MMIO_FINDRIFF) != MMIOERR_NOERROR) return FALSE;
    m_fmt.ckid = kFmt;
    if (mmioDescend(m_file, &m_fmt, &m_riff, MMIO_FINDCHUNK) != MMIOERR_NOERROR) return FALSE;
    return m_fmt.cksize >= sizeof(PCMWAVEFORMAT) ? TRUE : FALSE;
}

BOOL CMMio::FindData() {
    if (!m_file || mmioAscend(m_file, &m_fmt, 0) != MMIOERR_NOERROR) return FALSE;
    m_data.ckid = kData;
    // This call needs the position to be inside 'fmt ', which is where OpenRead leaves it.
    return mmioDescend(m_file, &m_data, &m_riff, MMIO_FINDCHUNK) == MMIOERR_NOERROR ? TRUE : FALSE;
}

void CMMio::Close() {
    if (m_file) mmioClose(m_file, 0);
    m_file = nullptr;
}
