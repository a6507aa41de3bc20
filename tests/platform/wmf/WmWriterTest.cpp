/*
 * Tests a Windows Media writer through its IWMWriter interface. Most tests build a writer, give it
 * the one-stream profile from VideoProfile, type input 0 with SetVideo and name an output file.
 * They then write one sample with WriteBytes between BeginWriting and EndWriting. The written
 * files are judged by running ffmpeg or ffprobe and reading what they print. Other tests check the
 * call order the writer enforces, including through its preprocessing interface, and how
 * AllocateSample reuses released buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wmf/WmWriter.h"
#include "tests/support/TestSupport.h"

namespace {

using talvern::test::ReadFileBytes;
using talvern::test::RunCommand;
using talvern::test::ShellQuote;
using talvern::test::TempDir;

// Width and height of every test frame in pixels. Being even, it splits into two 16-row colour
// halves and into 16×16 chroma planes for the 4:2:0 layouts.
constexpr int kSide = 32;

// Builds a profile with one WMV2 video stream at 2,000,000 bits per second. A vbrQuality of 0
// turns VBR off; any other value makes the stream quality-based at that quality. The caller holds
// the returned reference and releases it.
IWMProfile* VideoProfile(DWORD vbrQuality = 100) {
    IWMProfile* p = IWMProfile::Create();
    WmStreamConfig v;
    v.majorType = WMMEDIATYPE_Video;
    v.bitrate = 2000000;
    v.vbr = vbrQuality != 0;
    v.vbrQuality = vbrQuality;
    v.fourcc = MAKEFOURCC('W', 'M', 'V', '2');
    p->streams.push_back(v);
    return p;
}

// Describes a kSide-wide frame of the given subtype, compression, bit count and height on input 0,
// at 400000 hundred-nanosecond units (40 ms) per frame. It returns the first failing HRESULT, so
// tests can expect a particular rejection.
HRESULT SetVideo(IWMWriter* w, const GUID& subtype, DWORD compression, WORD bits, LONG height) {
    WMVIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = 400000;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = kSide;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biBitCount = bits;
    vih.bmiHeader.biCompression = compression;
    WM_MEDIA_TYPE t{};
    t.majortype = WMMEDIATYPE_Video;
    t.subtype = subtype;
    t.formattype = WMFORMAT_VideoInfo;
    t.cbFormat = sizeof vih;
    // The format points at the local header, so this media type is only valid until SetVideo
    // returns.
    t.pbFormat = reinterpret_cast<BYTE*>(&vih);
    IWMInputMediaProps* props = nullptr;
    HRESULT hr = w->GetInputProps(0, &props);
    if (SUCCEEDED(hr)) hr = props->SetMediaType(&t);
    if (SUCCEEDED(hr)) hr = w->SetInputProps(0, props);
    // Runs on every path, so the props object is dropped even when SetMediaType or SetInputProps
    // failed.
    WmSafeRelease(props);
    return hr;
}

// Allocates a sample exactly bytes.size() long, copies the bytes in and writes it to input 0 at
// `time` with no flags. Its result is the AllocateSample error, if any, else the WriteSample
// result.
HRESULT WriteBytes(IWMWriter* w, const std::vector<BYTE>& bytes, QWORD time = 0) {
    INSSBuffer* s = nullptr;
    HRESULT hr = w->AllocateSample(static_cast<DWORD>(bytes.size()), &s);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    s->GetBufferAndLength(&data, &length);
    std::memcpy(data, bytes.data(), bytes.size());
    hr = w->WriteSample(0, time, 0, s);
    s->Release();
    return hr;
}

// One frame, top half red and bottom half blue, in the layout of each input format.
struct Layout {
    // Used both as the SCOPED_TRACE label and as the output file's stem.
    const char* name;
    GUID subtype;
    // BI_RGB for the RGB layouts, otherwise the layout's FOURCC.
    DWORD compression;
    // 12 for the planar 4:2:0 layouts, 16 for the packed 4:2:2 ones and RGB555.
    WORD bits;
    LONG height;  // negative: RGB rows top-down
};

// topRow says whether a stored row belongs to the picture's top half. For bottom-up RGB (positive
// height) the top is stored last: stored row 20 gives 20 >= 16, so it is red. Top-down RGB and
// every YUV layout store the top first, so rows 0 to 15 are red.
std::vector<BYTE> RedOverBlue(const Layout& l) {
    std::vector<BYTE> f;
    auto topRow = [&](int storedRow) {
        return l.height > 0 && l.compression == BI_RGB ? storedRow >= kSide / 2
                                                       : storedRow < kSide / 2;
    };
    if (l.compression == BI_RGB) {
        const int row = static_cast<int>(DibRowBytes(kSide, l.bits));
        // Zero-filled, so green, any fourth pixel byte and any row padding stay 0.
        f.assign(row * kSide, 0);
        for (int y = 0; y < kSide; ++y) {
            const bool red = topRow(y);
            for (int x = 0; x < kSide; ++x) {
                BYTE* p = &f[y * row + x * (l.bits / 8)];
                if (l.bits == 16) {
                    // In RGB555, 0x7C00 fills the five red bits and 0x001F the five blue bits. The
                    // value is stored low byte first.
                    const WORD v = red ? 0x7C00 : 0x001F;
                    p[0] = v & 0xFF;
                    p[1] = v >> 8;
                } else {
                    p[0] = red ? 0 : 255;  // blue
                    p[2] = red ? 255 : 0;  // red
                }
            }
        }
        return f;
    }
    // Luma and chroma bytes for the red half and for the blue half.
    const BYTE yR = 81, uR = 90, vR = 240, yB = 41, uB = 240, vB = 110;
    const FOURCC c = l.compression;
    if (c == MAKEFOURCC('I', '4', '2', '0') || c == MAKEFOURCC('Y', 'V', '1', '2')) {
        const bool yv12 = c == MAKEFOURCC('Y', 'V', '1', '2');
        // Planar layouts start with a full-resolution Y plane of kSide bytes per row.
        for (int y = 0; y < kSide; ++y) f.insert(f.end(), kSide, topRow(y) ? yR : yB);
        for (int plane = 0; plane < 2; ++plane) {
            // YV12 puts V in the first chroma plane and I420 puts U there, so plane 0 is V only
            // when yv12 is set.
            const bool isV = (plane == 0) == yv12;
            for (int y = 0; y < kSide / 2; ++y) {
                // Chroma row y covers luma rows 2y and 2y+1. Each plane is 16×16, giving 1024 +
                // 2×256 = 1536 bytes, or 12 bits per pixel.
                const bool red = topRow(y * 2);
                f.insert(f.end(), kSide / 2, isV ? (red ? vR : vB) : (red ? uR : uB));
            }
        }
        return f;
    }
    // Packed 4:2:2: each 4-byte group covers two pixels sharing U and V. That gives 16 groups, or
    // 64 bytes, per row, with the byte order picked by the FOURCC.
    for (int y = 0; y < kSide; ++y) {
        const bool red = topRow(y);
        const BYTE Y = red ? yR : yB, U = red ? uR : uB, V = red ? vR : vB;
        for (int x = 0; x < kSide; x += 2) {
            if (c == MAKEFOURCC('Y', 'U', 'Y', '2')) f.insert(f.end(), {Y, U, Y, V});
            if (c == MAKEFOURCC('U', 'Y', 'V', 'Y')) f.insert(f.end(), {U, Y, V, Y});
            if (c == MAKEFOURCC('Y', 'V', 'Y', 'U')) f.insert(f.end(), {Y, V, Y, U});
        }
    }
    return f;
}

// Writes one red-over-blue frame in each of nine input layouts and decodes it back to rgb24, top
// row first. If any layout comes out flipped or with its chroma swapped, the pixel checks fail.
TEST(WmWriter, EveryInputLayoutKeepsItsPictureUpright) {
    const FOURCC i420 = MAKEFOURCC('I', '4', '2', '0'), yv12 = MAKEFOURCC('Y', 'V', '1', '2');
    const FOURCC yuy2 = MAKEFOURCC('Y', 'U', 'Y', '2'), uyvy = MAKEFOURCC('U', 'Y', 'V', 'Y');
    const FOURCC yvyu = MAKEFOURCC('Y', 'V', 'Y', 'U');
    const Layout layouts[] = {
        {"rgb24 bottom-up", MEDIASUBTYPE_RGB24, BI_RGB, 24, kSide},
        {"rgb24 top-down", MEDIASUBTYPE_RGB24, BI_RGB, 24, -kSide},
        {"rgb32", MEDIASUBTYPE_RGB32, BI_RGB, 32, kSide},
        {"rgb555", MEDIASUBTYPE_RGB555, BI_RGB, 16, kSide},
        {"i420", GuidFromFourcc(i420), i420, 12, kSide},
        {"yv12", GuidFromFourcc(yv12), yv12, 12, kSide},
        {"yuy2", GuidFromFourcc(yuy2), yuy2, 16, kSide},
        {"uyvy", GuidFromFourcc(uyvy), uyvy, 16, kSide},
        {"yvyu", GuidFromFourcc(yvyu), yvyu, 16, kSide},
    };
    TempDir dir;
    for (const Layout& l : layouts) {
        // A failure names its layout; an ASSERT failure ends the whole loop.
        SCOPED_TRACE(l.name);
        const std::string path = (dir / (std::string(l.name) + ".wmv")).string();
        IWMWriter* w = nullptr;
        ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &w));
        IWMProfile* profile = VideoProfile();
        ASSERT_EQ(S_OK, w->SetProfile(profile));
        profile->Release();
        ASSERT_EQ(S_OK, SetVideo(w, l.subtype, l.compression, l.bits, l.height));
        ASSERT_EQ(S_OK, w->SetOutputFilename(std::wstring(path.begin(), path.end()).c_str()));
        ASSERT_EQ(S_OK, w->BeginWriting());
        ASSERT_EQ(S_OK, WriteBytes(w, RedOverBlue(l)));
        ASSERT_EQ(S_OK, w->EndWriting());
        w->Release();
        std::string rgb;
        // Only the first frame is decoded, as packed rgb24, so the output must be 32×32×3 = 3072
        // bytes.
        RunCommand(
            "ffmpeg -v error -i " + ShellQuote(path) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
            &rgb);
        ASSERT_EQ(static_cast<size_t>(kSide * kSide * 3), rgb.size());
        auto at = [&](int x, int y, int c) {
            return static_cast<BYTE>(rgb[(y * kSide + x) * 3 + c]);
        };
        // Channel 0 is red and channel 2 is blue. Rows 4 and 27 sit well inside each half, away
        // from row 16, and the 180/80 limits leave room for lossy coding error.
        EXPECT_GT(at(8, 4, 0), 180);  // top: red
        EXPECT_LT(at(8, 4, 2), 80);
        EXPECT_LT(at(8, 27, 0), 80);  // bottom: blue
        EXPECT_GT(at(8, 27, 2), 180);
    }
}

// Encodes the same busy frame at quality 100 and at quality 10. The high-quality frame must be
// more than twice the size.
TEST(WmWriter, AQualityBasedStreamFollowsItsQuality) {
    TempDir dir;
    std::vector<BYTE> busy(DibRowBytes(kSide, 24) * kSide);
    // A pseudo-random fill the encoder cannot shrink much at high quality. For example, byte 8 is
    // (8×37 + 1×11) mod 256 = 51.
    for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<BYTE>(i * 37 + i / 7 * 11);
    // Uses EXPECT rather than ASSERT, because ASSERT cannot be used in a lambda that returns a
    // value.
    auto bytes = [&](DWORD quality) {
        const std::string path = (dir / ("q" + std::to_string(quality) + ".wmv")).string();
        IWMWriter* w = nullptr;
        EXPECT_EQ(S_OK, WMCreateWriter(nullptr, &w));
        IWMProfile* profile = VideoProfile(quality);
        EXPECT_EQ(S_OK, w->SetProfile(profile));
        profile->Release();
        EXPECT_EQ(S_OK, SetVideo(w, MEDIASUBTYPE_RGB24, BI_RGB, 24, kSide));
        EXPECT_EQ(S_OK, w->SetOutputFilename(std::wstring(path.begin(), path.end()).c_str()));
        EXPECT_EQ(S_OK, w->BeginWriting());
        EXPECT_EQ(S_OK, WriteBytes(w, busy));
        EXPECT_EQ(S_OK, w->EndWriting());
        w->Release();
        // The file itself comes in packets of one size: ask for the frame's own bytes.
        std::string size;
        RunCommand("ffprobe -v error -show_entries packet=size -of csv=p=0 " + ShellQuote(path),
                   &size);
        // stoi reads the first line, which is the size of the first packet; only one sample was
        // written.
        return std::stoi(size);
    };
    EXPECT_GT(bytes(100), 2 * bytes(10));
}

// Walks the writer's order rules. Each early or malformed call must return its specific error, and
// the next step in order must then succeed.
TEST(WmWriter, CallsOutOfOrderAreRefused) {
    TempDir dir;
    const std::string path = (dir / "order.wmv").string();
    IWMWriter* w = nullptr;
    ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &w));
    DWORD count = 0;
    EXPECT_EQ(WMF_E_INVALID_REQUEST, w->GetInputCount(&count));  // no profile yet
    IWMProfile* profile = VideoProfile(0);
    ASSERT_EQ(S_OK, w->SetProfile(profile));
    profile->Release();
    ASSERT_EQ(S_OK, w->GetInputCount(&count));
    EXPECT_EQ(1u, count);
    IWMInputMediaProps* props = nullptr;
    // The profile has one stream, so 1 is out of range.
    EXPECT_EQ(E_INVALIDARG, w->GetInputProps(1, &props));
    // Formats the encoders cannot take.
    EXPECT_EQ(WMF_E_INVALID_INPUT_FORMAT, SetVideo(w, MEDIASUBTYPE_RGB8, BI_RGB, 8, kSide));
    // The subtype and the bit count disagree.
    EXPECT_EQ(WMF_E_INVALID_INPUT_FORMAT, SetVideo(w, MEDIASUBTYPE_RGB24, BI_RGB, 32, kSide));
    EXPECT_EQ(WMF_E_INVALID_INPUT_FORMAT,
              SetVideo(w, GUID_NULL, MAKEFOURCC('H', '2', '6', '4'), 24, kSide));
    // A height far beyond any width the test uses.
    EXPECT_EQ(WMF_E_INVALID_INPUT_FORMAT, SetVideo(w, MEDIASUBTYPE_RGB24, BI_RGB, 24, 100000));
    EXPECT_EQ(WMF_E_INVALID_REQUEST, w->BeginWriting());  // no output name
    ASSERT_EQ(S_OK, w->SetOutputFilename(std::wstring(path.begin(), path.end()).c_str()));
    // The rejected SetVideo calls above left input 0 untyped.
    EXPECT_EQ(WMF_E_INVALID_INPUT_FORMAT, w->BeginWriting());  // input not typed
    ASSERT_EQ(S_OK, SetVideo(w, MEDIASUBTYPE_RGB24, BI_RGB, 24, kSide));
    const std::vector<BYTE> frame(DibRowBytes(kSide, 24) * kSide, 128);
    EXPECT_EQ(WMF_E_INVALID_REQUEST, WriteBytes(w, frame));  // not writing
    ASSERT_EQ(S_OK, w->BeginWriting());
    EXPECT_EQ(WMF_E_INVALID_REQUEST, w->SetProfile(profile));

    // The preprocessing rules: at most one pass. The number of passes must be set before a pass
    // begins. Sample writes are refused while a pass is owed or running, and allowed only after
    // EndPreprocessingPass.
    IWMWriterPreprocess* pre = nullptr;
    ASSERT_EQ(S_OK,
              w->QueryInterface(WmInterface::WriterPreprocess, reinterpret_cast<void**>(&pre)));
    DWORD passes = 0;
    ASSERT_EQ(S_OK, pre->GetMaxPreprocessingPasses(0, 0, &passes));
    EXPECT_EQ(1u, passes);
    EXPECT_EQ(E_INVALIDARG, pre->SetNumPreprocessingPasses(0, 0, 2));
    EXPECT_EQ(WMF_E_INVALID_REQUEST, pre->BeginPreprocessingPass(0, 0));  // passes not set
    ASSERT_EQ(S_OK, pre->SetNumPreprocessingPasses(0, 0, 1));
    EXPECT_EQ(WMF_E_INVALID_REQUEST, WriteBytes(w, frame));  // analysis still owed
    ASSERT_EQ(S_OK, pre->BeginPreprocessingPass(0, 0));
    EXPECT_EQ(WMF_E_INVALID_REQUEST, WriteBytes(w, frame));  // analysis running
    INSSBuffer* s = nullptr;
    ASSERT_EQ(S_OK, w->AllocateSample(static_cast<DWORD>(frame.size()), &s));
    // The freshly allocated sample is accepted even though nothing was copied into it.
    EXPECT_EQ(S_OK, pre->PreprocessSample(0, 0, 0, s));
    s->Release();
    ASSERT_EQ(S_OK, pre->EndPreprocessingPass(0, 0));
    EXPECT_EQ(WMF_E_INVALID_REQUEST, pre->EndPreprocessingPass(0, 0));
    // A 100-byte sample is shorter than one 32-pixel rgb24 frame.
    EXPECT_EQ(E_INVALIDARG, WriteBytes(w, std::vector<BYTE>(100)));  // shorter than a frame
    EXPECT_EQ(S_OK, WriteBytes(w, frame));
    // Once a sample has been written, the pass count is fixed.
    EXPECT_EQ(WMF_E_INVALID_REQUEST, pre->SetNumPreprocessingPasses(0, 0, 1));  // file started
    pre->Release();
    EXPECT_EQ(S_OK, w->EndWriting());
    // A second EndWriting is refused.
    EXPECT_EQ(WMF_E_INVALID_REQUEST, w->EndWriting());
    w->Release();
}

// Checks that AllocateSample hands out a released buffer's memory again with the new length, while
// SetLength stays within the first capacity. It also checks that an impossible size fails, and
// that buffers can be released after their writer.
TEST(WmWriter, SampleBuffersAreReusedOnceReleased) {
    IWMWriter* w = nullptr;
    ASSERT_EQ(S_OK, WMCreateWriter(nullptr, &w));
    INSSBuffer* a = nullptr;
    INSSBuffer* b = nullptr;
    ASSERT_EQ(S_OK, w->AllocateSample(1000, &a));
    ASSERT_EQ(S_OK, w->AllocateSample(1000, &b));
    // Both buffers are held at once, so they must differ.
    EXPECT_NE(a, b);  // a is still held
    BYTE* first = nullptr;
    DWORD length = 0;
    a->GetBufferAndLength(&first, &length);
    a->Release();
    INSSBuffer* c = nullptr;
    ASSERT_EQ(S_OK, w->AllocateSample(800, &c));
    BYTE* again = nullptr;
    c->GetBufferAndLength(&again, &length);
    // The 800-byte request fits in a's 1000 bytes, so a's memory comes back.
    EXPECT_EQ(first, again);
    EXPECT_EQ(800u, length);
    // 1001 exceeds the 1000-byte capacity that came with a's memory.
    EXPECT_EQ(E_INVALIDARG, c->SetLength(1001));
    INSSBuffer* huge = nullptr;
    // A request this large must fail rather than allocate.
    EXPECT_EQ(E_OUTOFMEMORY, w->AllocateSample(0xFFFFFFFFu, &huge));
    // Buffers may outlive the writer.
    w->Release();
    c->Release();
    b->Release();
}

}  // namespace
