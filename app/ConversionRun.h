#pragma once
// A conversion run: the passes over the frames of the span, from the first frame to
// the last, and their outputs: the movie writers, the frame output worker and the frames
// in flight on it, the audio owed to the movie files, the names of a frame's image
// files and the buffers they all keep. The run's switches are a snapshot taken at
// Play; the run counts its frames itself and asks its host (the view) only to show a
// frame and whether to go on (IConversionRunHost). The worker's threads reach the run
// only through its frame writer below, never the view or the document.
//
// Threads: everything public runs on the UI thread. The frame writer's steps
// (PrepareFrame, WriteFrame, WriteFrameAudio) run on the worker's threads only; the
// writes under them also run on the UI thread when the outputs are in line. The
// writers and the audio bookkeeping are the worker's from a frame's hand-over until
// the run has seen every frame finished (FinishWorkerFrames, or the in-line audio's wait).
#include <cstdint>
#include <string>
#include <utility>

#include "app/ConversionRunHost.h"
#include "app/ViewRunHooks.h"
#include "foundation/MemBuffBase.h"
#include "foundation/MemBuffClassBase.h"
#include "image/FrameOutputWorker.h"
#include "image/ImgResize.h"
#include "image/ResImgFile.h"
#include "platform/win32/Win32Types.h"
#include "writers/AudioDue.h"
#include "writers/EncAVI2.h"
#include "writers/EncWMV.h"

class CDecAVIAudioComp;
class CDecMovie;
class CInfo;
class CWnd;

// Zero bytes of the silent audio a frame adds to a WMV file of a movie without audio:
// 48000 Hz, 16 bits, 2 channels, rounded up to whole 4-byte samples.
int64_t SilenceBytesPerFrame(double rate);

class CConversionRun : private CFrameOutputWorker::FrameWriter,
                       private CFrameOutputWorker::FrameSource {
public:
    // What a run does, fixed at Play: which outputs, the span, what the files are named
    // and made with, and the source's readers.
    struct Switches {
        bool bmp = false, jpg = false, tif = false, png = false;
        bool avi = false, wmv = false;
        // The span, inside the movie: the first frame and the last.
        int first = 0, last = 0;
        double rate = 0.0;
        int imageInterval = 1;
        int jpegQuality = 100;
        int volume = 100;
        std::wstring movie;
        // Folder and title the image files of a frame share.
        std::wstring imagePrefix;
        std::wstring aviPath, wmvPath;
        CDecAVIAudioComp* audio = nullptr;  // the source's audio, or null
        CDecMovie* reader = nullptr;        // the source's frames
        bool Movies() const { return avi || wmv; }
        bool AnyOutput() const { return Movies() || bmp || jpg || tif || png; }
    };
    // What the questions before a run are asked over and may change.
    struct Questions {
        CInfo* info = nullptr;                     // the overwrite policy and the WMV profile
        BITMAPINFOHEADER* outputHeader = nullptr;  // made to say what each frame holds
        ViewRunHooks* hooks = nullptr;
        CWnd* mainWindow = nullptr;  // the questions sit over it
        CWnd* view = nullptr;        // the WMV settings and the audio format chooser sit over it
    };
    // What closing the movie writers answered.
    struct Closed {
        int avi = 0;
        int wmv = 0;
    };

    CConversionRun() = default;
    CConversionRun(const CConversionRun&) = delete;
    CConversionRun& operator=(const CConversionRun&) = delete;

    // The AVI writer, which the stream copy writes with: a writer loads the compressor
    // and audio format settings when made and stores them when destroyed, so a second
    // one would undo what the first stored.
    CEncAVI2& Avi() { return *m_avi.operator->(); }
    // Outputs beside the run (the default) or all in line with it; the files are the same.
    void SetOutputsBeside(bool beside) { m_bOutputsBeside = beside; }

    // Takes the switches, asks every question of the outputs that are on, then creates
    // them; nothing is created or deleted on disk before the last question is answered.
    // 0, -2 when the user cancelled, or an error code; the writers are closed then.
    [[nodiscard]] int PrepareOutputs(const Switches& switches, const Questions& questions);
    // The passes over the span, two for a two-pass WMV file, then the source audio of
    // the frames written when it is copied as it is. 0 at the last frame or on a stop,
    // else the first error code; *reached: the last frame shown.
    [[nodiscard]] int Play(IConversionRunHost& host, int* reached);
    // Closes the movie writers; the WMV writer's own failure is told as the output's.
    Closed CloseWriters();
    // The run is in the analysis pass of a two-pass WMV file, which feeds the WMV writer
    // alone.
    bool InAnalysisPass() const { return m_pass.analysis; }
    // What the run was prepared with; the output paths as the questions left them.
    const Switches& GetSwitches() const { return m_switches; }
    // After a command threw: the frames in flight are finished and the writers closed.
    void Abandon();

    // One still image in the format of the path's extension.
    [[nodiscard]] BOOL WriteImageFile(const BYTE* bits, const BITMAPINFOHEADER* header,
                                      const std::wstring& path, int quality);
    // Whether path is the open movie itself, as IdentifyMovieFile last found it on disk.
    bool IsTheMovie(const std::wstring& path) const;
    void IdentifyMovieFile(const std::wstring& movie);

private:
    // A frame of the pass as it travels from step to step: its index in the movie and
    // its 24-bit output rows (valid until the next frame is read).
    struct Frame {
        int index;
        const BYTE* bits;
    };
    // What a pass works from, fixed when it begins.
    struct Pass {
        PassGeometry geometry;
        // The output frame is the frame on screen unchanged (size and clip).
        bool plainFrame = true;
        // The analysis pass of a two-pass WMV file: no image files, no AVI frames.
        bool analysis = false;
    };

    // ---- Before the frames (UI thread) ----
    [[nodiscard]] int AskQuestions(const Questions& questions);
    [[nodiscard]] int CreateWriters(BITMAPINFOHEADER* out);
    // Sets the source's audio to sample; what preparing its decoder answered.
    [[nodiscard]] int StartAudioAt(int sample);
    // The buffer a resized frame goes into, sized for the pass's output header; 0, 501,
    // or 502 when the writers were opened with another frame size.
    [[nodiscard]] int PrepareOutputBuffer();

    // ---- The passes (UI thread) ----
    [[nodiscard]] int RunPasses(int* reached);
    // One pass from the first frame of the span: its frames, then the wait for those
    // left to the worker; 0 at the last frame or on a stop, else the first error code.
    [[nodiscard]] int PlayLoop(int* reached);
    [[nodiscard]] int PassFrames(int* reached);
    // The pass's clip and size, its image names and the audio due taken from the
    // writers as they stand.
    [[nodiscard]] int BeginPass(bool analysis);
    // Per frame of a pass (n counts from 1): the output frame made from the frame
    // shown, then its image files when due, the frame of each movie output and the
    // audio that belongs to it; 0 or an error code, told over the frame that failed.
    [[nodiscard]] int OutputFrame(const ShownFrame& shown, int n);
    [[nodiscard]] int OutputFrameRows(const Frame& frame, bool filesDue);
    // Where the frame about to be output is resized into: with the outputs beside the
    // run, the place the worker takes it from (waiting, pumping, for one to be free), so
    // that handing it over copies nothing; else, or without memory, the run's buffer.
    BYTE* OutputBuffer();
    // Between two frames: the messages are pumped, and a pause is waited out once the
    // outputs of the frame shown are complete. 0, or the code of a frame whose outputs
    // failed.
    [[nodiscard]] int WaitWhilePaused();
    // One round of the host's message pump; the play state is what it answers.
    void Pump();
    bool Stopped() const { return m_state == PlayState::Stopped; }
    // Waits, pumping, for the frames handed to the worker. 0, or the code of the first
    // that failed (502 for an image file, 2006 for a movie frame, the writer's code for
    // its audio); that frame is then shown again, as when the run writes in line.
    [[nodiscard]] int FinishWorkerFrames();
    void ShowFailedFrame();

    // The worker's frame writer: off the UI thread, on the worker's threads.
    void PrepareFrame(const BYTE* bits, int place) override;
    int WriteFrame(const BYTE* bits, int place) override;
    int WriteFrameAudio(const BYTE* pcm, int bytes) override;
    // The worker's frame source: the source's reader, for a frame handed over as it
    // delivered it. On the UI thread, inside the hand-over.
    bool GiveFrame(const BYTE* bits, int64_t bytes, std::vector<uint8_t>* storage,
                   size_t* rowsAt) override;

    // Names the frame's image files into m_strImagePaths; how many may be written, and
    // whether a further one was refused because it is the open movie.
    int ImageNames(int frame, bool* refused);
    // Hands the frame's outputs to the worker, after a free slot: its image files, its
    // movie frames and the audio read for it here.
    [[nodiscard]] int PostFrame(const Frame& frame, bool filesDue);
    // The audio that belongs to the frame just output, written in line; 0 or an error code.
    [[nodiscard]] int OutputAudioForFrame();
    // On either thread: the worker's while frames are in flight, else the UI thread's.
    [[nodiscard]] int WriteMovieFrame(const BYTE* bits, int place = -1);
    [[nodiscard]] int WriteAudioPiece(const BYTE* pcm, int bytes);
    [[nodiscard]] int WriteSilence(int64_t bytes);
    [[nodiscard]] int WriteSourceAudio(int64_t due);
    // The source's audio in pieces of at most this many bytes, whole sample frames.
    int64_t AudioPieceBytes() const;
    // Reads up to want bytes of the source's PCM into m_audio at the run's volume.
    [[nodiscard]] int ReadAudioPiece(int want, int* got);
    // What the audio due of the pass is worked out from while the worker writes.
    void TakeAudioDueBasis();
    // Reads the audio due after the frame about to be handed over, when it fits in one
    // piece; a larger due is left in *inLine, to be written once the worker is done.
    [[nodiscard]] int ReadFrameAudio(int* bytes, int64_t* inLine);
    [[nodiscard]] int WriteAudioInLine(int64_t due);
    // Whether the AVI file takes frames in this pass: not in the analysis pass.
    bool AviTakesFrames() const { return m_switches.avi && !m_pass.analysis; }
    // Whether a movie output takes the source's audio decoded.
    bool NeedsPcm() const;

    Switches m_switches;
    Pass m_pass;
    IConversionRunHost* m_host = nullptr;  // while Play runs
    CWnd* m_boxOwner = nullptr;            // a box about the source's audio sits over it
    PlayState m_state = PlayState::Stopped;
    // The frame shown last, which the pass counts on from.
    int m_current = -1;
    int m_startSample = 0;
    bool m_twoPass = false;
    CMemBuffClassBaseConst<CEncWMVWMA> m_wmv;
    CMemBuffClassBaseConst<CEncAVI2> m_avi;
    // kAudioNone, kAudioRecompress or kAudioCopy: what the AVI file does with the audio.
    int m_nAudioChoice = 0;
    // What preparing the audio decoder answered for this run (0, 501 or 911).
    int m_nPcmResult = 0;
    BITMAPINFOHEADER m_writerHeader{};
    CImgResize m_resizer;
    CMemBuffBase<unsigned char> m_output;
    CMemBuffBase<unsigned char> m_silence;
    // The source audio of a frame, read in pieces of a bounded size.
    CMemBuffBase<unsigned char> m_audio;
    // Kept for every run: its writers keep their buffers between files.
    CResImgFile m_imageFiles;
    // Takes a frame's outputs while the next frames are read and shown.
    CFrameOutputWorker m_outputWorker;
    bool m_bOutputsBeside = true;
    bool m_bWorkerPending = false;
    int m_failedFrame = -1;
    // The audio due of a pass whose movie outputs are on the worker: the writer's own
    // counts when the pass began, plus the frames and audio handed over since.
    bool m_bDueAhead = false;
    AudioDueBasis m_dueBasis;
    int64_t m_dueFrames = 0;
    int64_t m_dueBytes = 0;
    // Silence per frame for a WMV file of a movie without audio; set per pass.
    int64_t m_nRunSilence = 0;
    // The names of a frame's image files, in the order they are written.
    std::wstring m_strImagePaths[CFrameOutputWorker::kMaxFiles];
    struct {
        bool known = false;
        uint64_t device = 0, inode = 0;
    } m_movieFile;
};
