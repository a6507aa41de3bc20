/*
 * Wraps a target stream so that uncompressed 24-bit BI_RGB video frames written to it are encoded
 * one at a time by a video compressor and passed on as compressed samples. A handler of 0 or
 * ICHANDLER_DIB sends every format and write straight to the target. SetFormat must come before
 * Write: it opens the compressor, applies any saved state, passes the target's frame rate,
 * quality, key-frame and data-rate values, and gives the compressor's output header to the target
 * as its format. It then ends the sequence, and Write restarts it from the stored input header
 * when no output format is held. Reads are refused; info, sample search, format reads and length
 * come from the target.
 */
#include "platform/avifile/AviCompressedStream.h"

#include <cstring>

namespace talvern::avifile {

AviCompressedStream::AviCompressedStream(PAVISTREAM target, const AVICOMPRESSOPTIONS& options)
    : m_target(target), m_options(options) {
    // Holds a reference to the target for the wrapper's lifetime; the destructor releases it.
    m_target->AddRef();
    // Parameter state is copied only when it is 1 to 65536 bytes long; otherwise it is dropped and
    // no compressor state is set later.
    if (options.lpParms && options.cbParms > 0 && options.cbParms <= 65536) {
        const auto* p = static_cast<const uint8_t*>(options.lpParms);
        m_parms.assign(p, p + options.cbParms);
    }
    // The caller's pointers are cleared so the stored options never point into caller memory;
    // m_parms holds the only copy of the parameters.
    m_options.lpParms = nullptr;
    m_options.cbParms = 0;
    m_options.lpFormat = nullptr;
    m_options.cbFormat = 0;
}

AviCompressedStream::~AviCompressedStream() {
    // Any running compression sequence ends before the target reference is dropped.
    EndCompression();
    m_target->Release();
}

bool AviCompressedStream::PassesThrough() const {
    // A zero handler or ICHANDLER_DIB means no compression: formats and writes go to the target
    // unchanged.
    return m_options.fccHandler == 0 || m_options.fccHandler == ICHANDLER_DIB;
}

void AviCompressedStream::EndCompression() {
    // Returns at once when no compressor handle is held.
    if (!m_cv.hic) return;
    ICSeqCompressFrameEnd(&m_cv);
    ICCompressorFree(&m_cv);
}

HRESULT AviCompressedStream::Info(AVISTREAMINFOW* info, LONG size) {
    return m_target->Info(info, size);
}
LONG AviCompressedStream::FindSample(LONG pos, LONG flags) {
    return m_target->FindSample(pos, flags);
}
HRESULT AviCompressedStream::ReadFormat(LONG pos, void* format, LONG* size) {
    return m_target->ReadFormat(pos, format, size);
}
// Compressed output cannot be read back through this wrapper.
HRESULT AviCompressedStream::Read(LONG, LONG, void*, LONG, LONG*, LONG*) {
    return AVIERR_UNSUPPORTED;
}
LONG AviCompressedStream::Length() {
    return m_target->Length();
}

HRESULT AviCompressedStream::SetFormat(LONG pos, const void* format, LONG size) {
    if (PassesThrough()) return m_target->SetFormat(pos, format, size);
    // The format must hold at least a full header, which is the only part copied, and only 24-bit
    // BI_RGB input is accepted.
    if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return AVIERR_BADFORMAT;
    BITMAPINFO input{};
    std::memcpy(&input.bmiHeader, format, sizeof(BITMAPINFOHEADER));
    if (input.bmiHeader.biCompression != BI_RGB || input.bmiHeader.biBitCount != 24)
        return AVIERR_BADFORMAT;

    // A repeated SetFormat ends any earlier sequence before the variables are reset.
    EndCompression();
    m_cv = COMPVARS{};
    m_cv.cbSize = sizeof m_cv;
    m_cv.dwFlags = ICMF_COMPVARS_VALID;
    m_cv.fccType = ICTYPE_VIDEO;
    m_cv.fccHandler = m_options.fccHandler;
    m_cv.hic = ICOpen(ICTYPE_VIDEO, m_options.fccHandler, ICMODE_COMPRESS);
    if (!m_cv.hic) return AVIERR_NOCOMPRESSOR;
    // Saved compressor state from the options is applied before the sequence starts.
    if (!m_parms.empty()) ICSetState(m_cv.hic, m_parms.data(), static_cast<DWORD>(m_parms.size()));

    AVISTREAMINFOW info{};
    // The target's rate and scale tell the compressor the frame rate.
    m_target->Info(&info, sizeof info);
    ICCOMPRESSFRAMES frames{};
    frames.dwRate = info.dwRate;
    frames.dwScale = info.dwScale;
    ICSendMessage(m_cv.hic, ICM_COMPRESS_FRAMES_INFO, reinterpret_cast<uintptr_t>(&frames),
                  sizeof frames);
    m_cv.lQ = static_cast<LONG>(m_options.dwQuality);
    // Key-frame interval and data rate apply only when their option flags are set, and are 0
    // otherwise; the data rate goes in kilobytes, so 256000 bytes per second becomes 250.
    m_cv.lKey = (m_options.dwFlags & AVICOMPRESSF_KEYFRAMES)
                    ? static_cast<LONG>(m_options.dwKeyFrameEvery)
                    : 0;
    m_cv.lDataRate = (m_options.dwFlags & AVICOMPRESSF_DATARATE)
                         ? static_cast<LONG>(m_options.dwBytesPerSecond / 1024)
                         : 0;
    // On failure the compressor is freed and a compressor error is returned.
    if (!ICSeqCompressFrameStart(&m_cv, &input)) {
        ICCompressorFree(&m_cv);
        return AVIERR_COMPRESSOR;
    }
    m_input = input;
    // Write rejects any frame shorter than this: the row size from DibRowBytes times the height.
    m_inputBytes =
        static_cast<LONG>(DibRowBytes(input.bmiHeader.biWidth, 24) * input.bmiHeader.biHeight);
    const BITMAPINFOHEADER& out = m_cv.lpbiOut->bmiHeader;
    // The target's format becomes the compressor's output header, sized by its own biSize.
    const HRESULT hr = m_target->SetFormat(pos, &out, static_cast<LONG>(out.biSize));
    // The encoder starts again with the first frame: a writer that compresses the
    // frames itself never writes here, and an idle encoder only holds memory and threads.
    ICSeqCompressFrameEnd(&m_cv);
    return hr;
}

HRESULT AviCompressedStream::Write(LONG start, LONG samples, const void* buffer, LONG bytes,
                                   DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
    // In pass-through mode the target fills the counts; otherwise they start at zero so a failure
    // reports nothing written.
    if (PassesThrough())
        return m_target->Write(start, samples, buffer, bytes, flags, samplesWritten, bytesWritten);
    *samplesWritten = 0;
    *bytesWritten = 0;
    if (!m_cv.hic) return AVIERR_NOCOMPRESSOR;
    // Exactly one frame per call, and the buffer must hold a whole input frame.
    if (samples != 1 || bytes < m_inputBytes) return AVIERR_BADPARAM;
    // After SetFormat ended the sequence, the first write starts it again from the stored input
    // header.
    if (!m_cv.lpbiOut && !ICSeqCompressFrameStart(&m_cv, &m_input)) return AVIERR_COMPRESSOR;
    BOOL key = FALSE;
    LONG size = 0;
    // key receives whether the compressor made a key frame, which becomes AVIIF_KEYFRAME on the
    // target sample.
    const void* packet = ICSeqCompressFrame(&m_cv, 0, buffer, &key, &size);
    if (!packet) return AVIERR_COMPRESSOR;
    LONG written = 0;
    const HRESULT hr =
        m_target->Write(start, 1, packet, size, key ? AVIIF_KEYFRAME : 0, samplesWritten, &written);
    // The byte count reported is the uncompressed input size, not the packet size written to the
    // target.
    if (SUCCEEDED(hr)) *bytesWritten = bytes;
    return hr;
}

}  // namespace talvern::avifile

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                const AVICOMPRESSOPTIONS* options, void*) {
    // The output is cleared at once, so every later failure leaves it null.
    if (!compressed) return AVIERR_BADPARAM;
    *compressed = nullptr;
    if (!source || !options) return AVIERR_BADPARAM;
    // The handler is opened in query mode only to confirm the compressor exists, then closed at
    // once; the compressing open happens in SetFormat.
    if (options->fccHandler != 0 && options->fccHandler != ICHANDLER_DIB) {
        HIC probe = ICOpen(ICTYPE_VIDEO, options->fccHandler, ICMODE_QUERY);
        if (!probe) return AVIERR_NOCOMPRESSOR;
        ICClose(probe);
    }
    *compressed = new talvern::avifile::AviCompressedStream(source, *options);
    return AVIERR_OK;
}
