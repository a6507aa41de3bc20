#include "app/ConversionRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <thread>

#include "app/Info.h"
#include "app/StreamCopy.h"
#include "dialogs/Launchers.h"
#include "foundation/PathUtil.h"
#include "foundation/ResultCodes.h"
#include "foundation/SysUtil.h"
#include "image/BoundedPath.h"
#include "platform/ui/Wnd.h"
#include "platform/vcm/Vcm.h"
#include "platform/win32/ThreadRole.h"
#include "readers/DecAVIAudio.h"
#include "writers/PCMWavVolume.h"

namespace {

// Audio goes to the writers in pieces of at most this many bytes, from one kept buffer.
constexpr int64_t kAudioPieceBytes = 1 << 20;

// The image switches in the order their files are written, with their name suffixes.
struct ImageOutput {
    bool CConversionRun::Switches::*on;
    const wchar_t* suffix;
};
using Switches = CConversionRun::Switches;
constexpr ImageOutput kImageOutputs[] = {
    {&Switches::bmp, L" %07d.bmp"},
    {&Switches::jpg, L" %07d.jpg"},
    {&Switches::tif, L" %07d.tif"},
    {&Switches::png, L" %07d.png"},
};

// The WMV writer hands back its writer's own failure from Close; the user is told
// that the output failed.
int WmvCloseResult(int result) {
    return result < 0 ? ResultCode::kWmvOutput : result;
}

// Device and inode of an existing file, read without touching the heap.
bool Identify(const wchar_t* path, struct stat* st) {
    const CBoundedPath native(path);
    return native.Get() && ::stat(native.Get(), st) == 0;
}

}  // namespace

// The worker's slot of a frame is the place the AVI writer prepares it in.
static_assert(CFrameOutputWorker::kMaxSlots <= kSeqCompressPlaces,
              "a frame in flight needs a place of its own");

int64_t SilenceBytesPerFrame(double rate) {
    if (!(rate > 0)) return 0;
    // Bounded so that the conversion is defined; no usable rate comes near it.
    const double bytes = std::min(48000.0 / rate * 4 + 0.5, 1e15);
    return (static_cast<int64_t>(bytes) + 3) / 4 * 4;
}

// ---- Before the frames ----

bool CConversionRun::IsTheMovie(const std::wstring& path) const {
    struct stat out {};
    return m_movieFile.known && Identify(path.c_str(), &out) && out.st_dev == m_movieFile.device &&
           out.st_ino == m_movieFile.inode;
}

void CConversionRun::IdentifyMovieFile(const std::wstring& movie) {
    struct stat st {};
    m_movieFile.known = Identify(movie.c_str(), &st);
    m_movieFile.device = st.st_dev;
    m_movieFile.inode = st.st_ino;
}

int CConversionRun::PrepareOutputs(const Switches& switches, const Questions& questions) {
    TALVERN_ASSERT_UI_THREAD();
    m_switches = switches;
    m_boxOwner = questions.view;
    m_nAudioChoice = kAudioNone;
    m_twoPass = false;
    // The decoder's preparation decides below whether the audio can be decoded.
    m_startSample = m_switches.audio ? m_switches.audio->FrameToSample(m_switches.first) : 0;
    m_nPcmResult = m_switches.audio ? StartAudioAt(m_startSample) : 0;
    int code = AskQuestions(questions);
    if (code == 0) code = CreateWriters(questions.outputHeader);
    if (code == 0) return 0;
    // The failure that stopped the preparation is the one told.
    (void)m_wmv->Close();
    (void)m_avi->Close();
    return code;
}

int CConversionRun::StartAudioAt(int sample) {
    // StartAudio's own steps, keeping what the decoder's preparation answered.
    CDecAVIAudioComp* audio = m_switches.audio;
    const int result = audio->PrepareDecode();
    audio->SetAudioPosition(sample);
    return result;
}

int CConversionRun::AskQuestions(const Questions& ask) {
    CInfo& info = *ask.info;
    const std::wstring& movie = m_switches.movie;
    CDecAVIAudioComp* audio = m_switches.audio;
    if (m_switches.avi) {
        if (ApplyOverwritePolicy(&info, m_switches.aviPath, kAviFilter, movie) != 0)
            return DialogCancelled;
        if (ask.hooks->aviSettings(ask.outputHeader, &m_avi->GetSetting(), ask.mainWindow) != 0)
            return DialogCancelled;
        if (audio && ask.hooks->audioChoice(&m_nAudioChoice, ask.mainWindow) != 1)
            return DialogCancelled;
        if (m_nAudioChoice == kAudioRecompress && audio) {
            if (m_nPcmResult != 0) return m_nPcmResult;
            const WAVEFORMATEX* pcm = audio->GetPCMFormat();
            m_avi->SetSourcePCMFormat(pcm->nSamplesPerSec, pcm->wBitsPerSample, pcm->nChannels);
            if (m_avi->ChooseAudioFormat(ask.view ? ask.view->GetSafeHwnd() : nullptr) != 0)
                return DialogCancelled;
        }
    }
    if (m_switches.wmv) {
        if (audio && m_nPcmResult != 0) return m_nPcmResult;
        if (ApplyOverwritePolicy(&info, m_switches.wmvPath, kWmvFilter, movie) != 0)
            return DialogCancelled;
        if (ask.hooks->wmvSettings(&info, ask.view) != 0) return DialogCancelled;
        // Two passes are asked for with a profile file only.
        const bool file = info.m_nWmvKind == 3;
        m_twoPass = file && info.m_nTwoPass;
        m_wmv->SetTwoPass(m_twoPass ? TRUE : FALSE);
        const int code = file ? m_wmv->LoadProfileFile(info.m_strProfileFile.c_str())
                              : m_wmv->LoadSystemProfile(info.m_nWmvKind, info.m_nWmv4Profile,
                                                         info.m_nWmv7Profile, info.m_nWmv8Profile);
        if (code != 0) return code;
    }
    return 0;
}

int CConversionRun::CreateWriters(BITMAPINFOHEADER* out) {
    const bool avi = m_switches.avi, wmv = m_switches.wmv;
    if (!avi && !wmv) return 0;
    const std::wstring& movie = m_switches.movie;
    const std::wstring& aviPath = m_switches.aviPath;
    const std::wstring& wmvPath = m_switches.wmvPath;
    if ((avi && IsSameFile(aviPath, movie)) || (wmv && IsSameFile(wmvPath, movie)) ||
        (avi && wmv && IsSameFile(aviPath, wmvPath)))
        return ResultCode::kFileCreate;
    // The writers take the frame size from the header: it must say what each frame holds.
    const std::optional<int64_t> frameBytes = FrameBytes24(out->biWidth, out->biHeight);
    if (out->biWidth <= 0 || out->biHeight <= 0 || !frameBytes) return ResultCode::kMemory;
    out->biBitCount = 24;
    out->biSizeImage = static_cast<DWORD>(*frameBytes);
    m_writerHeader = *out;
    const int rate = static_cast<int>(m_switches.rate * 10000);
    // Both writers divide by the rate they are given.
    if (rate <= 0) return ResultCode::kFormat;
    if (avi) {
        if (const int code = m_avi->Create(aviPath.c_str(), out, rate, 0)) return code;
        if (m_nAudioChoice == kAudioRecompress)
            if (const int code = m_avi->CreateAudioStream()) return code;
    }
    if (wmv) {
        const WAVEFORMATEX* pcm = m_switches.audio ? m_switches.audio->GetPCMFormat() : nullptr;
        const int sampleRate = pcm ? static_cast<int>(pcm->nSamplesPerSec) : 48000;
        const int channels = pcm ? pcm->nChannels : 2;
        const int bits = pcm ? pcm->wBitsPerSample : 16;
        if (const int code = m_wmv->Open(wmvPath.c_str(), out, rate, sampleRate, channels, bits))
            return code;
    }
    return 0;
}

CConversionRun::Closed CConversionRun::CloseWriters() {
    TALVERN_ASSERT_UI_THREAD();
    Closed closed;
    closed.wmv = WmvCloseResult(m_wmv->Close());
    closed.avi = m_avi->Close();
    return closed;
}

// ---- The passes ----

int CConversionRun::Play(IConversionRunHost& host, int* reached) {
    TALVERN_ASSERT_UI_THREAD();
    m_host = &host;
    m_state = PlayState::Playing;
    *reached = m_current = m_switches.first;
    int code = RunPasses(reached);
    m_pass.analysis = false;
    if (code == 0 && m_switches.audio && m_switches.avi && m_nAudioChoice == kAudioCopy) {
        // Exactly the audio of the frames written, from the first frame to the one reached.
        code =
            CStreamCopy::CopySourceAudio(*m_avi.operator->(), *m_switches.audio, m_switches.first,
                                         *reached, m_boxOwner ? m_boxOwner->GetWidget() : nullptr);
    }
    m_host = nullptr;
    return code;
}

int CConversionRun::RunPasses(int* reached) {
    const int passes = m_switches.wmv && m_twoPass ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Every pass reads the same audio from the first frame.
        if (m_switches.audio) {
            const int prepared = StartAudioAt(m_startSample);
            if (prepared != 0 && NeedsPcm()) return prepared;
        }
        if (const int code = BeginPass(passes == 2 && pass == 0)) return code;
        if (const int code = PlayLoop(reached)) return code;
        if (Stopped()) return 0;
        if (!m_switches.wmv) continue;
        if (const int code = m_wmv->EndPass()) return code;
    }
    return 0;
}

int CConversionRun::BeginPass(bool analysis) {
    m_pass.geometry = m_host->PassBegins();
    m_pass.analysis = analysis;
    m_pass.plainFrame = m_pass.geometry.Plain();
    const RECT& clip = m_pass.geometry.clip;
    if (m_switches.AnyOutput()) {
        if (const int code = PrepareOutputBuffer()) return code;
        m_resizer.SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
    }
    IdentifyMovieFile(m_switches.movie);
    TakeAudioDueBasis();
    for (std::wstring& path : m_strImagePaths) path.reserve(m_switches.imagePrefix.size() + 16);
    return 0;
}

int CConversionRun::PrepareOutputBuffer() {
    const BITMAPINFOHEADER& out = m_pass.geometry.output;
    const std::optional<int64_t> bytes = FrameBytes24(out.biWidth, out.biHeight);
    if (out.biWidth <= 0 || out.biHeight <= 0 || !bytes) return ResultCode::kMemory;
    if (!m_output.Alloc(static_cast<int>(*bytes)) || m_output.GetCount() < *bytes)
        return ResultCode::kMemory;
    // The movie writers were opened with a frame size; every frame handed to them has it.
    if (m_switches.Movies() &&
        (out.biWidth != m_writerHeader.biWidth || out.biHeight != m_writerHeader.biHeight ||
         m_writerHeader.biSizeImage != static_cast<DWORD>(*bytes)))
        return ResultCode::kOutput;
    return 0;
}

int CConversionRun::PlayLoop(int* reached) {
    const int code = PassFrames(reached);
    // Whatever ended the pass, the outputs of the frames handed to the worker are
    // finished; a failure among them came first.
    const int files = FinishWorkerFrames();
    return files ? files : code;
}

int CConversionRun::PassFrames(int* reached) {
    m_host->ClockStarts();
    int frame = *reached = m_current = m_switches.first;
    ShownFrame shown;
    if (const int code = m_host->ShowRunFrame(frame, &shown)) return code;
    for (int n = 1;; ++n) {
        if (const int code = OutputFrame(shown, n)) return code;
        m_host->ClockHeld(true);
        if (const int code = WaitWhilePaused()) return code;
        m_host->ClockHeld(false);
        if (Stopped() || frame >= m_switches.last) return 0;
        *reached = m_current = ++frame;
        if (const int code = m_host->ShowRunFrame(frame, &shown)) return code;
    }
}

void CConversionRun::Pump() {
    m_state = m_host->PumpRun();
}

int CConversionRun::WaitWhilePaused() {
    Pump();
    if (Stopped()) return 0;
    // A paused run shows a frame whose outputs are all written.
    if (m_state == PlayState::Paused)
        if (const int code = FinishWorkerFrames()) return code;
    while (m_state == PlayState::Paused) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Pump();
    }
    return 0;
}

BYTE* CConversionRun::OutputBuffer() {
    if (m_bOutputsBeside) {
        while (m_bWorkerPending && !m_outputWorker.WaitForSlot(5)) Pump();
        if (BYTE* rows = m_outputWorker.NextFrameRows(m_pass.geometry.output)) return rows;
    }
    return m_output.GetData();
}

bool CConversionRun::NeedsPcm() const {
    return m_switches.audio &&
           (m_switches.wmv || (m_switches.avi && m_nAudioChoice == kAudioRecompress));
}

void CConversionRun::TakeAudioDueBasis() {
    m_dueFrames = m_dueBytes = 0;
    m_bDueAhead = NeedsPcm();
    if (m_switches.wmv)
        m_dueBasis = m_wmv->GetAudioDueBasis();
    else if (m_bDueAhead)
        m_dueBasis = m_avi->GetAudioDueBasis();
    m_nRunSilence = m_switches.wmv && !m_switches.audio ? SilenceBytesPerFrame(m_switches.rate) : 0;
}

// ---- Per frame ----

BOOL CConversionRun::WriteImageFile(const BYTE* bits, const BITMAPINFOHEADER* header,
                                    const std::wstring& path, int quality) {
    BITMAPINFOHEADER h = *header;
    return m_imageFiles.Save(bits, &h, path.c_str(), quality);
}

int CConversionRun::OutputFrame(const ShownFrame& shown, int n) {
    const BYTE* bits = shown.bits;
    if (!m_pass.plainFrame && m_switches.AnyOutput()) {
        BITMAPINFOHEADER source = shown.header;
        BITMAPINFOHEADER out = m_pass.geometry.output;
        bits = m_resizer.Resize(shown.bits, OutputBuffer(), &source, &out);
        if (!bits) return ResultCode::kMemory;
    }
    const auto interval = static_cast<unsigned>(std::max(m_switches.imageInterval, 1));
    const bool filesDue = !m_pass.analysis && static_cast<unsigned>(n) % interval == 0;
    const int code = OutputFrameRows({m_current, bits}, filesDue);
    if (code != 0) ShowFailedFrame();
    return code;
}

int CConversionRun::OutputFrameRows(const Frame& frame, bool filesDue) {
    if (m_bOutputsBeside) return PostFrame(frame, filesDue);
    if (filesDue) {
        bool refused = false;
        const int count = ImageNames(frame.index, &refused);
        for (int i = 0; i < count; ++i)
            if (!WriteImageFile(frame.bits, &m_pass.geometry.output, m_strImagePaths[i],
                                m_switches.jpegQuality))
                return ResultCode::kOutput;
        if (refused) return ResultCode::kOutput;
    }
    if (const int code = WriteMovieFrame(frame.bits)) return code;
    return OutputAudioForFrame();
}

void CConversionRun::PrepareFrame(const BYTE* bits, int place) {
    TALVERN_ASSERT_WORKER_THREAD();
    if (AviTakesFrames()) m_avi->PrepareFrame(bits, place);
}

int CConversionRun::WriteFrame(const BYTE* bits, int place) {
    TALVERN_ASSERT_WORKER_THREAD();
    return WriteMovieFrame(bits, place);
}

int CConversionRun::WriteMovieFrame(const BYTE* bits, int place) {
    if (AviTakesFrames() && m_avi->WriteFrameAt(bits, place) != 0) return ResultCode::kStreamWrite;
    if (m_switches.wmv && m_wmv->WriteVideoFrame(bits) != 0) return ResultCode::kStreamWrite;
    return 0;
}

int CConversionRun::ImageNames(int frame, bool* refused) {
    int count = 0;
    *refused = false;
    for (const ImageOutput& image : kImageOutputs) {
        if (!(m_switches.*image.on)) continue;
        wchar_t suffix[32];
        std::swprintf(suffix, std::size(suffix), image.suffix, frame + 1);
        std::wstring& path = m_strImagePaths[count];
        path.assign(m_switches.imagePrefix).append(suffix);
        if (IsTheMovie(path)) {
            *refused = true;
            break;
        }
        ++count;
    }
    return count;
}

int CConversionRun::PostFrame(const Frame& frame, bool filesDue) {
    // A failure among the frames before ends the run before this frame's outputs begin,
    // as it would in line.
    while (m_bWorkerPending && !m_outputWorker.WaitForSlot(5)) Pump();
    if (m_bWorkerPending && m_outputWorker.Failed()) return FinishWorkerFrames();
    bool refused = false;
    const int count = filesDue ? ImageNames(frame.index, &refused) : 0;
    const bool movies = m_switches.Movies();
    if (count == 0 && !refused && !movies) return 0;
    // The audio is read here, where its reader lives, and travels with the frame. A
    // read that fails still hands the frame over: in line its outputs come first.
    int audioBytes = 0;
    int64_t inLine = 0;
    const int read = movies ? ReadFrameAudio(&audioBytes, &inLine) : 0;
    CFrameOutputWorker::Frame post;
    post.index = frame.index;
    post.bits = frame.bits;
    post.header = m_pass.geometry.output;
    post.quality = m_switches.jpegQuality;
    post.paths = m_strImagePaths;
    post.count = count;
    post.refusedAfter = refused;
    post.writer = movies ? this : nullptr;
    post.audio = m_audio.GetData();
    post.audioBytes = audioBytes;
    post.source = this;
    if (!m_outputWorker.Post(post)) return ResultCode::kMemory;
    m_bWorkerPending = true;
    if (movies) {
        ++m_dueFrames;
        m_dueBytes += audioBytes;
    }
    if (read != 0) return read;
    return inLine > 0 ? WriteAudioInLine(inLine) : 0;
}

bool CConversionRun::GiveFrame(const BYTE* bits, int64_t bytes, std::vector<uint8_t>* storage,
                               size_t* rowsAt) {
    // Rows that are the reader's frame unchanged stay where they are, shown by the view
    // until the next frame is read, and the reader makes that one in the storage of a
    // slot the worker is done with. The reader refuses what is not its own frame.
    CDecMovie* reader = m_switches.reader;
    return reader && reader->TradeFrame(bits, bytes, storage, rowsAt);
}

int CConversionRun::ReadFrameAudio(int* bytes, int64_t* inLine) {
    *bytes = 0;
    *inLine = 0;
    if (!m_bDueAhead) return 0;
    // As the writer will count once the frame is written.
    const int64_t due = m_dueBasis.DueAfter(m_dueFrames + 1, m_dueBytes);
    if (due <= 0) return 0;
    // Pieces of a larger due alternate between the writers in line.
    if (due > AudioPieceBytes()) {
        *inLine = due;
        return 0;
    }
    return ReadAudioPiece(static_cast<int>(due), bytes);
}

int CConversionRun::WriteAudioInLine(int64_t due) {
    // The frame and every one before it are written first, as in line.
    while (!m_outputWorker.WaitForAll(5)) Pump();
    if (m_outputWorker.Failed()) return FinishWorkerFrames();
    m_bWorkerPending = false;
    const int code = WriteSourceAudio(due);
    TakeAudioDueBasis();  // the writers' own counts again
    return code;
}

int CConversionRun::WriteFrameAudio(const BYTE* pcm, int bytes) {
    TALVERN_ASSERT_WORKER_THREAD();
    if (m_nRunSilence > 0) return WriteSilence(m_nRunSilence);
    return bytes > 0 ? WriteAudioPiece(pcm, bytes) : 0;
}

int CConversionRun::FinishWorkerFrames() {
    TALVERN_ASSERT_UI_THREAD();
    if (!m_bWorkerPending) return 0;
    while (!m_outputWorker.WaitForAll(5)) Pump();
    m_bWorkerPending = false;
    if (!m_outputWorker.Failed()) return 0;
    m_failedFrame = m_outputWorker.FailedFrame();
    const int code = m_outputWorker.FailedCode();
    m_outputWorker.ClearFailure();
    ShowFailedFrame();
    return code;
}

void CConversionRun::ShowFailedFrame() {
    const int failed = std::exchange(m_failedFrame, -1);
    if (failed < 0 || failed == m_current || !m_host) return;
    // The failure is told over the frame that failed, which comes first.
    m_current = failed;
    ShownFrame shown;
    (void)m_host->ShowRunFrame(failed, &shown);
}

void CConversionRun::Abandon() {
    // The worker's frames are finished, not left half written behind the closed run.
    if (m_bWorkerPending) {
        while (!m_outputWorker.WaitForAll(100)) continue;
        m_bWorkerPending = false;
        m_outputWorker.ClearFailure();
    }
    // The exception that ended the run is what went wrong.
    (void)m_wmv->Close();
    (void)m_avi->Close();
}

// ---- Audio ----

int CConversionRun::OutputAudioForFrame() {
    if (m_switches.audio) {
        int due = 0;
        if (m_switches.wmv)
            due = m_wmv->GetAudioBytesDue();
        else if (m_switches.avi && m_nAudioChoice == kAudioRecompress)
            due = m_avi->GetAudioBytesDue();
        return due > 0 ? WriteSourceAudio(due) : 0;
    }
    // A movie without audio still gets a silent track in the WMV file.
    return m_switches.wmv ? WriteSilence(SilenceBytesPerFrame(m_switches.rate)) : 0;
}

int CConversionRun::WriteSourceAudio(int64_t due) {
    const int64_t piece = AudioPieceBytes();
    while (due > 0) {
        const int want = static_cast<int>(std::min(due, piece));
        int got = 0;
        if (const int code = ReadAudioPiece(want, &got)) return code;
        if (got == 0) return 0;
        if (const int code = WriteAudioPiece(m_audio.GetData(), got)) return code;
        // The rest is asked for at the next frame, and padded when the writers close.
        if (got < want) return 0;
        due -= got;
    }
    return 0;
}

int64_t CConversionRun::AudioPieceBytes() const {
    const WAVEFORMATEX* pcm = m_switches.audio->GetPCMFormat();
    const int64_t align = pcm && pcm->nBlockAlign > 0 ? pcm->nBlockAlign : 1;
    return std::max(kAudioPieceBytes / align * align, align);
}

int CConversionRun::ReadAudioPiece(int want, int* got) {
    *got = 0;
    CDecAVIAudioComp* audio = m_switches.audio;
    BYTE* buffer = m_audio.GetBuffer(want);
    if (!buffer || m_audio.GetCount() < want) return ResultCode::kMemory;
    const int read = audio->ReadPCM(buffer, want);
    // A decoder that fails ends the run; nothing stands in for the audio it lost.
    if (read < 0) return ResultCode::kStreamRead;
    const WAVEFORMATEX* pcm = audio->GetPCMFormat();
    CPCMWavVolume::ApplyVolume(buffer, read, m_switches.volume, pcm ? pcm->wBitsPerSample : 16);
    *got = read;
    return 0;
}

int CConversionRun::WriteAudioPiece(const BYTE* pcm, int bytes) {
    if (AviTakesFrames() && m_nAudioChoice == kAudioRecompress)
        if (const int code = m_avi->WriteAudio(pcm, bytes)) return code;
    if (m_switches.wmv)
        if (const int code = m_wmv->WriteAudio(pcm, bytes)) return code;
    return 0;
}

int CConversionRun::WriteSilence(int64_t bytes) {
    const int size = static_cast<int>(std::min(bytes, kAudioPieceBytes));
    if (size <= 0) return 0;
    if (m_silence.GetCount() < size) {
        if (!m_silence.Alloc(size) || m_silence.GetCount() < size) return ResultCode::kMemory;
        m_silence.FillAll(0);
    }
    for (int64_t left = bytes; left > 0; left -= size) {
        const int piece = static_cast<int>(std::min<int64_t>(left, size));
        if (const int code = m_wmv->WriteAudio(m_silence.GetData(), piece)) return code;
    }
    return 0;
}
