/*
 * Reads and writes WAV files through the shared conversion engine, with m_file doing the chunk
 * work. OpenWrite writes the target format, opens conversion streams when needed and begins the
 * data chunk; Write and WriteRaw then push bytes through the engine, whose output reaches the file
 * via MMioWriteCallback. OpenRead loads the format, opens a decoding stream for non-PCM data and
 * caps reads at the data size; Read pulls file bytes via MMioReadCallback. Close ends each session
 * and must come before the next open.
 */
#include "writers/WaveFileACM.h"

#include <cstring>

#include "foundation/PathUtil.h"

CWaveFileACM::CWaveFileACM() = default;

CWaveFileACM::~CWaveFileACM() {
    Close();
}

// Closes so a half-opened file and converter state are dropped, and returns FALSE so callers can
// return it directly.
BOOL CWaveFileACM::FailOpen() {
    Close();
    return FALSE;
}

BOOL CWaveFileACM::OpenWrite(const wchar_t* path) {
    if (m_file.IsOpen() || !path) return FALSE;
    m_writing = TRUE;
    m_writeFailed = FALSE;
    if (!m_converter.PrepareWriteFormats()) return FALSE;
    // A file made here whose header cannot be written whole (a full disk) is no WAV
    // file: it is taken away again. One that was there is not the caller's to lose.
    const bool made = !FileExists(path);
    if (StartFile(path)) return TRUE;
    FailOpen();
    if (made) DeleteFileIfExists(path);
    return FALSE;
}

bool CWaveFileACM::StartFile(const wchar_t* path) {
    const int fmtSize = m_converter.GetTargetFormatSize();
    if (!m_file.OpenWrite(path, fmtSize)) return false;
    // Conversion is decided by whether the target format handed back is the source format itself.
    const bool converting = m_converter.GetTargetFormat() != m_converter.GetSourceFormat();
    const auto* format = reinterpret_cast<const char*>(m_converter.GetTargetFormat());
    // Streams open only after the format is written, and the data chunk is begun last.
    return m_file.Write(format, fmtSize) == fmtSize &&
           (!converting || m_converter.OpenWriteStreams()) &&
           m_file.BeginData(static_cast<DWORD>(m_converter.GetBytesDone()));
}

int CWaveFileACM::Write(const void* data, int bytes) {
    if (!m_file.IsOpen() || !m_writing) return 0;
    // One failed write sticks: every later call returns -1 until Close.
    if (m_writeFailed) return -1;
    const int taken = m_converter.Write(data, bytes, MMioWriteCallback, this);
    if (taken == -1) m_writeFailed = TRUE;
    return taken;
}

int CWaveFileACM::WriteRaw(const void* data, int bytes) {
    if (!m_file.IsOpen() || !m_writing) return 0;
    if (m_writeFailed) return -1;
    const int taken = m_converter.WriteUnconverted(data, bytes, MMioWriteCallback, this);
    if (taken == -1) m_writeFailed = TRUE;
    return taken;
}

void CWaveFileACM::Close() {
    if (m_file.IsOpen()) {
        if (m_writing) {
            // The sizes and the sample count are written whatever the last conversion
            // did, so that the file holds what reached it and stays readable.
            if (!m_writeFailed) m_converter.Flush(MMioWriteCallback, this);
            m_file.PatchFact(static_cast<DWORD>(m_converter.GetSampleCount()));
        } else {
            m_file.AscendAll();
        }
    }
    m_file.Close();
    m_converter.Clear();
}

BOOL CWaveFileACM::OpenRead(const wchar_t* path) {
    if (m_file.IsOpen() || !path) return FALSE;
    m_writing = FALSE;
    if (!m_file.OpenRead(path)) return FailOpen();
    // The format is read straight into the converter's source, cleared first so fields the 16-byte
    // read leaves untouched are zero.
    WAVEFORMATEX* source = m_converter.GetSourceFormat();
    *source = WAVEFORMATEX{};
    if (m_file.Read(reinterpret_cast<char*>(source), sizeof(PCMWAVEFORMAT)) !=
        sizeof(PCMWAVEFORMAT))
        return FailOpen();
    // PCM ignores any extra bytes in the chunk.
    if (source->wFormatTag == WAVE_FORMAT_PCM) {
        source->cbSize = 0;
    } else {
        // The extra bytes must lie inside the 'fmt ' chunk.
        if (m_file.GetFmtSize() < static_cast<int>(sizeof(WAVEFORMATEX))) return FailOpen();
        if (m_file.Read(reinterpret_cast<char*>(&source->cbSize), 2) != 2) return FailOpen();
        // With cbSize 2 the whole is 20 bytes; a 20-byte 'fmt ' chunk allows it, cbSize 4 (22
        // bytes) fails.
        const int whole = static_cast<int>(sizeof(WAVEFORMATEX)) + source->cbSize;
        if (whole > m_file.GetFmtSize()) return FailOpen();
        HGLOBAL* target = m_converter.TargetFormatRef();
        // Any earlier target block is freed before being replaced.
        if (*target) GlobalFree(*target);
        *target = GlobalAlloc(GMEM_FIXED, static_cast<size_t>(whole));
        if (!*target) return FailOpen();
        auto* block = static_cast<char*>(GlobalLock(*target));
        // The copy includes the cbSize just read.
        std::memcpy(block, source, sizeof(WAVEFORMATEX));
        if (source->cbSize > 0 &&
            m_file.Read(block + sizeof(WAVEFORMATEX), source->cbSize) != source->cbSize)
            return FailOpen();
        if (!m_converter.OpenReadStream()) return FailOpen();
    }
    if (!m_file.FindData()) return FailOpen();
    m_converter.SetBytesDone(0);
    // Reads stop at the data chunk's size.
    m_converter.SetReadLimit(m_file.GetDataSize());
    return TRUE;
}

int CWaveFileACM::Read(void* buffer, int bytes) {
    if (!m_file.IsOpen() || m_writing) return 0;
    return m_converter.Read(buffer, bytes, MMioReadCallback, this);
}

int CWaveFileACM::MMioWriteCallback(const void* data, int bytes, void* user) {
    auto* self = static_cast<CWaveFileACM*>(user);
    // A short write marks the file failed, so Close skips the flush.
    if (self->m_file.Write(static_cast<const char*>(data), bytes) != bytes) {
        self->m_writeFailed = TRUE;
        return -1;
    }
    return bytes;
}

// Returns whatever the file read gives back.
int CWaveFileACM::MMioReadCallback(void* data, int bytes, void* user) {
    return static_cast<CWaveFileACM*>(user)->m_file.Read(static_cast<char*>(data), bytes);
}
