// A conversion run driven whole, with no view and no window: a stand-in host shows the
// frames from a reader of its own, and the files the run writes are read back by ffmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/ConversionRun.h"
#include "app/Info.h"
#include "readers/DecAVIAudio.h"
#include "tests/app/TwoPassProfile.h"
#include "tests/data/TestMedia.h"
#include "tests/support/TestSupport.h"

using namespace talvern::test;
namespace fs = std::filesystem;

namespace {

class StandInHost : public IConversionRunHost {
public:
    explicit StandInHost(CDecAVIAudioComp& reader) : m_reader(reader) {}
    PassGeometry PassBegins() override {
        PassGeometry g;
        m_reader.GetOutputFormat(&g.source);
        g.output = g.source;
        g.clip = {0, 0, g.source.biWidth, g.source.biHeight};
        ++passes;
        return g;
    }
    int ShowRunFrame(int frame, ShownFrame* shown) override {
        void* bits = nullptr;
        if (m_reader.GetFrame(frame, &bits) == -1 || !bits) return -1;
        shown->bits = static_cast<const BYTE*>(bits);
        m_reader.GetOutputFormat(&shown->header);
        this->shown.push_back(frame);
        return 0;
    }
    PlayState PumpRun() override {
        return stopAt >= 0 && shown.back() >= stopAt ? PlayState::Stopped : PlayState::Playing;
    }
    void ClockStarts() override {}
    void ClockHeld(bool) override {}

    int passes = 0;
    int stopAt = -1;
    std::vector<int> shown;

private:
    CDecAVIAudioComp& m_reader;
};

// The index each video frame of file holds, as ffmpeg decodes it.
std::vector<int> DecodedIndexes(const fs::path& file, int w, int h) {
    std::string raw;
    RunCommand("ffmpeg -v error -i " + ShellQuote(file.string()) + " -f rawvideo -pix_fmt bgr24 -",
               &raw);
    std::vector<int> indexes;
    const size_t frame = size_t(w) * h * 3;
    for (size_t at = 0; at + frame <= raw.size(); at += frame)
        indexes.push_back(
            ReadIndexFrame(reinterpret_cast<const uint8_t*>(raw.data() + at), w, h, w * 3));
    return indexes;
}

}  // namespace

// Frames 2 to 8 of a movie into BMP files (every third), an uncompressed AVI file and a
// two-pass WMV file: both passes show the span, the analysis pass writes nothing but
// the WMV file's analysis, and each file holds the frames it should. A stop ends the
// run after the frame in hand.
TEST(ConversionRunTest, RunsWholePassesWithoutAView) {
    ScopedConfigDir config;
    TempDir out;
    MovieDesc desc;
    desc.frames = 10;
    ASSERT_TRUE(MakeTestMovie(desc, out / "m.avi"));
    CDecAVIAudioComp reader;
    ASSERT_EQ(reader.Open((out / "m.avi").wstring().c_str()), 0);
    void* first = nullptr;
    ASSERT_NE(reader.GetFrame(0, &first),
              -1);  // the output format is known from the first frame on
    const fs::path prx = out / "2pass.prx";
    WriteTwoPassProfile(prx);
    CInfo info;
    info.m_nWmvKind = 3;
    info.m_nTwoPass = 1;
    info.m_strProfileFile = prx.wstring();
    ViewRunHooks hooks;
    hooks.aviSettings = [](const BITMAPINFOHEADER*, CEncAVISetting* setting, CWnd*) {
        setting->SetHandler(ICHANDLER_DIB);
        return 0;
    };
    hooks.wmvSettings = [](CInfo*, CWnd*) { return 0; };
    BITMAPINFOHEADER header{};
    reader.GetOutputFormat(&header);

    CConversionRun::Switches s;
    s.bmp = s.avi = s.wmv = true;
    s.first = 2;
    s.last = 8;
    s.rate = reader.GetFrameRate();
    s.imageInterval = 3;
    s.movie = (out / "m.avi").wstring();
    s.imagePrefix = (out / "m").wstring();
    s.aviPath = (out / "Enc_m.avi").wstring();
    s.wmvPath = (out / "Enc_m.wmv").wstring();
    s.reader = &reader;
    CConversionRun run;
    ASSERT_EQ(run.PrepareOutputs(s, {&info, &header, &hooks, nullptr, nullptr}), 0);
    StandInHost host(reader);
    int reached = -1;
    ASSERT_EQ(run.Play(host, &reached), 0);
    EXPECT_EQ(run.CloseWriters().avi, 0);
    EXPECT_EQ(reached, 8);
    EXPECT_EQ(host.passes, 2);
    EXPECT_EQ(host.shown, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(DecodedIndexes(out / "m 0000005.bmp", 64, 48), std::vector<int>{4});
    EXPECT_EQ(DecodedIndexes(out / "m 0000008.bmp", 64, 48), std::vector<int>{7});
    EXPECT_FALSE(fs::exists(out / "m 0000003.bmp"));
    EXPECT_EQ(DecodedIndexes(out / "Enc_m.avi", 64, 48), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    std::string count;
    RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 " +
            ShellQuote((out / "Enc_m.wmv").string()),
        &count);
    EXPECT_EQ(std::stoi(count), 7);

    // One pass of image files alone, stopped once frame 4 is output.
    s.avi = s.wmv = false;
    s.imageInterval = 1;
    s.imagePrefix = (out / "stop").wstring();
    ASSERT_EQ(run.PrepareOutputs(s, {&info, &header, &hooks, nullptr, nullptr}), 0);
    StandInHost stopping(reader);
    stopping.stopAt = 4;
    ASSERT_EQ(run.Play(stopping, &reached), 0);
    EXPECT_EQ(reached, 4);
    EXPECT_EQ(stopping.shown, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(DecodedIndexes(out / "stop 0000005.bmp", 64, 48), std::vector<int>{4});
    EXPECT_FALSE(fs::exists(out / "stop 0000006.bmp"));
}
