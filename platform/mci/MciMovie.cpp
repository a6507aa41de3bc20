/*
 * Plays one movie file on a worker thread. Open reads the frame count and rate and, when it can,
 * opens the sound. PlayFrom, Resume, Stop and SeekTo stop any running thread before they touch the
 * reader, then set up or restart a run. A run fixes the clock's zero at a frame; the thread keeps
 * topping up the sound ring, works out which frame the clock has reached and shows it. The clock
 * is the sound played so far when sound is open; otherwise it is a steady clock that a stop pauses
 * and a resume continues.
 */
#include "platform/mci/MciMovie.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "foundation/PathUtil.h"
#include "platform/win32/ThreadRole.h"

namespace {

// PCM is read in chunks of about this many bytes, rounded to whole sample blocks.
constexpr size_t kPcmRead = 16384;
// The thread wakes at least this often, so the sound ring never waits long for more data.
constexpr auto kLongestWait = std::chrono::milliseconds(10);

}  // namespace

CMciMovie::~CMciMovie() {
    Close();
}

MCIERROR CMciMovie::Open(const wchar_t* path, IMciVideoSurface* surface) {
    Close();
    struct stat st;
    const std::string native = NativePath(path ? path : L"");
    // A bad path, a directory or a device is reported as not found before the reader tries the
    // file.
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return MCIERR_FILE_NOT_FOUND;
    if (m_reader.Open(path) != 0) return MCIERR_INVALID_FILE;
    const double fps = m_reader.GetFrameRate();
    // The rate must be positive and finite, since DueFrame multiplies by it and NextWait divides
    // by it; !(fps > 0) also rejects NaN.
    if (m_reader.GetFrameCount() <= 0 || !(fps > 0) || !std::isfinite(fps)) {
        m_reader.Close();
        return MCIERR_INVALID_FILE;
    }
    m_frameCount = m_reader.GetFrameCount();
    m_fps = fps;
    m_surface = surface;
    m_position = 0;
    m_finished = false;
    m_runReady = false;
    // Open succeeds even when the sound cannot be opened.
    OpenSound();
    return 0;
}

// Sound the audio device cannot take, or no audio device at all, leaves the movie
// without sound: its pictures then follow the steady clock.
void CMciMovie::OpenSound() {
    if (!m_reader.HasAudioStream() || !m_reader.GetAudioFormat()) return;
    m_reader.StartAudio(0);
    const WAVEFORMATEX* pcm = m_reader.GetPCMFormat();
    if (!pcm || !m_audio.Open(*pcm)) return;
    m_pcmBlock = std::max<size_t>(pcm->nBlockAlign, 1);
    // The buffer holds whole blocks plus one more: with a 4-byte block it is 16384 / 4 * 4 + 4 =
    // 16388 bytes.
    m_pcm.assign(kPcmRead / m_pcmBlock * m_pcmBlock + m_pcmBlock, 0);
}

void CMciMovie::Close() {
    // The thread is stopped first, because it reads from the reader and writes to the audio that
    // are closed next.
    StopThread();
    m_audio.Close();
    m_reader.Close();
    m_surface = nullptr;
    m_frameCount = 0;
    m_fps = 0;
    m_pcm.clear();
    m_position = 0;
}

MCIERROR CMciMovie::PlayFrom(int frame) {
    if (!IsOpen()) return MCIERR_INVALID_DEVICE_ID;
    if (frame < 0 || frame >= m_frameCount) return MCIERR_OUTOFRANGE;
    StopThread();
    PrepareRun(frame);
    StartThread();
    return 0;
}

MCIERROR CMciMovie::Resume() {
    if (!IsOpen()) return MCIERR_INVALID_DEVICE_ID;
    // Already playing, so there is nothing to do.
    if (m_running) return 0;
    StopThread();  // a play that ended by itself leaves its thread to join
    // A run that reached the end stays finished until PlayFrom or SeekTo.
    if (m_finished) return 0;
    // After a Stop the run is still ready, so the clock goes on from where it stopped; after a
    // seek a new run starts at m_position.
    if (!m_runReady) PrepareRun(m_position);
    StartThread();
    return 0;
}

MCIERROR CMciMovie::Stop() {
    if (!IsOpen()) return MCIERR_INVALID_DEVICE_ID;
    StopThread();
    return 0;
}

MCIERROR CMciMovie::SeekTo(int frame) {
    if (!IsOpen()) return MCIERR_INVALID_DEVICE_ID;
    if (frame < 0 || frame >= m_frameCount) return MCIERR_OUTOFRANGE;
    StopThread();
    m_audio.Reset();
    // The next Resume starts a new run at this frame.
    m_runReady = false;
    m_finished = false;
    m_position = frame;
    // The position is kept even when the frame cannot be shown.
    return ShowFrame(frame) ? 0 : MCIERR_INVALID_FILE;
}

// Clock zero at `frame`: the sound restarts at the sample of that frame and the
// ring is filled before the device starts, so the first sound heard is that frame's.
void CMciMovie::PrepareRun(int frame) {
    m_runStart = frame;
    // One frame before the start, so the first due frame counts as new and is shown.
    m_shown = frame - 1;
    m_position = frame;
    m_runReady = true;
    m_finished = false;
    m_steadyBefore = 0;
    m_soundDone = false;
    if (!m_audio.IsOpen()) return;
    m_audio.Reset();
    // The sound restarts at the sample of this frame, and FeedSound fills the ring before the
    // device starts.
    m_reader.StartAudio(m_reader.FrameToSample(frame));
    FeedSound();
}

void CMciMovie::StartThread() {
    m_stopRequested = false;
    // Set before the thread starts, so a Resume right after sees the movie as playing.
    m_running = true;
    m_steadyStart = std::chrono::steady_clock::now();
    m_steadyRunning = true;
    m_audio.Start();
    m_thread = std::thread(&CMciMovie::RunPlay, this);
}

void CMciMovie::StopThread() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, so the waiting thread's predicate cannot miss it between its check
        // and its wait.
        m_stopRequested = true;
    }
    m_wake.notify_all();
    // Joining first means the thread has stopped using the reader and the audio before they are
    // touched.
    if (m_thread.joinable()) m_thread.join();
    m_audio.Pause();
    // The steady time run so far is kept, so a resume after a stop continues the clock.
    if (m_steadyRunning) {
        const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - m_steadyStart;
        m_steadyBefore += ran.count();
    }
    m_steadyRunning = false;
    m_running = false;
}

void CMciMovie::RunPlay() {
    NameThisThread("tv-player");
    TALVERN_ASSERT_WORKER_THREAD();
    for (;;) {
        FeedSound();
        const int due = DueFrame();
        if (due >= m_frameCount) {
            // The last frame is shown even when the clock has passed it.
            if (m_shown < m_frameCount - 1) ShowFrame(m_frameCount - 1);
            m_finished = true;
            break;
        }
        if (due > m_shown) ShowFrame(due);
        std::unique_lock<std::mutex> lock(m_lock);
        // wait_for returns true only when a stop was requested; a timeout goes round the loop
        // again.
        if (m_wake.wait_for(lock, NextWait(), [this] { return m_stopRequested; })) break;
    }
    m_audio.Pause();
    // Tells Resume the run has ended; the next StopThread still joins this thread.
    m_running = false;
}

void CMciMovie::FeedSound() {
    if (!m_audio.IsOpen() || m_soundDone) return;
    for (;;) {
        // Rounded down to whole blocks: with 1003 bytes free and a 4-byte block, 1000 bytes are
        // read.
        const size_t room = std::min(m_audio.Space(), m_pcm.size()) / m_pcmBlock * m_pcmBlock;
        if (room == 0) return;
        const int got = m_reader.ReadPCM(m_pcm.data(), int(room));
        // Zero or less means the sound has ended; MarkEnd lets the audio clock count the silence
        // that follows as time.
        if (got <= 0) {
            m_soundDone = true;
            m_audio.MarkEnd();
            return;
        }
        m_audio.Write(m_pcm.data(), std::min(size_t(got), room));
    }
}

// A frame the reader cannot deliver is passed over; the previous picture stays.
bool CMciMovie::ShowFrame(int frame) {
    void* bits = nullptr;
    // The reader must return the frame that was asked for, together with its pixels.
    if (m_reader.GetFrame(frame, &bits) != frame || !bits) return false;
    m_shown = frame;
    m_position = frame;
    if (m_surface) {
        BITMAPINFOHEADER header{};
        m_reader.GetOutputFormat(&header);
        m_surface->ShowFrame(frame, header, bits);
    }
    return true;
}

double CMciMovie::Clock() const {
    // With sound open the time is the sound played so far, so the pictures follow the sound.
    if (m_audio.IsOpen()) return m_audio.Seconds();
    double seconds = m_steadyBefore;
    if (m_steadyRunning) {
        const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - m_steadyStart;
        seconds += ran.count();
    }
    return seconds;
}

int CMciMovie::DueFrame() const {
    // Example: start 10, 15 fps and a clock of 0.2 s give 3 frames, so frame 13 is due; the small
    // epsilon keeps 2.9999999 from rounding down to 2.
    const double frames = std::floor(Clock() * m_fps + 1e-6);
    // Capped at the frame count, which RunPlay takes as the end.
    return int(std::min(m_runStart + frames, double(m_frameCount)));
}

// Until the next frame is due, but never so long that the sound runs short.
std::chrono::milliseconds CMciMovie::NextWait() const {
    // Example: shown 13, start 10, 15 fps, clock 0.2 s. Frame 14 is due at 4/15 = 0.267 s, which
    // is 0.067 s or 67 ms away, and the wait is clamped to 10 ms.
    const double next = (m_shown + 1 - m_runStart) / m_fps - Clock();
    const auto ms = std::chrono::milliseconds(long(std::ceil(std::max(next, 0.0) * 1000)));
    // The 1 ms floor keeps a late frame from giving a wait of zero.
    return std::clamp(ms, std::chrono::milliseconds(1), kLongestWait);
}
