/*
 * Tests CEncAVI2's copy path, which writes already-compressed video samples taken from a source
 * AVI and then copies the matching range of its audio. Source makes a test movie, opens it through
 * the AVIFile API and caches its stream infos and format blocks. PacketHashes compares packets
 * byte for byte through ffmpeg's framemd5 output. FlakySource and ScriptedPrompt drive how the
 * audio copy reacts to read failures: the source fails at chosen start positions, and the prompt
 * answers whether to stop. Each test calls OpenCopy or Create, then the video writes, then
 * OpenAudio, CopyAudioStream and Close, in that order.
 */
#include <gtest/gtest.h>

#include <deque>

#include "tests/writers/encavi/EncAVITestSupport.h"
#include "writers/EncAVI2.h"

using namespace encavi_test;
using talvern::test::MovieDesc;
using talvern::test::ScopedConfigDir;
using talvern::test::TempDir;

namespace {

// The format block; an audio format of 16 bytes comes back as a WAVEFORMATEX with cbSize 0.
std::vector<uint8_t> ReadFormat(PAVISTREAM s, size_t atLeast = 0) {
    // The first call passes a null buffer only to learn the format's size. The second call writes
    // just that many bytes, so any padding requested through atLeast stays zero from the vector's
    // value-initialisation.
    LONG size = 0;
    AVIStreamReadFormat(s, 0, nullptr, &size);
    std::vector<uint8_t> f(std::max(static_cast<size_t>(size), atLeast));
    AVIStreamReadFormat(s, 0, f.data(), &size);
    return f;
}

// A test movie opened through our reader, with its video and audio stream.
struct Source {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM audio = nullptr;
    AVISTREAMINFOW vinfo{}, ainfo{};
    std::vector<uint8_t> vfmt, afmt;

    // Returns false as soon as the movie cannot be made or the file or either stream fails to
    // open. Handles taken before that point are released by the destructor, which checks each one
    // for null.
    bool Open(const MovieDesc& desc, const std::filesystem::path& path) {
        if (!talvern::test::MakeTestMovie(desc, path)) return false;
        if (AVIFileOpenW(&file, Wide(path).c_str(), OF_READ, nullptr) != AVIERR_OK ||
            AVIFileGetStream(file, &video, streamtypeVIDEO, 0) != AVIERR_OK ||
            AVIFileGetStream(file, &audio, streamtypeAUDIO, 0) != AVIERR_OK) {
            return false;
        }
        AVIStreamInfoW(video, &vinfo, sizeof vinfo);
        AVIStreamInfoW(audio, &ainfo, sizeof ainfo);
        vfmt = ReadFormat(video);
        // Padded to a full WAVEFORMATEX so the tests' reinterpret_cast can read cbSize even when
        // the stream stores a 16-byte PCM format.
        afmt = ReadFormat(audio, sizeof(WAVEFORMATEX));
        return true;
    }
    ~Source() {
        if (video) AVIStreamRelease(video);
        if (audio) AVIStreamRelease(audio);
        if (file) AVIFileRelease(file);
    }
};

// "hash, size" of every video packet as ffmpeg sees it, without the timestamps.
std::vector<std::string> PacketHashes(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const std::string& l :
         Lines(Shell("ffmpeg -v error -i " + Q(file) + " -map 0:v -c copy -f framemd5 -"))) {
        // Lines starting with '#' are framemd5 header lines, not packets.
        if (l[0] == '#') continue;
        // Keeps everything from the fourth comma on, which drops the stream index and the timing
        // fields. Packets therefore compare equal even though the copy renumbers them from zero.
        const size_t size = l.find(',', l.find(',', l.find(',', l.find(',') + 1) + 1) + 1);
        out.push_back(l.substr(size));
    }
    return out;
}

// A source audio stream that fails to read chosen samples.
class FlakySource : public AviStream {
public:
    std::deque<LONG> failAt;
    LONG length = 100;
    HRESULT Info(AVISTREAMINFOW*, LONG) override { return AVIERR_OK; }
    LONG FindSample(LONG pos, LONG) override { return pos; }
    HRESULT ReadFormat(LONG, void*, LONG*) override { return AVIERR_OK; }
    LONG Length() override { return length; }
    HRESULT Read(LONG start, LONG samples, void* buffer, LONG bufferBytes, LONG* bytes,
                 LONG* read) override {
        // Failures are consumed in order and only when the front entry equals this read's start,
        // so each one fires once. A second read at the same position succeeds.
        if (!failAt.empty() && failAt.front() == start) {
            failAt.pop_front();
            return AVIERR_FILEREAD;
        }
        // Each read returns at most 7 two-byte samples of silence, so a copy takes many reads. For
        // the range 10..60, reads start at 10, 17 and 24, so a failure listed at 24 hits the third
        // read.
        const LONG n = std::min({samples, length - start, bufferBytes / 2, LONG{7}});
        std::memset(buffer, 0, static_cast<size_t>(n) * 2);
        *bytes = n * 2;
        *read = n;
        return AVIERR_OK;
    }
};

class ScriptedPrompt : public IAudioReadFailurePrompt {
public:
    std::vector<bool> answers;  // true = stop
    int asked = 0;
    bool AskStop(const std::wstring& text) override {
        EXPECT_NE(text.find(L"Audio"), std::wstring::npos);
        // at() throws if the writer asks more often than answers were scripted, and asked is
        // checked against the script's length afterwards.
        return answers.at(asked++);
    }
};

class EncAVICopyTest : public ::testing::Test {
protected:
    ScopedConfigDir config;
    TempDir dir;
};

}  // namespace

// The movie has 20 frames with a key frame every 6, so key frames are 0, 6, 12 and 18. Searching
// forward from 5 lands on 6, and frames 6..19 (14 frames) are copied.
TEST_F(EncAVICopyTest, StreamCopiedFromAKeyFrameIsPacketIdenticalWithItsAudioRange) {
    MovieDesc desc;
    desc.video = talvern::test::VideoCodec::Mpeg4;
    desc.frames = 20;
    desc.gop = 6;
    desc.audio = talvern::test::AudioCodec::Pcm16;
    const auto src = dir / "src.avi";
    const auto dst = dir / "copy.avi";
    Source in;
    ASSERT_TRUE(in.Open(desc, src));
    const AVISTREAMINFOW& vinfo = in.vinfo;
    const AVISTREAMINFOW& ainfo = in.ainfo;
    const auto& vfmt = in.vfmt;
    const auto& afmt = in.afmt;
    const LONG first = AVIStreamFindSample(in.video, 5, FIND_KEY | FIND_NEXT);
    const LONG length = AVIStreamLength(in.video);
    ASSERT_EQ(first, 6);

    CEncAVI2 w;
    ASSERT_EQ(w.OpenCopy(Wide(dst).c_str(), &vinfo, vfmt.data(), static_cast<int>(vfmt.size())), 0);
    std::vector<uint8_t> buf(1 << 20);
    for (LONG i = first; i < length; ++i) {
        LONG bytes = 0, samples = 0;
        ASSERT_EQ(AVIStreamRead(in.video, i, 1, buf.data(), static_cast<LONG>(buf.size()), &bytes,
                                &samples),
                  AVIERR_OK);
        // A frame is a key frame when searching backwards for a key frame from it finds the frame
        // itself.
        const BOOL key = AVIStreamFindSample(in.video, i, FIND_KEY | FIND_PREV) == i;
        ASSERT_EQ(w.WriteSample(1, buf.data(), bytes, key), 0);
    }
    // The position counts written video samples: 20 - 6 = 14.
    EXPECT_EQ(w.GetPosition(), length - first);
    int start = 0, end = 0;
    CEncAVIAudio::AudioRangeForFrames(vinfo, ainfo, first, length - 1, &start, &end);
    // At 22050 Hz and 25 fps one frame takes 882 samples, so 14 frames need 12348 audio samples.
    EXPECT_EQ(end - start, (length - first) * 22050 / 25);
    ASSERT_EQ(w.OpenAudio(reinterpret_cast<const WAVEFORMATEX*>(afmt.data()), &ainfo, L""), 0);
    ASSERT_EQ(w.CopyAudioStream(start, end, in.audio), 0);
    ASSERT_EQ(w.Close(), 0);

    auto srcPackets = PacketHashes(src);
    // Drops the source's leading packets so index k in the copy lines up with source frame k +
    // first.
    srcPackets.erase(srcPackets.begin(), srcPackets.begin() + first);
    EXPECT_EQ(PacketHashes(dst), srcPackets);
    std::vector<int> keys;
    for (int k : KeyFrames(src)) {
        // Source key frames 6, 12 and 18 become 0, 6 and 12 in the copy.
        if (k >= first) keys.push_back(k - first);
    }
    EXPECT_EQ(KeyFrames(dst), keys);

    // Header and format block as the source has them; only the length and the
    // largest chunk are the copy's own.
    const std::string a = talvern::test::ReadFileBytes(src), b = talvern::test::ReadFileBytes(dst);
    // In the 56-byte stream header, bytes 32..39 hold dwLength and dwSuggestedBufferSize, which
    // are the two fields the copy sets itself.
    const std::string ha = ChunkBytes(a, "strh"), hb = ChunkBytes(b, "strh");
    ASSERT_EQ(ha.size(), 56u);
    ASSERT_EQ(hb.size(), 56u);
    EXPECT_EQ(ha.substr(0, 32), hb.substr(0, 32));
    EXPECT_EQ(ha.substr(40), hb.substr(40));
    EXPECT_EQ(ChunkBytes(a, "strf"), ChunkBytes(b, "strf"));
    EXPECT_EQ(Probe(dst, "v:0", "stream=nb_frames"), std::to_string(length - first) + "\n");
    // The frame range may run past the end of the source audio, so the expected length is clipped
    // to what the source holds.
    const int copied = std::min(end, static_cast<int>(AVIStreamLength(in.audio))) - start;
    EXPECT_DOUBLE_EQ(DecodedAudioSeconds(dst), copied / 22050.0);
}

// The audio is 8000 samples per second of 2-byte mono samples (rate 16000 over scale 2), and the
// video runs at 25 fps.
TEST_F(EncAVICopyTest, AudioCopyStopsOrSkipsOnReadFailuresAndKeepsToItsRange) {
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    AVISTREAMINFOW ainfo{};
    ainfo.fccType = streamtypeAUDIO;
    ainfo.dwScale = 2;
    ainfo.dwRate = 16000;
    ainfo.dwSampleSize = 2;
    AVISTREAMINFOW vinfo{};
    vinfo.fccType = streamtypeVIDEO;
    vinfo.dwScale = 1;
    vinfo.dwRate = 25;
    const BITMAPINFOHEADER bi = Input24();

    struct Case {
        std::deque<LONG> failAt;
        std::vector<bool> answers;
        int start, end;
        int result;
        int written;
    };
    // Case 2 clips the range 90..500 at the source's length of 100. The skip case loses only the
    // sample at 24, leaving 49. In the stop case CopyAudioStream returns 2107 after the reads at
    // 10 and 17 (14 samples) have been written.
    const Case cases[] = {
        {{}, {}, 10, 60, 0, 50},          {{}, {}, 90, 500, 0, 10},  // ends at the source's length
        {{}, {}, 40, 40, 0, 0},                                      // empty range
        {{24}, {false}, 10, 60, 0, 49},                              // skip exactly one sample
        {{24}, {true}, 10, 60, 2107, 14},                            // stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        FlakySource source;
        source.failAt = c.failAt;
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        CEncAVI2 w;
        w.SetReadFailurePrompt(&prompt);
        ASSERT_EQ(w.OpenCopy(Wide(dir / "a.avi").c_str(), &vinfo, &bi, sizeof bi), 0);
        ASSERT_EQ(w.OpenAudio(&pcm, &ainfo, L""), 0);
        EXPECT_EQ(w.CopyAudioStream(c.start, c.end, &source), c.result);
        ASSERT_EQ(w.Close(), 0);
        EXPECT_EQ(prompt.asked, static_cast<int>(c.answers.size()));
        // Decoded seconds times 8000 gives the number of written samples.
        EXPECT_EQ(DecodedAudioSeconds(dir / "a.avi") * 8000, c.written);
    }

    int start = -1, end = -1;
    // Frame 0 alone lasts 1/25 s, which is 320 samples at 8000 Hz. The end is one past the last
    // sample.
    CEncAVIAudio::AudioRangeForFrames(vinfo, ainfo, 0, 0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 320);
}

// Video frames 5..24 are re-encoded instead of copied, and the test checks that the audio range
// for those frames still comes from the source.
TEST_F(EncAVICopyTest, ReencodedVideoTakesTheSourceAudioOfItsFrames) {
    MovieDesc desc;
    desc.frames = 30;
    desc.audio = talvern::test::AudioCodec::ImaAdpcm;
    const auto dst = dir / "reencoded.avi";
    Source in;
    ASSERT_TRUE(in.Open(desc, dir / "src.avi"));
    const AVISTREAMINFOW& vinfo = in.vinfo;
    const AVISTREAMINFOW& ainfo = in.ainfo;
    const auto& afmt = in.afmt;

    // Frames 5..24 of the source, re-encoded, then the audio that belongs to them.
    CEncAVI2 w;
    w.GetSetting().SetHandler(MAKEFOURCC('X', 'V', 'I', 'D'));
    const BITMAPINFOHEADER bi = Input24();
    // A rate of 250000 gives 25 fps, given the 10000 scale the writer uses (see the 29.97 fps
    // check in EncAVITest).
    ASSERT_EQ(w.Create(Wide(dst).c_str(), &bi, 25 * 10000, 0), 0);
    for (int i = 5; i < 25; ++i) ASSERT_EQ(w.WriteFrame(Frame(i).data()), 0);
    int start = 0, end = 0;
    CEncAVIAudio::AudioRangeForFrames(vinfo, ainfo, 5, 24, &start, &end);
    ASSERT_EQ(w.OpenAudio(reinterpret_cast<const WAVEFORMATEX*>(afmt.data()), &ainfo, L""), 0);
    ASSERT_EQ(w.CopyAudioStream(start, end, in.audio), 0);
    ASSERT_EQ(w.Close(), 0);

    EXPECT_EQ(Probe(dst, "a:0", "stream=codec_name"), "adpcm_ima_wav\n");
    // ffmpeg's test movie may end its audio a block early; the copy stops there too.
    const int copied = std::min(end, static_cast<int>(AVIStreamLength(in.audio))) - start;
    // Twenty frames last 0.8 s. The copied audio may fall short by at most 0.1 s, and the decoded
    // audio must then agree with it to within one frame.
    EXPECT_GE(copied * static_cast<double>(ainfo.dwScale) / ainfo.dwRate, 20.0 / 25 - 0.1);
    EXPECT_NEAR(DecodedAudioSeconds(dst),
                copied * static_cast<double>(ainfo.dwScale) / ainfo.dwRate, 1.0 / 25);
    EXPECT_EQ(DecodedFrames(dst), 20);
}
