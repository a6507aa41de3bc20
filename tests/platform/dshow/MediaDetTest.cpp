/*
 * Checks the media detector and the frame graph it builds for bitmap grabbing. First, put_Filename
 * must refuse anything but a local movie file, and must give up in time on a header with a huge
 * format block. Graph::Open sets the file, enters bitmap grab mode, installs a Recorder as the
 * grabber's buffer callback, and takes the control, seeking and position interfaces from the
 * grabber filter's graph. GrabAt then stops, seeks and runs once, reading the frame index the
 * Recorder got from that run. The tests drive it with movies whose pixels encode their frame
 * number, both at 29.97 fps and with reordered inter-coded frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dshow/DShowInterfaces.h"
#include "tests/platform/dshow/IndexMovie.h"
#include "tests/support/TestSupport.h"

namespace {

using talvern::test::RunCommand;
using talvern::test::ShellQuote;
using talvern::test::TempDir;

constexpr int kW = 64;
constexpr int kH = 48;
// DIB rows are padded to a multiple of 4 bytes: 64 * 3 = 192, and (192 + 3) & ~3 stays 192.
constexpr long kRow = (kW * 3 + 3) & ~3;

bool MakeIndexMovie(const std::string& path, const std::string& rate, double seconds,
                    const std::string& codecArgs, const std::string& extra = "") {
    // Every movie in this file is kW x kH. Only the rate, the length and the encoder arguments
    // vary.
    return talvern::test::MakeIndexMovie(path, kW, kH, rate, seconds, codecArgs, extra);
}

struct Delivery {
    double time;
    int index;  // from the top-left pixel; -1 when the rows are not laid out bottom-up
};

// The Recorder lives inside Graph and is not reference counted: AddRef and Release return
// constants, and QueryInterface answers nothing.
class Recorder : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    // BufferCB is the callback chosen by SetCallback(&recorder, 1). It records the buffer length
    // and the index read from the pixels.
    HRESULT BufferCB(double time, BYTE* buf, long length) override {
        lengths.push_back(length);
        deliveries.push_back({time, talvern::test::IndexOfDib(buf, kW, kH)});
        return S_OK;
    }
    std::vector<Delivery> deliveries;
    std::vector<long> lengths;
};

struct Graph {
    std::shared_ptr<IMediaDet> det;
    std::shared_ptr<IMediaControl> control;
    std::shared_ptr<IMediaSeeking> seeking;
    std::shared_ptr<IMediaPosition> position;
    Recorder recorder;

    // The steps must run in this order: the grabber only exists after the file is set and grab
    // mode is entered. The graph is reached through the grabber's FILTER_INFO.
    bool Open(const std::string& path) {
        det = CreateMediaDet();
        const std::wstring wide(path.begin(), path.end());
        if (!det || det->put_Filename(wide.c_str()) != S_OK) return false;
        if (det->EnterBitmapGrabMode(0.0) != S_OK) return false;
        std::shared_ptr<ISampleGrabber> grabber;
        if (det->GetSampleGrabber(&grabber) != S_OK) return false;
        grabber->SetCallback(&recorder, 1);
        FILTER_INFO info;
        if (std::dynamic_pointer_cast<IBaseFilter>(grabber)->QueryFilterInfo(&info) != S_OK)
            return false;
        control = std::dynamic_pointer_cast<IMediaControl>(info.pGraph);
        seeking = std::dynamic_pointer_cast<IMediaSeeking>(info.pGraph);
        position = std::dynamic_pointer_cast<IMediaPosition>(info.pGraph);
        return control && seeking && position;
    }
    // The index delivered by one run at time t, -2 when nothing came.
    int GrabAt(LONGLONG t) {
        // Stopping first makes the following Run a new run, since a second Run without a stop
        // delivers nothing.
        control->Stop();
        const size_t before = recorder.deliveries.size();
        // A failed seek or run gives -3, which no frame index can equal.
        if (seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning) != S_OK ||
            control->Run() != S_OK)
            return -3;
        // The count is read right after Run returns, so the delivery must happen inside Run.
        if (recorder.deliveries.size() == before) return -2;
        // One run must deliver exactly one frame.
        EXPECT_EQ(recorder.deliveries.size(), before + 1);
        return recorder.deliveries.back().index;
    }
};

// Names are file names, never URLs of other protocols, even when those would
// reach a readable movie.
TEST(MediaDet, RefusesWhatIsNotALocalMovie) {
    TempDir dir;
    const std::string movie = (dir / "m.avi").string();
    ASSERT_TRUE(MakeIndexMovie(movie, "25", 0.2, "-c:v ffv1"));
    const std::string text = (dir / "notes.avi").string();
    ASSERT_TRUE(talvern::test::WriteFileBytes(text, std::string(4096, 'x')));
    // The names are a text file with a movie extension, a missing file, an http URL, and
    // libavformat's concat: and subfile protocols wrapping a readable movie. Each must be refused,
    // and so must the calls that follow on the same detector.
    for (const std::string& name :
         {text, (dir / "missing.avi").string(), std::string("http://127.0.0.1:9/a.avi"),
          "concat:" + movie, "subfile,,start,0,end,0,,:" + movie}) {
        auto det = CreateMediaDet();
        const std::wstring wide(name.begin(), name.end());
        EXPECT_NE(det->put_Filename(wide.c_str()), S_OK) << name;
        long count = 0;
        EXPECT_NE(det->get_OutputStreams(&count), S_OK) << name;
        EXPECT_NE(det->EnterBitmapGrabMode(0.0), S_OK) << name;
    }
    // The same movie by its plain path is accepted, so the refusals above come from the names, not
    // from the movie.
    auto det = CreateMediaDet();
    const std::wstring wide(movie.begin(), movie.end());
    EXPECT_EQ(det->put_Filename(wide.c_str()), S_OK);
}

// A header list that really holds a 2 GiB format block (sparse on disk) used to keep
// libavformat walking it for minutes; the open now gives up at its deadline.
TEST(MediaDet, AHugeHeaderIsGivenUpAtTheOpenDeadline) {
    TempDir dir;
    const std::string path = (dir / "huge.avi").string();
    // le32 takes the four bytes of v as they are stored in memory.
    const auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // This is 2147483648 - 4096 = 2147479552 bytes of declared format data.
    const uint32_t strf = (2u << 30) - 4096;
    const std::string avih = "avih" + le32(56) + le32(40000) + std::string(8, '\0') + le32(0x10) +
                             le32(10) + le32(0) + le32(1) + le32(0) + le32(kW) + le32(kH) +
                             std::string(16, '\0');
    const std::string strh = "strh" + le32(56) + "vidsDIB " + std::string(12, '\0') + le32(1) +
                             le32(25) + le32(0) + le32(10) + std::string(20, '\0');
    // The strl size covers its own tag (4), the strh chunk (8 + 56 = 64), the strf header (8), and
    // strf bytes of data.
    const std::string strl = "LIST" + le32(4 + 64 + 8 + strf) + "strl" + strh + "strf" + le32(strf);
    // strl.size() holds the strl list without its format body, so strf is added to reach the full
    // hdrl length.
    const uint32_t hdrl = 4 + uint32_t(avih.size() + strl.size()) + strf;
    const std::string head =
        "RIFF" + le32(0xFFFFFFF0u) + "AVI LIST" + le32(hdrl) + "hdrl" + avih + strl;
    ASSERT_TRUE(talvern::test::WriteFileBytes(path, head));
    // resize_file extends the file with zero bytes up to the end of the format block without
    // writing them.
    std::filesystem::resize_file(path, head.size() + strf);
    {
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        // A movi list with one 16-byte 00db chunk follows the huge header.
        tail << "LIST" << le32(4 + 8 + 16) << "movi00db" << le32(16) << std::string(16, '\x10');
    }
    auto det = CreateMediaDet();
    const std::wstring wide(path.begin(), path.end());
    // Only the time is checked: put_Filename must return within 20 s, whatever it returns.
    EXPECT_TRUE(talvern::test::FinishesWithin(std::chrono::seconds(20), {},
                                              [det, wide] { det->put_Filename(wide.c_str()); }));
}

// Positions of n x AvgTimePerFrame drift from 29.97 fps frame times; each run must
// still bring frame n, in any order of requests, once per run.
TEST(FrameGraph, DeliversTheNearestFrameOncePerRun) {
    TempDir dir;
    const std::string path = (dir / "ntsc.avi").string();
    // 10.01 s at 30000/1001 fps is 300 frames. The duration comes in 100 ns units, so 10.01 s
    // reads as 100100000.
    ASSERT_TRUE(MakeIndexMovie(path, "30000/1001", 10.01, "-c:v ffv1"));
    Graph g;
    ASSERT_TRUE(g.Open(path));
    LONGLONG duration = 0;
    ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 100100000);
    double seconds = 0;
    ASSERT_EQ(g.position->get_Duration(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 10.01);

    // One frame lasts 1001/30000 s, which is 333666.67 units, rounded up to 333667. At n = 299 the
    // request lies about 100 units past the frame's exact time.
    constexpr LONGLONG kFrame = 333667;
    for (int n : {0, 1, 2, 3, 150, 149, 299, 298, 297, 12, 13, 200, 250, 5})
        EXPECT_EQ(g.GrabAt(n * kFrame), n) << n;
    // Times between two frames go to the nearer one.
    EXPECT_EQ(g.GrabAt(40 * kFrame + kFrame / 3), 40);
    EXPECT_EQ(g.GrabAt(40 * kFrame + 2 * kFrame / 3), 41);
    // The reported time is frame 41's own time, 41 * 1001 / 30000 ≈ 1.36803 s, not the requested
    // position.
    EXPECT_NEAR(g.recorder.deliveries.back().time, 41 * 1001 / 30000.0, 1e-6);
    // The buffer holds every padded row: 192 * 48 = 9216 bytes.
    EXPECT_EQ(g.recorder.lengths.back(), kRow * kH);

    // A second run without a stop delivers nothing more.
    const size_t before = g.recorder.deliveries.size();
    EXPECT_EQ(g.control->Run(), S_OK);
    EXPECT_EQ(g.recorder.deliveries.size(), before);
}

// Inter-coded video with reordered frames: every frame reachable from anywhere.
TEST(FrameGraph, RandomAccessIntoReorderedInterFrames) {
    TempDir dir;
    for (const char* name : {"b.mkv", "b.mp4"}) {
        const std::string path = (dir / name).string();
        // libx264rgb at qp 0 is lossless, so the index pixels survive. -bf 3 reorders frames, and
        // -g 12 spaces key frames 12 apart. 4 s at 25 fps gives 100 frames, and n * 400000 units
        // is n / 25 s.
        ASSERT_TRUE(MakeIndexMovie(path, "25", 4.0, "-c:v libx264rgb -qp 0 -bf 3 -g 12"));
        Graph g;
        ASSERT_TRUE(g.Open(path));
        for (int n : {0, 99, 50, 51, 13, 12, 11, 98, 97, 60, 1, 2, 24, 36})
            EXPECT_EQ(g.GrabAt(n * 400000LL), n) << name << " " << n;
    }
}

}  // namespace
