/*
 * Reads single video frames through a DirectShow media detector in bitmap-grab mode. Open clears
 * earlier state, reads the first video stream's size and frame duration, hooks the sample
 * grabber's buffer callback to this object and derives the frame count and rate. GetFrame seeks to
 * the frame's time and runs the graph. The grabber callback reaches StoreSample, which copies the
 * pixels into m_frameBuffer and signals m_frameReady, while WaitFrame waits for that signal. Two
 * events coordinate the calling thread and the callback: m_frameReady (a sample has arrived) and
 * m_resume (a callback held by m_hold may return). Each run ends with StopGraph.
 */
#include "readers/DecDShowMovie.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/StringChar.h"
#include "foundation/SysUtil.h"

// The static SampleCallback receives this object back through m_user. Rate and scale start at the
// values ResetClosedState restores.
CDecDShowBasicMovie::CDecDShowBasicMovie() {
    m_grabberCB.m_callback = SampleCallback;
    m_grabberCB.m_user = this;
    m_rate = 1;
    m_scale = -100;
}

CDecDShowBasicMovie::~CDecDShowBasicMovie() {
    // Called by qualified name, so this class's Close runs and not an override of a class derived
    // from it.
    CDecDShowBasicMovie::Close();
}

void CDecDShowBasicMovie::ResetClosedState() {
    m_frameDuration = 0;
    m_scale = -100;
    m_rate = 1;
}

// StopGraph comes first because it uses m_mediaControl, which is reset next. The base Close comes
// last and clears the shared headers.
void CDecDShowBasicMovie::Close() {
    StopGraph();
    m_mediaControl.reset();
    m_mediaSeeking.reset();
    m_grabberCB.Release();
    ResetClosedState();
    CDecMovie::Close();
}

int CDecDShowBasicMovie::GetFrame(int n, void** bits) {
    int r = Seek(n, TRUE);
    if (r == 0) r = WaitFrame(TRUE);
    StopGraph();
    m_frameReady.SetEvent();
    if (r != 0) return -1;
    *bits = m_frameBuffer.GetData();
    return m_deliveredFrame;
}

int64_t CDecDShowBasicMovie::GetFrameDuration() {
    return m_frameDuration;
}

int CDecDShowBasicMovie::Reserved2() {
    return 1;
}

// The position is in 100-ns units. The cast to 64 bits happens before the multiplication, so frame
// 30 with a frame duration of 333667 gives 10010010 without int overflow. m_hold is set even when
// the interfaces are missing and -1 is returned.
int CDecDShowBasicMovie::Seek(int frame, BOOL hold) {
    StopGraph();
    m_hold = hold;
    LONGLONG position = static_cast<int64_t>(frame) * m_frameDuration;
    if (!m_mediaSeeking || !m_mediaControl) return -1;
    if (FAILED(m_mediaSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning)))
        return -1;
    // The event is reset before Run, so WaitFrame sees only a sample from this run.
    m_frameReady.ResetEvent();
    return FAILED(m_mediaControl->Run()) ? -1 : 0;
}

// Only stores the sample. Sample-interval tracking is done only by OnSampleTimed.
void CDecDShowBasicMovie::OnSample(double sampleTime, BYTE* buffer, long length) {
    StoreSample(sampleTime, buffer, length);
}

// Besides storing, keeps the smallest positive gap between consecutive sample times.
// ProbeFrameDuration reads that minimum.
void CDecDShowBasicMovie::OnSampleTimed(double sampleTime, BYTE* buffer, long length) {
    OnSample(sampleTime, buffer, length);
    m_lastSampleTime = sampleTime;
    const double d = sampleTime - m_prevSampleTime;
    if (d > 0 && d < m_minSampleInterval) m_minSampleInterval = d;
    m_prevSampleTime = sampleTime;
    // Held at most as long as a frame is waited for: the graph here delivers on
    // the thread that would otherwise have to resume it.
    if (m_hold) m_resume.Wait(kFrameWaitMs);
}

// With keepHeld false, a callback held in OnSampleTimed is released first. Only a timeout counts
// as failure; any other wait result returns 0.
int CDecDShowBasicMovie::WaitFrame(BOOL keepHeld) {
    if (!keepHeld) m_resume.SetEvent();
    return m_frameReady.Wait(kFrameWaitMs) == WAIT_TIMEOUT ? -1 : 0;
}

// The sample is clipped to the frame buffer, and a shorter one is not read past
// its end. A time before the start (some streams begin below zero) is frame 0.
void CDecDShowBasicMovie::StoreSample(double sampleTime, BYTE* buffer, long length) {
    // Reset before the frame is signalled, so a held callback blocks until WaitFrame(FALSE) or
    // StopGraph sets m_resume.
    m_resume.ResetEvent();
    // The negated comparison also maps NaN to 0.
    if (!(sampleTime > 0.0)) sampleTime = 0.0;
    m_lastSampleTime = sampleTime;
    const double frame = GetFrameRate() * sampleTime + 0.5;
    // Clamped so that a very late time or a huge rate cannot overflow the int conversion.
    m_deliveredFrame = frame < static_cast<double>(INT_MAX) ? static_cast<int>(frame) : INT_MAX;
    int64_t bytes = GetFrameBytes();
    if (bytes > m_frameBuffer.GetCount()) bytes = m_frameBuffer.GetCount();
    if (bytes > length) bytes = length;
    if (buffer && bytes > 0 && m_frameBuffer.GetData())
        std::memcpy(m_frameBuffer.GetData(), buffer, static_cast<size_t>(bytes));
    // Signalled only after the copy, so a waiter never reads a partly written frame.
    m_frameReady.SetEvent();
}

// A frame duration that is already known (from the stream header or an earlier probe) is returned
// unchanged. Otherwise the graph plays from frame 0 without hold, and the smallest sample gap seen
// within kFrameWaitMs becomes the duration. The 500-second start value is a ceiling that any real
// gap lowers.
int64_t CDecDShowBasicMovie::ProbeFrameDuration() {
    if (m_frameDuration != 0) return m_frameDuration;
    m_minSampleInterval = 500.0;
    StopGraph();
    int r = Seek(0, FALSE);
    if (r == 0) {
        const DWORD start = GetTimeMs();
        // The loop ends when the time is up, or earlier when a wait times out. A timeout leaves r
        // at -1, so the probe fails.
        while (GetTimeMs() - start < kFrameWaitMs) {
            r = WaitFrame(TRUE);
            if (r != 0) break;
        }
    }
    StopGraph();
    if (r != 0) return -1;
    // Seconds to 100-ns units: a gap of 0.0333667 s gives 333667.
    m_frameDuration = static_cast<int64_t>(m_minSampleInterval * 10000000.0);
    return m_frameDuration;
}

// Clearing m_hold and setting m_resume releases any callback waiting in OnSampleTimed before the
// graph is stopped.
void CDecDShowBasicMovie::StopGraph() {
    m_hold = FALSE;
    m_resume.SetEvent();
    if (m_mediaControl) m_mediaControl->Stop();
}

// user is the object stored in m_grabberCB.m_user by the constructor. The value returned to the
// grabber callback object is always 0.
int CDecDShowBasicMovie::SampleCallback(double sampleTime, BYTE* buffer, long length, void* user) {
    static_cast<CDecDShowBasicMovie*>(user)->OnSample(sampleTime, buffer, length);
    return 0;
}

// Absolute values are used because a negative height marks a top-down bitmap. A size that
// FrameBytes24 gives no value for becomes 0, which makes ReadVideoType report kMemory.
int CDecDShowBasicMovie::GetFrameBytes() {
    return static_cast<int>(
        FrameBytes24(std::llabs(GetWidth()), std::llabs(GetHeight())).value_or(0));
}

CDecDShowMovie::~CDecDShowMovie() {
    CDecDShowMovie::Close();
}

// The base Close stops the graph and drops the control interfaces while m_graph still holds the
// graph. The graph is released last.
void CDecDShowMovie::Close() {
    CDecDShowBasicMovie::Close();
    m_graph.reset();
}

// Close first, so a second Open starts from the reset state. Each later step runs only if the one
// before returned 0, and the first non-zero code is returned.
int CDecDShowMovie::Open(const wchar_t* path) {
    Close();
    std::shared_ptr<IMediaDet> det = CreateMediaDet();
    if (!det) return ResultCode::kDirectShow;
    const CStringCharW name(path);
    if (!name.GetString() || FAILED(det->put_Filename(name.GetString())))
        return ResultCode::kDirectShow;
    int r = ReadVideoType(*det);
    if (r == 0) r = ConnectGrabber(*det);
    if (r == 0) r = ReadLength();
    return r;
}

// Takes the first video stream's size and frame duration and sizes the frame buffer.
int CDecDShowMovie::ReadVideoType(IMediaDet& det) {
    long count = 0;
    if (FAILED(det.get_OutputStreams(&count))) return ResultCode::kDirectShow;
    bool found = false;
    // The loop ends at the first video stream. Later streams are not examined.
    for (long i = 0; i < count && !found; ++i) {
        AM_MEDIA_TYPE mt{};
        if (FAILED(det.put_CurrentStream(i)) || FAILED(det.get_StreamMediaType(&mt)))
            return ResultCode::kDirectShow;
        // The cbFormat check ensures pbFormat holds a whole VIDEOINFOHEADER before it is copied.
        if (mt.majortype == MEDIATYPE_Video && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            VIDEOINFOHEADER vih;
            std::memcpy(&vih, mt.pbFormat, sizeof(vih));
            m_width = vih.bmiHeader.biWidth;
            m_height = vih.bmiHeader.biHeight;
            // AvgTimePerFrame is in 100-ns units and may be 0. ReadLength refuses 0 later.
            m_frameDuration = vih.AvgTimePerFrame;
            m_frameHeader = MakeBitmapInfoHeader24(m_width, m_height);
            // Cleared once: a sample shorter than a frame, or none yet, leaves the rest as it was.
            if (m_frameBuffer.Alloc(GetFrameBytes())) m_frameBuffer.FillAll(0);
            found = true;
        }
        FreeMediaType(mt);
    }
    if (!found) return ResultCode::kDirectShow;
    // This covers a failed Alloc and a zero frame size.
    if (!m_frameBuffer.GetData() || m_frameBuffer.GetCount() < GetFrameBytes())
        return ResultCode::kMemory;
    return 0;
}

// Bitmap-grab mode: the grabber calls back with whole buffers, one per run; the
// graph it sits in is kept for seeking and running.
int CDecDShowMovie::ConnectGrabber(IMediaDet& det) {
    // Bitmap-grab mode is entered at time 0.0.
    if (FAILED(det.EnterBitmapGrabMode(0.0))) return ResultCode::kDirectShow;
    std::shared_ptr<ISampleGrabber> grabber;
    if (FAILED(det.GetSampleGrabber(&grabber)) || !grabber) return ResultCode::kDirectShow;
    const auto filter = std::dynamic_pointer_cast<IBaseFilter>(grabber);
    // One-shot with buffering off: each Run delivers one buffer to BufferCB, selected by callback
    // type 1, and then the grabber stops delivering.
    if (!filter || FAILED(grabber->SetCallback(&m_grabberCB, 1)) ||
        FAILED(grabber->SetOneShot(TRUE)) || FAILED(grabber->SetBufferSamples(FALSE)))
        return ResultCode::kDirectShow;
    FILTER_INFO info;
    if (FAILED(filter->QueryFilterInfo(&info)) || !info.pGraph) return ResultCode::kDirectShow;
    // The graph the grabber filter belongs to is kept, and seeking and control are taken from it.
    m_graph = info.pGraph;
    m_mediaSeeking = std::dynamic_pointer_cast<IMediaSeeking>(m_graph);
    m_mediaControl = std::dynamic_pointer_cast<IMediaControl>(m_graph);
    if (!m_mediaSeeking || !m_mediaControl) return ResultCode::kDirectShow;
    // Stopped so that nothing runs until the first Seek.
    m_mediaControl->Stop();
    return 0;
}

// Frame count and rate from the duration and the frame duration. A frame duration
// that does not fit the 32-bit scale is refused like a missing one.
int CDecDShowMovie::ReadLength() {
    double seconds = 0.0;
    // A graph without IMediaPosition leaves seconds at 0, which gives a frame count of 1.
    if (const auto position = std::dynamic_pointer_cast<IMediaPosition>(m_graph))
        position->get_Duration(&seconds);
    LONGLONG duration = 0;
    if (FAILED(m_mediaSeeking->GetDuration(&duration))) return ResultCode::kDirectShow;
    LONGLONG start = 0;
    // Selects the whole stream, from 0 to its duration.
    if (FAILED(m_mediaSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &duration,
                                            AM_SEEKING_AbsolutePositioning)))
        return ResultCode::kDirectShow;
    const int64_t fd = GetFrameDuration();
    if (fd <= 0 || fd > INT_MAX) return -1;
    // For example, 10.0 s with a frame duration of 333667 gives 10 / 333667 × 10000000 ≈ 299.7.
    // The cast gives 299, and the count is 300.
    const double frames = seconds / static_cast<double>(fd) * 10000000.0;
    if (!(frames >= 0.0) || frames >= static_cast<double>(INT_MAX)) return -1;
    m_frameCount = static_cast<int>(frames) + 1;
    // GetFrameRate then returns 10000000 / 333667 ≈ 29.97 frames per second.
    m_rate = 10000000;
    m_scale = static_cast<int32_t>(fd);
    return 0;
}
