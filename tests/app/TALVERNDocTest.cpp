/*
 * Checks how CTALVERNDoc opens, resets and refuses movies, and how its commands follow the movie
 * and the play state. FakeView registers itself as the document's view; it logs 'C' for each close
 * and 'I' for each try to show frame 0, so a test can check the exact order of those steps.
 * TestDoc overrides NewReader, so a test can hand each attempt its own FakeMovie or run code just
 * before a reader is built. The Document fixture declares the view after the document, which lets
 * the view's constructor register itself with that document.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include "app/MovieViewOps.h"
#include "app/TALVERNDoc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/Wnd.h"
#include "platform/win32/WideChar.h"
#include "readers/DecAVIAudio.h"
#include "readers/DecDVAVI.h"
#include "resources/CommandIds.h"
#include "tests/platform/dshow/IndexMovie.h"

namespace {

using talvern::test::MakeIndexMovie;

// The placeholder text every info line holds when nothing is known; AllReset expects 20 of them.
const std::wstring kNoValue = L"\u3000\uFF0D";
// The exact text of the single box shown when no reader can open a file, trailing space included.
const std::wstring kNotAcquired = L"The image was not able to be acquired. ";

// Does for the document what the real view does: closing resets it; a frame 0 that
// cannot be shown closes the movie and fails. initResults script that answer instead.
class FakeView : public CWnd, public IMovieViewOps {
public:
    // Registering here means the document's closes and tries reach this object for the fixture's
    // whole life.
    explicit FakeView(CTALVERNDoc& doc) : m_doc(doc) { doc.SetView(this); }
    QWidget* GetWidget() override { return nullptr; }
    void CloseMovie() override {
        log += 'C';
        // The play state is set to Stopped before ResetContents, as a real close would leave it.
        m_doc.m_nPlayState = PlayState::Stopped;
        m_doc.ResetContents();
    }
    // With no script, rc comes from GetFrame(0); FakeReader returns n, so frame 0 gives 0 and
    // success. A scripted front of initResults overrides rc, and any nonzero rc closes the movie,
    // so a failed try logs "IC".
    int InitAfterOpen() override {
        log += 'I';
        void* bits = nullptr;
        int rc = m_doc.m_Reader->GetFrame(0, &bits) < 0 ? -1 : 0;
        if (!initResults.empty()) rc = initResults.front(), initResults.pop_front();
        if (rc != 0) CloseMovie();
        return rc;
    }
    std::string log;
    std::deque<int> initResults;

private:
    CTALVERNDoc& m_doc;
};

// Aggregate order is rate, count, width, height, openResult, so {25, 10, 0} keeps 25 fps and 10
// frames and sets the width to 0.
struct FakeMovie {
    double rate = 25;
    int count = 10, width = 4, height = 4, openResult = 0;
};

class FakeReader : public CDecMovie {
public:
    FakeReader(FakeMovie movie, int id) : movie(movie), id(id) {}
    int Open(const wchar_t*) override { return movie.openResult; }
    // The frame number is the result, so frame 0 always succeeds and a negative result never comes
    // from a fake.
    int GetFrame(int n, void**) override { return n; }
    double GetFrameRate() override { return movie.rate; }
    int GetFrameCount() override { return movie.count; }
    int GetWidth() override { return movie.width; }
    int GetHeight() override { return movie.height; }
    FakeMovie movie;
    int id;
};

// The real readers unless fakes are given; beforeReader runs as each is built.
class TestDoc : public CTALVERNDoc {
public:
    std::vector<FakeMovie> fakes;
    std::function<void(int)> beforeReader;

protected:
    // The attempt number picks fakes[attempt]; at() throws if the document makes more attempts
    // than fakes were given. The id records which attempt built the reader.
    CDecMovie* NewReader(int attempt) const override {
        if (beforeReader) beforeReader(attempt);
        if (fakes.empty()) return CTALVERNDoc::NewReader(attempt);
        return new FakeReader(fakes.at(size_t(attempt)), attempt);
    }
};

class Document : public ::testing::Test {
protected:
    // Empty when ffmpeg cannot make it.
    std::wstring Movie(const std::string& name, const std::string& rate, const std::string& codec,
                       const std::string& inputs = "") {
        const std::string path = (dir / name).string();
        // Builds a 64x48 movie at the given rate, or returns an empty path so the caller can skip.
        return MakeIndexMovie(path, 64, 48, rate, 1.0, codec, inputs) ? Utf8ToWide(path) : L"";
    }
    // A blocked open would hang the whole test program: give up after a deadline.
    BOOL OpenWithin(const std::wstring& path) {
        // The task is shared so the detached thread still owns it after this function returns on a
        // timeout.
        auto task = std::make_shared<std::packaged_task<BOOL()>>(
            [this, path] { return doc.OnOpenDocument(path); });
        auto result = task->get_future();
        std::thread([task] { (*task)(); }).detach();
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << WideToUtf8(path) << " blocked";
            // The stuck thread cannot be joined, so the whole program ends at once without running
            // destructors.
            std::_Exit(1);
        }
        return result.get();
    }
    // True only with no output switch on, no extraction, no path, no reader and all 20 lines at
    // the placeholder.
    bool AllReset() const {
        return !doc.IsAnyOutputOn() && !doc.m_bExtracting && doc.GetPathName().empty() &&
               !doc.m_Reader && doc.m_InfoLines == std::vector<std::wstring>(20, kNoValue);
    }

    talvern::test::ScopedConfigDir config;
    talvern::test::TempDir dir;
    ScopedScriptedUi scripted;
    TestDoc doc;
    FakeView view{doc};
};

TEST_F(Document, VideoTheFirstReaderCannotShowOpensSilentlyThroughTheSecond) {
    const std::wstring path =
        Movie("hevc.avi", "25",
              "-c:v libx265 -pix_fmt gbrp -x265-params lossless=1:log-level=error -tag:v HEVC");
    if (path.empty()) GTEST_SKIP() << "ffmpeg cannot write lossless HEVC here";
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(view.log, "CICCI") << "close, try, the view closes, close, try";
    EXPECT_TRUE(scripted.ui.messageBoxes.empty());
    // The first reader cannot show frame 0; the reader that succeeds is the second attempt's
    // combined reader, which also serves the audio.
    auto* combined = dynamic_cast<CDecDVAVI*>(doc.m_Reader.Get());
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(doc.GetAudioReader(), combined->GetAudioReader());
    const std::vector<std::wstring> lines = {L"vids",       L"HEVC",    L"HEVC",   L"25",
                                             L"25.000 fps", L"64 pixl", L"48 pixl"};
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), doc.m_InfoLines.begin()));
    EXPECT_EQ(doc.m_InfoLines[10], kNoValue);
}

TEST_F(Document, SecondOpenClearsTheSwitchesAndKeepsIntervalAndSettings) {
    const std::wstring ntsc = Movie("ntsc.avi", "30000/1001", "-c:v ffv1 -c:a pcm_s16le -ac 1",
                                    "-f lavfi -i sine=sample_rate=22050:duration=1");
    ASSERT_TRUE(doc.OnOpenDocument(ntsc));
    EXPECT_EQ(view.log, "CI");
    // For this file one reader object serves both video and audio.
    EXPECT_EQ(doc.GetAudioReader(), doc.m_Reader.Get());
    EXPECT_EQ(doc.m_InfoLines[4], L"29.970 fps");
    EXPECT_EQ(doc.m_InfoLines[10], L"Monoral");
    EXPECT_EQ(doc.m_InfoLines[11], L"22050 Hz");
    EXPECT_EQ(doc.m_InfoLines[12], CDecAVIAudio::FormatTagName(WAVE_FORMAT_PCM));
    EXPECT_EQ(doc.m_AudioStreamInfo.fccType, streamtypeAUDIO);

    // Every switch and the extraction flag are set, and the interval and JPEG quality changed, so
    // the next open shows which of them it clears.
    doc.m_bOutputAvi = doc.m_bOutputWmv = doc.m_bOutputBmp = TRUE;
    doc.m_bOutputJpg = doc.m_bOutputTif = doc.m_bOutputPng = doc.m_bExtracting = TRUE;
    doc.m_nDisplayInterval = 30;
    doc.m_Info.m_nJpegQuality = 55;
    const std::wstring mute = Movie("mute.avi", "25", "-c:v ffv1");
    ASSERT_TRUE(doc.OnOpenDocument(mute));
    EXPECT_FALSE(doc.IsAnyOutputOn() || doc.m_bExtracting);
    EXPECT_EQ(doc.m_nDisplayInterval, 30);
    EXPECT_EQ(doc.m_Info.m_nJpegQuality, 55);
    EXPECT_EQ(doc.m_InfoLines[10], kNoValue) << "no audio: the old movie's lines are gone";
    EXPECT_EQ(doc.m_AudioStreamInfo.fccType, 0u);
    EXPECT_EQ(doc.GetPathName(), mute);
}

TEST_F(Document, FileNeitherReaderOpensIsReportedOnceAndLeavesNoMovie) {
    ASSERT_TRUE(doc.OnOpenDocument(Movie("plain.avi", "25", "-c:v ffv1")));
    doc.m_bOutputTif = TRUE;
    view.log.clear();
    const auto junk = dir / "junk.avi";
    talvern::test::WriteFileBytes(junk, std::string(1000, 'j'));
    EXPECT_FALSE(doc.OnOpenDocument(Utf8ToWide(junk.string())));
    // There is no 'I': no reader gets as far as showing frame 0.
    EXPECT_EQ(view.log, "CCCC");
    ASSERT_EQ(scripted.ui.messageBoxes.size(), 1u);
    EXPECT_EQ(scripted.ui.messageBoxes[0].text, kNotAcquired);
    EXPECT_EQ(scripted.ui.messageBoxes[0].type, MB_OK);
    EXPECT_TRUE(AllReset());
}

TEST_F(Document, ReaderWithUnusableValuesFailsItsTry) {
    const auto file = dir / "any.avi";
    talvern::test::WriteFileBytes(file, "x");
    const std::wstring path = Utf8ToWide(file.string());
    const double inf = INFINITY;
    // Each entry breaks one value: a rate of NaN, plus or minus infinity, 0, -25 or 214748.4, then
    // a count of 0, a width of 0, a height of -1, or an Open result of 1002.
    const FakeMovie bad[] = {{NAN},           {inf},
                             {-inf},          {0},
                             {-25},           {214748.4},
                             {25, 0},         {25, 10, 0},
                             {25, 10, 4, -1}, {25, 10, 4, 4, 1002}};
    for (const FakeMovie& movie : bad) {
        doc.fakes = {movie, FakeMovie{}};
        view.log.clear();
        ASSERT_TRUE(doc.OnOpenDocument(path));
        // The bad first reader fails silently and the default second reader opens, giving "CCCI"
        // and id 1.
        EXPECT_EQ(view.log, "CCCI") << movie.rate << " " << movie.count << " " << movie.height;
        EXPECT_EQ(static_cast<FakeReader*>(doc.m_Reader.Get())->id, 1);
    }
    EXPECT_TRUE(scripted.ui.messageBoxes.empty()) << "a first failure is silent";
    doc.fakes = {FakeMovie{214748.0, 1, 1, 1}, FakeMovie{}};
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // 214748 x 10000 = 2147480000 fits in a 32-bit int, while 214748.4 x 10000 = 2147484000 does
    // not, so this reader opens where the 214748.4 one failed.
    EXPECT_EQ(static_cast<FakeReader*>(doc.m_Reader.Get())->id, 0)
        << "the largest rate that fits x 10000";

    // Both readers fill the lines, then neither can be shown: the lines are reset.
    doc.fakes = {FakeMovie{}, FakeMovie{}};
    // Both tries are scripted to fail even though both readers open.
    view.initResults = {-1, -1};
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(scripted.ui.messageBoxes.size(), 1u);
    EXPECT_TRUE(AllReset());
}

TEST_F(Document, SpecialFilesAreRefusedWithoutBlocking) {
    const std::wstring movie = Movie("plain.avi", "25", "-c:v ffv1");
    ASSERT_TRUE(doc.OnOpenDocument(movie));
    const std::string fifo = (dir / "pipe.avi").string(), folder = (dir / "folder.avi").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Each special file is refused with its own box, and the movie opened before stays open.
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        EXPECT_FALSE(OpenWithin(Utf8ToWide(path))) << path;
        EXPECT_EQ(doc.GetPathName(), movie) << "the open movie stays";
    }
    EXPECT_EQ(scripted.ui.messageBoxes.size(), 3u);

    // A file that turns into a FIFO after the base check never reaches a reader.
    const std::wstring swapped = Movie("swapped.avi", "25", "-c:v ffv1");
    // Attempt 0's file becomes a FIFO after the earlier check and before its reader is built;
    // OpenWithin stops a hang from stalling the run.
    doc.beforeReader = [&](int attempt) {
        if (attempt != 0) return;
        ::unlink(WideToUtf8(swapped).c_str());
        ::mkfifo(WideToUtf8(swapped).c_str(), 0600);
    };
    EXPECT_FALSE(OpenWithin(swapped));
    EXPECT_EQ(scripted.ui.messageBoxes.back().text, kNotAcquired);
    // Unlike the refusals above, failing at the reader stage leaves no movie at all.
    EXPECT_TRUE(AllReset());
}

TEST_F(Document, BusyCloseIsRefusedAndStopsOnlyWhenAllowed) {
    // The first three fields set the document's state before the call; allowed and after are the
    // expected result and play state.
    struct Case {
        BOOL modified, tif, extracting;
        int answer;  // 0: no box expected
        BOOL allowed;
        PlayState after;
    };
    // Unmodified: allowed with no box. Modified with TIF output on: "Stop?" is asked, and yes
    // stops play while no keeps it playing, but both refuse. Extracting: asked likewise. Modified
    // and idle: refused silently and stopped.
    const Case cases[] = {
        {FALSE, TRUE, FALSE, 0, TRUE, PlayState::Playing},
        {TRUE, TRUE, FALSE, IDYES, FALSE, PlayState::Stopped},
        {TRUE, TRUE, FALSE, IDNO, FALSE, PlayState::Playing},
        {TRUE, FALSE, TRUE, IDYES, FALSE, PlayState::Stopped},
        {TRUE, FALSE, FALSE, 0, FALSE, PlayState::Stopped},
    };
    for (const Case& c : cases) {
        scripted.ui.messageBoxes.clear();
        scripted.ui.messageBoxAnswers = {c.answer};
        doc.SetModifiedFlag(c.modified);
        doc.m_bOutputTif = c.tif, doc.m_bExtracting = c.extracting;
        doc.m_nPlayState = PlayState::Playing;
        EXPECT_EQ(doc.SaveModified(), c.allowed);
        ASSERT_EQ(scripted.ui.messageBoxes.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(scripted.ui.messageBoxes[0].text, L"Stop?");
            EXPECT_EQ(scripted.ui.messageBoxes[0].type, MB_YESNO | MB_ICONQUESTION);
        }
        EXPECT_EQ(doc.m_nPlayState, c.after);
    }
}

// A run or an extraction holds the movie while it lasts and leaves the document idle
// however it ends.
TEST_F(Document, BusyScopeHoldsTheMovieAndLeavesTheDocumentIdle) {
    {
        // Inside the scope SaveModified refuses; once the scope ends the document must be
        // unmodified, stopped and not extracting, even though play and extraction were set by
        // hand.
        CTALVERNDoc::BusyScope busy(doc);
        doc.m_nPlayState = PlayState::Playing;
        doc.m_bExtracting = TRUE;
        scripted.ui.messageBoxAnswers = {IDNO};
        EXPECT_FALSE(doc.SaveModified());
    }
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_nPlayState, PlayState::Stopped);
    EXPECT_FALSE(doc.m_bExtracting);
    EXPECT_TRUE(doc.SaveModified());
}

TEST_F(Document, CommandsFollowTheMovieAndPlayState) {
    // Output switches work only with a path open and play stopped.
    const std::tuple<const wchar_t*, PlayState, bool> states[] = {
        {L"", PlayState::Stopped, false},
        {L"/m.avi", PlayState::Stopped, true},
        {L"/m.avi", PlayState::Playing, false},
        {L"/m.avi", PlayState::Paused, false},
    };
    // Pointers to members let one loop drive all six output switches.
    const std::pair<UINT, BOOL CTALVERNDoc::*> switches[] = {
        {ID_OUTPUT_JPG, &CTALVERNDoc::m_bOutputJpg}, {ID_OUTPUT_BMP, &CTALVERNDoc::m_bOutputBmp},
        {ID_OUTPUT_AVI, &CTALVERNDoc::m_bOutputAvi}, {ID_OUTPUT_WMV, &CTALVERNDoc::m_bOutputWmv},
        {ID_OUTPUT_TIF, &CTALVERNDoc::m_bOutputTif}, {ID_OUTPUT_PNG, &CTALVERNDoc::m_bOutputPng}};
    // Each preview command sets its display interval: 10000, 30 or 1.
    const std::pair<UINT, int> previews[] = {
        {ID_PREVIEW_NONE, 10000}, {ID_PREVIEW_THIN, 30}, {ID_PREVIEW_ALL, 1}};
    for (const auto& [path, play, enabled] : states) {
        doc.SetPathName(path);
        doc.m_nPlayState = play;
        for (const auto& [id, field] : switches) {
            // Clearing before and after keeps exactly one switch under test each time.
            doc.*field = FALSE;
            EXPECT_EQ(DispatchCommand(doc, id), enabled) << id;
            EXPECT_EQ(doc.*field, enabled ? TRUE : FALSE) << id;
            EXPECT_EQ(QueryCommand(doc, id).m_nCheck, enabled ? 1 : 0) << id;
            doc.*field = FALSE;
        }
        for (const auto& [id, interval] : previews) {
            EXPECT_TRUE(DispatchCommand(doc, id)) << id;
            EXPECT_EQ(doc.m_nDisplayInterval, interval);
            // In every state each preview item stays enabled and shows a check mark rather than a
            // radio mark, set only on the one just chosen.
            for (const auto& [other, unused] : previews) {
                const CCmdUI ui = QueryCommand(doc, other);
                EXPECT_TRUE(ui.m_bEnabled && !ui.m_bRadio);
                EXPECT_EQ(ui.m_nCheck, other == id ? 1 : 0) << id << " " << other;
            }
        }
    }
}

}  // namespace
