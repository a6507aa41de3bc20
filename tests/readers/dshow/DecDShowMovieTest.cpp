/*
 * Tests the DirectShow movie reader on generated movies whose frames each carry their own index,
 * so a delivered picture is checked by reading that index back. One test opens a 25 fps file and
 * checks its size, timing, output format, frames read out of order and the state left after Close.
 * Another checks which stream is used and that audio-only files, a null name and an unwritten
 * named pipe are refused. A probe subclass sets the base reader's fields by hand and feeds
 * StoreSample samples longer and shorter than one frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "readers/DecDShowMovie.h"
#include "tests/platform/dshow/IndexMovie.h"
#include "tests/support/TestSupport.h"

namespace {

using talvern::test::IndexOfDib;
using talvern::test::MakeIndexMovie;
using talvern::test::TempDir;

// Each char becomes one wchar_t, with no decoding.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Returns -1 when GetFrame fails or gives no bits, else the index read from the picture;
// delivered, when given, gets GetFrame's own return so callers can check it apart from the
// picture.
int FrameIndex(CDecMovie& r, int n, int* delivered = nullptr) {
    void* bits = nullptr;
    const int got = r.GetFrame(n, &bits);
    if (delivered) *delivered = got;
    if (got < 0 || !bits) return -1;
    return IndexOfDib(static_cast<unsigned char*>(bits), r.GetWidth(), r.GetHeight());
}

TEST(DecDShowMovie, OpensAndDescribesTheVideo) {
    TempDir dir;
    const std::string path = (dir / "pal.avi").string();
    ASSERT_TRUE(MakeIndexMovie(path, 50, 30, "25", 10.0, "-c:v ffv1"));
    CDecDShowMovie r;
    ASSERT_EQ(r.Open(Wide(path).c_str()), 0);
    EXPECT_EQ(r.GetWidth(), 50);
    EXPECT_EQ(r.GetHeight(), 30);
    // 10,000,000 100-ns units a second divided by 25 frames gives 400000.
    EXPECT_EQ(r.GetFrameDuration(), 400000);
    EXPECT_DOUBLE_EQ(r.GetFrameRate(), 25.0);
    // 10 s at 25 fps is 250 frames, plus one makes 251.
    EXPECT_EQ(r.GetFrameCount(), 251);  // the duration's frames plus one
    // 50 pixels x 3 bytes is 150, padded to a multiple of 4 gives 152 bytes a row, for 30 rows.
    EXPECT_EQ(r.GetFrameBytes(), 30 * 152);
    BITMAPINFOHEADER h{};
    r.GetOutputFormat(&h);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biWidth, 50);
    EXPECT_EQ(h.biHeight, 30);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(r.GetAudioFormat(), nullptr);

    for (int n : {0, 1, 249, 100, 7}) EXPECT_EQ(FrameIndex(r, n), n) << n;

    r.Close();
    // After Close the rate reads -0.01 and GetFrame refuses with -1.
    EXPECT_DOUBLE_EQ(r.GetFrameRate(), -0.01);
    EXPECT_EQ(r.GetFrameDuration(), 0);
    void* bits = nullptr;
    EXPECT_EQ(r.GetFrame(0, &bits), -1);
}

TEST(DecDShowMovie, UsesTheFirstVideoStreamAndRefusesFilesWithout) {
    TempDir dir;
    const std::string av = (dir / "av.avi").string();
    ASSERT_TRUE(MakeIndexMovie(av, 64, 48, "25", 1.0, "-map 1:a -map 0:v -c:v ffv1 -c:a pcm_s16le",
                               "-f lavfi -i sine=duration=1"));
    CDecDShowMovie r;
    ASSERT_EQ(r.Open(Wide(av).c_str()), 0);
    EXPECT_EQ(FrameIndex(r, 12), 12);

    const std::string wav = (dir / "a.wav").string();
    ASSERT_EQ(talvern::test::RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=1 " +
                                        talvern::test::ShellQuote(wav)),
              0);
    CDecDShowMovie bad;
    EXPECT_EQ(bad.Open(Wide(wav).c_str()), 5008);
    EXPECT_DOUBLE_EQ(bad.GetFrameRate(), -0.01);
    EXPECT_EQ(bad.Open(nullptr), 5008);

    const auto fifo = dir / "pipe.avi";
    ASSERT_TRUE(talvern::test::MakeFifo(fifo));
    int rc = 0;
    // Opening a pipe that no one writes to must come back within two seconds, with the same
    // refusal as the audio-only file.
    EXPECT_TRUE(talvern::test::FinishesWithin(std::chrono::seconds(2), fifo,
                                              [&] { rc = bad.Open(Wide(fifo.string()).c_str()); }));
    EXPECT_EQ(rc, 5008);
}

// Reaches the sample store directly to check how it treats odd samples.
class StoreProbe : public CDecDShowBasicMovie {
public:
    // Open never opens anything; Size sets the fields by hand and fills the buffer with 0xEE so
    // bytes the store leaves alone stand out.
    int Open(const wchar_t*) override { return -1; }
    void Size(int w, int h) {
        m_width = w;
        m_height = h;
        m_rate = 25;
        m_scale = 1;
        m_frameBuffer.Alloc(GetFrameBytes());
        m_frameBuffer.FillAll(0xEE);
    }
    const unsigned char* Bits() const { return m_frameBuffer.GetData(); }
    int Delivered() const { return m_deliveredFrame; }
};

TEST(DecDShowBasicMovie, StoreSampleStaysInsideBothBuffers) {
    StoreProbe p;
    // Width 5 is 15 bytes a row, padded to 16; the 4 rows of |-4| give 64 bytes.
    p.Size(5, -4);  // a top-down height still sizes the frame by its rows
    const int bytes = p.GetFrameBytes();
    ASSERT_EQ(bytes, 4 * 16);

    std::vector<BYTE> longer(static_cast<size_t>(bytes) + 100, 0x11);
    // Time 2.0 s at rate 25 over scale 1 gives frame 50; only a frame's worth is copied, so the
    // buffer's last byte is 0x11.
    p.StoreSample(2.0, longer.data(), static_cast<long>(longer.size()));
    EXPECT_EQ(p.Delivered(), 50);
    EXPECT_EQ(p.Bits()[bytes - 1], 0x11);

    std::vector<BYTE> shorter(10, 0x22);
    // A negative time gives frame 0; only the 10 bytes given are copied, and byte 10 keeps the
    // 0x11 from before.
    p.StoreSample(-0.5, shorter.data(), static_cast<long>(shorter.size()));
    EXPECT_EQ(p.Delivered(), 0);
    EXPECT_EQ(p.Bits()[9], 0x22);
    EXPECT_EQ(p.Bits()[10], 0x11);
    EXPECT_EQ(p.WaitFrame(TRUE), 0);  // the store signalled the frame
}

}  // namespace
