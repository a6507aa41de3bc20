/*
 * Adds an audio stream to the AVI file in one of two ways. The copy path (OpenAudio,
 * CopyAudioStream) takes the source's stream header, format and samples unchanged, and sets
 * m_copied. The recompressed path (CreateAudioStream, WriteAudio) feeds source PCM to m_acm, and
 * each converted piece reaches the file through WriteConvertedCallback. Both paths append through
 * WriteAudioSamples at m_audioPosition, the shared write position. Close on the recompressed path
 * pads with silence up to the video written so far and flushes the converter before the file is
 * closed. With m_copied set, the padding and flushing are skipped.
 */
#include "writers/EncAVIAudio.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/LangString.h"
#include "foundation/PathUtil.h"
#include "foundation/SysUtil.h"
#include "platform/avifile/AviWriteFile.h"
#include "writers/AudioDue.h"

namespace {
// The mode AVIFileOpenW is given when OpenAudio creates a new file.
constexpr UINT kCreateMode = 0x1011;
// The most bytes CopyAudioStream asks for in one read.
constexpr int kCopyBufferBytes = 400000;
// The upper bound of one silence piece in PadAudioToVideo; it is rounded down to whole sample
// frames there.
constexpr int kPadPieceBytes = 1 << 16;

// The size of a format block: 18 fixed bytes plus cbSize extra bytes. Plain PCM with cbSize 0
// gives 18.
int FormatBytes(const WAVEFORMATEX* f) {
    return f->cbSize + 18;
}
}  // namespace

// Closing here resets the fields or ends what is left open, with no one to tell of a failure.
CEncAVIAudio::CEncAVIAudio() {
    (void)CEncAVIAudio::Close();
}

// Runs after CEncAVIAudioComp's destructor has closed, so this second Close finds m_audioStream
// already null.
CEncAVIAudio::~CEncAVIAudio() {
    (void)CEncAVIAudio::Close();
}

int CEncAVIAudio::Close() {
    // The audio stream is released here, before the base class closes the file.
    if (m_audioStream) AVIStreamRelease(m_audioStream);
    m_audioStream = nullptr;
    m_audioPosition = 0;
    // Cleared so that a later recompressed run pads and flushes again.
    m_copied = FALSE;
    return CEncAVI_Comp::Close();
}

// A non-empty path closes everything, removes any old file and creates a new one. A null or empty
// path adds the stream to the m_file already open.
int CEncAVIAudio::OpenAudio(const WAVEFORMATEX* format, const AVISTREAMINFOW* info,
                            const wchar_t* path) {
    if (path && *path) {
        Close();
        DeleteFileIfExists(path);
        // Returned without WriteFailed: there is no file to finish yet.
        if (AVIFileOpenW(&m_file, path, kCreateMode, nullptr) != AVIERR_OK)
            return ResultCode::kFileCreate;
    }
    // From here on the file exists, so failures go through WriteFailed and set m_writeFailed.
    if (AVIFileCreateStreamW(m_file, &m_audioStream, info) != AVIERR_OK)
        return WriteFailed(ResultCode::kStreamCreate);
    if (AVIStreamSetFormat(m_audioStream, 0, format, FormatBytes(format)) != AVIERR_OK)
        return WriteFailed(ResultCode::kFormat);
    m_copied = TRUE;
    return 0;
}

int CEncAVIAudio::WriteAudioSamples(int* samples, const void* data, int* bytes) {
    // The count is derived from the stream's own format. With nBlockAlign 4 (16-bit stereo), 4000
    // bytes give 1000 samples.
    if (*samples == 0) {
        LONG size = 0;
        // Fewer than 18 bytes is not a whole WAVEFORMATEX, so nBlockAlign cannot be read from it.
        if (AVIStreamReadFormat(m_audioStream, 0, nullptr, &size) != AVIERR_OK || size < 18) {
            return ResultCode::kStreamWrite;
        }
        std::vector<uint8_t> format(size);
        AVIStreamReadFormat(m_audioStream, 0, format.data(), &size);
        const WORD blockAlign = reinterpret_cast<const WAVEFORMATEX*>(format.data())->nBlockAlign;
        // A block size of 0 comes only from a damaged source; nothing sensible can be written.
        if (blockAlign == 0) return ResultCode::kStreamWrite;
        *samples = *bytes / blockAlign;
    }
    LONG written = 0, writtenBytes = 0;
    // Every audio sample is flagged as a key frame and appended at the current position.
    if (AVIStreamWrite(m_audioStream, m_audioPosition, *samples, data, *bytes, AVIIF_KEYFRAME,
                       &written, &writtenBytes) != AVIERR_OK) {
        return WriteFailed(ResultCode::kStreamWrite);
    }
    *samples = written;
    *bytes = writtenBytes;
    // The next write starts after what the stream actually took, which also goes back to the
    // caller through the pointers.
    m_audioPosition += written;
    return 0;
}

// Example: video at 29.97 fps (scale 10000, rate 299700) with 44100 Hz PCM audio (rate/scale
// 44100) gives about 1471.47 samples per frame. Frames 0..9 then give [0, 14715).
void CEncAVIAudio::AudioRangeForFrames(const AVISTREAMINFOW& video, const AVISTREAMINFOW& audio,
                                       int firstFrame, int lastFrame, int* start, int* end) {
    *start = *end = 0;
    // A zero video rate or audio scale would divide by zero, and an inverted range is empty. Both
    // leave [0, 0).
    if (video.dwRate == 0 || audio.dwScale == 0 || lastFrame < firstFrame) return;
    // Samples per frame, in double precision: (video scale / rate) seconds x (audio rate / scale).
    const double perFrame =
        static_cast<double>(video.dwScale) / video.dwRate * audio.dwRate / audio.dwScale;
    *start = static_cast<int>(std::llround(firstFrame * perFrame));
    *end = static_cast<int>(std::llround((static_cast<double>(lastFrame) + 1) * perFrame));
}

int CEncAVIAudio::CopyAudioStream(int start, int end, PAVISTREAM source) {
    std::vector<uint8_t> buffer;
    try {
        // A failed allocation returns kMemory before anything is written.
        buffer.resize(kCopyBufferBytes);
    } catch (const std::bad_alloc&) {
        return ResultCode::kMemory;
    }
    // The range is clamped to the source's length, so no read asks past its end.
    end = std::min(end, static_cast<int>(AVIStreamLength(source)));
    int result = 0;
    while (start < end) {
        PumpPendingMessages();
        LONG bytes = 0, samples = 0;
        // Never more than the range asks for: the copy ends with the last frame written.
        if (AVIStreamRead(source, start, end - start, buffer.data(), kCopyBufferBytes, &bytes,
                          &samples) != AVIERR_OK) {
            const std::wstring text =
                IsJapaneseSystem() ? L"音声読み込み失敗しました\n中止しますか"
                                   : L"The Audio was failed in reading. \nDo you discontinue it?";
            // With no prompt, or a prompt that answers true, the copy stops with kAudioRead. A
            // false answer skips one sample and reads on.
            if (!m_prompt || m_prompt->AskStop(text)) {
                result = ResultCode::kAudioRead;
                break;
            }
            ++start;
            continue;
        }
        // A read that returns nothing ends the copy short, with the result as it stands.
        if (bytes < 1 || samples < 1) break;
        int n = samples, b = bytes;
        result = WriteAudioSamples(&n, buffer.data(), &b);
        if (result != 0) break;
        // Advances by the samples written. The floor of 1 keeps the loop moving if the writer
        // reports 0.
        start += std::max(n, 1);
    }
    return result;
}

CEncAVIAudioComp::CEncAVIAudioComp() {
    m_acm.SetTargetFormat(m_setting.GetAudioFormat());
}

CEncAVIAudioComp::~CEncAVIAudioComp() {
    (void)CEncAVIAudioComp::Close();
}

// The target is taken again from the settings, so the converter uses the format saved there,
// before the source PCM is described.
void CEncAVIAudioComp::SetSourcePCMFormat(int rate, int bits, int channels) {
    m_acm.SetTargetFormat(m_setting.GetAudioFormat());
    m_acm.SetPCMFormat(rate, bits, channels);
}

int CEncAVIAudioComp::ChooseAudioFormat(HWND owner) {
    // A cancelled chooser leaves the stored format unchanged.
    if (!m_acm.ChooseFormat(owner)) return ResultCode::kCancelled;
    m_setting.SetAudioFormat(m_acm.GetTargetFormat());
    return 0;
}

// Needs m_file open. The stream header follows the converted format: the scale is the block size
// and the rate is bytes per second. For 16-bit stereo 44100 Hz that is scale 4 and rate 176400, so
// the rate divided by the scale gives 44100 blocks per second.
int CEncAVIAudioComp::CreateAudioStream() {
    if (!m_acm.PrepareWriteFormats()) return ResultCode::kAcmOpen;
    if (*m_acm.TargetFormatRef() && !m_acm.OpenWriteStreams()) return ResultCode::kAcmOpen;
    m_audioPosition = 0;
    const WAVEFORMATEX* out = m_acm.GetTargetFormat();
    // A zero block size would give the stream a scale of 0.
    if (out->nBlockAlign == 0) return ResultCode::kAcmOpen;
    AVISTREAMINFOW info{};
    info.fccType = streamtypeAUDIO;
    info.dwScale = out->nBlockAlign;
    info.dwRate = out->nAvgBytesPerSec;
    info.dwLength = 0xFFFFFFFF;
    info.dwQuality = 0xFFFFFFFF;
    info.dwSampleSize = out->nBlockAlign;
    if (AVIFileCreateStreamW(m_file, &m_audioStream, &info) != AVIERR_OK)
        return WriteFailed(ResultCode::kStreamCreate);
    if (AVIStreamSetFormat(m_audioStream, 0, out, FormatBytes(out)) != AVIERR_OK)
        return WriteFailed(ResultCode::kFormat);
    return 0;
}

int CEncAVIAudioComp::WriteAudio(const void* pcm, int bytes) {
    // Zero or negative sizes succeed without touching the converter.
    if (bytes <= 0) return 0;
    // The converted output is written by WriteConvertedCallback; a negative result from Write
    // becomes kAudioWrite.
    return m_acm.Write(pcm, bytes, WriteConvertedCallback, this) < 0 ? ResultCode::kAudioWrite : 0;
}

// Returns the bytes the stream took, or -1 when the write fails. The sample count comes from the
// target block size: 4096 bytes with nBlockAlign 4 give 1024 samples.
int CEncAVIAudioComp::WriteConvertedCallback(const void* data, int bytes, void* user) {
    auto* writer = static_cast<CEncAVIAudioComp*>(user);
    const WORD blockAlign = writer->m_acm.GetTargetFormat()->nBlockAlign;
    if (blockAlign == 0) return -1;
    int samples = bytes / blockAlign;
    return writer->WriteAudioSamples(&samples, data, &bytes) != 0 ? -1 : bytes;
}

int CEncAVIAudioComp::GetAudioBytesDue() {
    return GetAudioDueBasis().DueAfter(0, 0);
}

// Combines the video frames written (m_position) and the video rate with the PCM bytes fed to the
// converter, in the source format. The last field is fixed true because this writer always takes
// audio.
AudioDueBasis CEncAVIAudioComp::GetAudioDueBasis() const {
    return {m_position,
            m_streamInfo.dwScale,
            m_streamInfo.dwRate,
            m_acm.GetInputBytes(),
            *m_acm.GetSourceFormat(),
            true};
}

// Runs only when both the audio and the video stream exist. The silence is in the source format
// and goes through the converter, so the file's audio ends where its video ends.
void CEncAVIAudioComp::PadAudioToVideo() {
    if (!m_audioStream || !m_plainStream) return;
    int n = GetAudioBytesDue();
    if (n <= 0) return;
    const WAVEFORMATEX* src = m_acm.GetSourceFormat();
    // Silence: 8-bit PCM is unsigned, centred on 0x80.
    const uint8_t silence = src->wBitsPerSample == 8 ? 0x80 : 0;
    // A long gap is filled piece by piece, in whole sample frames, from one small buffer.
    const int frame = (src->wBitsPerSample / 8) * src->nChannels;
    // For 16-bit stereo (frame 4) the piece is 65536 bytes; for 24-bit stereo (frame 6) it is
    // 65532. A frame larger than 64K makes one frame the piece.
    const int piece = std::max(frame, kPadPieceBytes - kPadPieceBytes % frame);
    // The buffer is no larger than the gap: a gap of 1000 bytes allocates 1000.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min(n, piece)), silence);
    while (n > 0) {
        const int bytes = std::min(n, static_cast<int>(zeros.size()));
        // A converter failure ends the padding quietly; Close still flushes.
        if (m_acm.Write(zeros.data(), bytes, WriteConvertedCallback, this) < 0) return;
        n -= bytes;
    }
}

int CEncAVIAudioComp::Close() {
    int result = 0;
    // A copied stream has nothing to pad or flush.
    if (!m_copied) {
        PadAudioToVideo();
        if (m_audioStream && !m_acm.Flush(WriteConvertedCallback, this))
            result = ResultCode::kAudioWrite;
        // The converter is cleared even after a failed flush, so the next run starts empty.
        m_acm.Clear();
    }
    const int closed = CEncAVIAudio::Close();
    // A padding or flush failure takes precedence over the result of closing.
    return result != 0 ? result : closed;
}
