/*
 * Hands frames from one producer to a pool of encoder threads and writes the results in the order
 * they were posted. Frames live in a ring of slots addressed by two counters under m_lock:
 * m_posted counts frames handed over, m_committed frames written, and each slot goes Free, Posted,
 * Encoding, Encoded, then Free again. Encoders take the oldest posted slot and encode outside the
 * lock; whichever finishes while nobody commits writes every leading Encoded slot in order. The
 * producer waits with WaitForSlot before posting and WaitForAll at the end; a write failure is
 * kept until ClearFailure.
 */
#include "image/FrameOutputWorker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "foundation/ResultCodes.h"
#include "platform/win32/Cores.h"
#include "platform/win32/ThreadRole.h"

CFrameOutputWorker::CFrameOutputWorker(int encoders)
    : m_encoders(std::clamp(encoders, 1, kMaxEncoders)),
      m_slots(static_cast<size_t>(m_encoders) + 1) {}

CFrameOutputWorker::~CFrameOutputWorker() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    // Encoders leave only when no posted frame remains, so destruction first finishes every frame
    // already posted.
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

int CFrameOutputWorker::DefaultEncoders() {
    // One fewer than the allowed cores: 8 give 7, and 1 gives 0, raised to 1 by the clamp.
    return std::clamp(AllowedCores() - 1, 1, kMaxEncoders);
}

bool CFrameOutputWorker::Post(const Frame& frame) {
    const BITMAPINFOHEADER& header = frame.header;
    const int count = frame.count, audioBytes = frame.audioBytes;
    // A negative height marks top-down rows; its magnitude sizes the frame, so -480 counts as 480.
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    const std::optional<int64_t> bytes = FrameBytes24(header.biWidth, height);
    if (!frame.bits || !bytes || count < 0 || count > kMaxFiles || audioBytes < 0 ||
        (audioBytes > 0 && !frame.audio))
        return false;
    std::unique_lock<std::mutex> hold(m_lock);
    Slot& slot = SlotOf(m_posted);
    // The next slot in the ring is still in use: the caller must wait with WaitForSlot and post
    // again.
    if (slot.state != State::Free) return false;
    hold.unlock();
    // A free slot is the caller's alone until it is handed over below.
    if (!TakeRows(slot, frame.bits, *bytes, frame.source)) return false;
    // GetBuffer never shrinks, and a failed growth empties the buffer, hence the count check.
    if (audioBytes > 0 && (!slot.audio.GetBuffer(audioBytes) || slot.audio.GetCount() < audioBytes))
        return false;
    if (audioBytes > 0)
        std::memcpy(slot.audio.GetData(), frame.audio, static_cast<size_t>(audioBytes));
    slot.audioBytes = audioBytes;
    slot.index = frame.index;
    slot.header = header;
    slot.quality = frame.quality;
    for (int i = 0; i < count; ++i)
        slot.paths[i].assign(frame.paths[i]);  // keeps each string's block
    slot.count = count;
    slot.refusedAfter = frame.refusedAfter;
    slot.writer = frame.writer;
    hold.lock();
    slot.state = State::Posted;
    ++m_posted;
    // Encoder threads start with the first posted frame, not in the constructor.
    if (m_threads.empty())
        for (int i = 0; i < m_encoders; ++i)
            m_threads.emplace_back(&CFrameOutputWorker::Encoder, this);
    hold.unlock();
    m_wake.notify_one();
    return true;
}

// Lends the rows of the next free slot so a frame can be drawn in place; posting with these rows
// then takes no copy. Returns null while the slot is busy or memory runs out.
BYTE* CFrameOutputWorker::NextFrameRows(const BITMAPINFOHEADER& header) {
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    const std::optional<int64_t> bytes = FrameBytes24(header.biWidth, height);
    if (!bytes) return nullptr;
    std::unique_lock<std::mutex> hold(m_lock);
    Slot& slot = SlotOf(m_posted);
    if (slot.state != State::Free) return nullptr;
    hold.unlock();
    return FitRows(slot, *bytes) ? slot.frame.data() + slot.rowsAt : nullptr;
}

bool CFrameOutputWorker::FitRows(Slot& slot, int64_t bytes) {
    const size_t need = slot.rowsAt + static_cast<size_t>(bytes);
    if (slot.frame.size() >= need) return true;
    try {
        slot.frame.resize(need);  // made with the first frames, then kept
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CFrameOutputWorker::TakeRows(Slot& slot, const BYTE* bits, int64_t bytes,
                                  FrameSource* source) {
    slot.bytes = bytes;
    // Made in place: the caller resized the frame into the slot.
    if (bits == Rows(slot) && slot.frame.size() >= slot.rowsAt + static_cast<size_t>(bytes))
        return true;
    // The source may place its own frame into the slot's vector and offset; that counts only if
    // bits then sit at the slot's rows with room for every byte.
    if (source && source->GiveFrame(bits, bytes, &slot.frame, &slot.rowsAt))
        return bits == Rows(slot) && slot.frame.size() >= slot.rowsAt + static_cast<size_t>(bytes);
    if (!FitRows(slot, bytes)) return false;
    std::memcpy(slot.frame.data() + slot.rowsAt, bits, static_cast<size_t>(bytes));
    return true;
}

bool CFrameOutputWorker::WaitForSlot(int milliseconds) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                              [this] { return SlotOf(m_posted).state == State::Free; });
}

bool CFrameOutputWorker::WaitForAll(int milliseconds) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                              [this] { return m_committed == m_posted; });
}

bool CFrameOutputWorker::Failed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failed;
}

int CFrameOutputWorker::FailedFrame() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failedFrame;
}

int CFrameOutputWorker::FailedCode() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failedCode;
}

void CFrameOutputWorker::ClearFailure() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_failed = false;
}

void CFrameOutputWorker::Encoder() {
    TALVERN_ASSERT_WORKER_THREAD();
    NameThisThread("tv-frameoutputs");
    // Each encoder keeps its own writers, with their library state and buffers.
    auto files = std::make_unique<CResImgFile>();
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        // The oldest frame not yet taken: frames are taken in the order handed over.
        Slot* next = nullptr;
        m_wake.wait(hold, [&] {
            for (uint64_t s = m_committed; s < m_posted && !next; ++s)
                if (SlotOf(s).state == State::Posted) next = &SlotOf(s);
            return next || m_quit;
        });
        if (!next) return;
        next->state = State::Encoding;
        hold.unlock();
        Encode(*next, *files);
        hold.lock();
        next->state = State::Encoded;
        // Only one thread commits at a time; a frame finished meanwhile stays Encoded and the
        // committing loop picks it up when it rechecks under the lock.
        if (!m_committing) CommitInOrder(hold);
    }
}

void CFrameOutputWorker::Encode(Slot& slot, CResImgFile& files) {
    TALVERN_ASSERT_WORKER_THREAD();
    for (int i = 0; i < slot.count; ++i) {
        if (!CResImgFile::EncodesApart(slot.paths[i].c_str())) continue;
        // Room for the frame as it came, which a compressed file seldom passes: the
        // block is made once, not grown file by file.
        const auto room = static_cast<size_t>(slot.bytes) + kHeaderRoom;
        if (slot.encoded[i].capacity() < room) slot.encoded[i].reserve(room);
        // Each file gets a fresh copy of the posted header, as the call receives it by non-const
        // pointer.
        BITMAPINFOHEADER header = slot.header;
        slot.encodedOk[i] = files.EncodeApart(&slot.encoded[i], Rows(slot), &header,
                                              slot.paths[i].c_str(), slot.quality);
    }
    if (slot.writer) slot.writer->PrepareFrame(Rows(slot), PlaceOf(slot));
}

void CFrameOutputWorker::CommitInOrder(std::unique_lock<std::mutex>& hold) {
    TALVERN_ASSERT_WORKER_THREAD();
    m_committing = true;
    while (m_committed < m_posted && SlotOf(m_committed).state == State::Encoded) {
        Slot& slot = SlotOf(m_committed);
        // After a failure later frames are not written, but their slots are still freed and
        // counted so waiters go on; the first failure's frame and code are kept.
        const bool write = !m_failed;
        hold.unlock();
        const int code = write ? WriteFrame(slot) : 0;
        hold.lock();
        if (code != 0) {
            m_failed = true;
            m_failedFrame = slot.index;
            m_failedCode = code;
        }
        slot.state = State::Free;
        ++m_committed;
        m_changed.notify_all();
    }
    m_committing = false;
}

int CFrameOutputWorker::WriteFrame(Slot& slot) {
    TALVERN_ASSERT_WORKER_THREAD();
    // Result: ResultCode::kOutput for a file, else the writer's frame code, else its audio code, 0
    // for success.
    if (!WriteFiles(slot)) return ResultCode::kOutput;
    if (!slot.writer) return 0;
    if (const int code = slot.writer->WriteFrame(Rows(slot), PlaceOf(slot))) return code;
    return slot.writer->WriteFrameAudio(slot.audio.GetData(), slot.audioBytes);
}

bool CFrameOutputWorker::WriteFiles(Slot& slot) {
    TALVERN_ASSERT_WORKER_THREAD();
    for (int i = 0; i < slot.count; ++i) {
        const wchar_t* path = slot.paths[i].c_str();
        if (!CResImgFile::EncodesApart(path)) {
            BITMAPINFOHEADER header = slot.header;
            // Formats that do not encode apart are written straight from the rows here.
            if (!m_direct.Save(Rows(slot), &header, path, slot.quality)) return false;
            continue;
        }
        // Opened only now, as the writer would have opened it: a name that cannot be
        // made fails here, after the files before it.
        if (!m_file.Open(path)) return false;
        const std::vector<BYTE>& bytes = slot.encoded[i];
        if (!slot.encodedOk[i] || !m_file.Write(bytes.data(), bytes.size())) {
            m_file.Abandon();
            return false;
        }
        if (!m_file.Close()) return false;
    }
    // With refusedAfter set the frame still writes its files, then reports a failure.
    return !slot.refusedAfter;
}
