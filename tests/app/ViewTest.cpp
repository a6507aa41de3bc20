// The view over a real document and generated movies whose frames carry their index.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QWheelEvent>
#include <cstring>
#include <map>

#include "app/TALVERNView.h"
#include "platform/ui/Command.h"
#include "platform/ui/UiServices.h"
#include "resources/CommandIds.h"
#include "tests/data/TestMedia.h"
#include "tests/support/TestSupport.h"

using namespace talvern::test;

namespace {

// Counts what the view was asked to draw now, by frame.
class CountingView : public CTALVERNView {
public:
    // Each draw records the current frame index before the real drawing runs, so a test can
    // compare which frames a run actually drew.
    void DrawFrame() override {
        frames.push_back(GetCurrentFrame());
        CTALVERNView::DrawFrame();
    }
    void DrawStatus() override {
        strips.push_back(GetCurrentFrame());
        CTALVERNView::DrawStatus();
    }
    // The view never clears these lists; tests clear them between cases. They grow by one entry on
    // each DrawFrame or DrawStatus call.
    std::vector<int> frames, strips;
};

// Keeps one static cache of generated movies, keyed by frame count, so each length is built once
// per test process and reused by every test. All files sit in one TempDir owned by that static
// instance.
class Movies {
public:
    static Movies& Get() {
        static Movies movies;
        return movies;
    }
    // On a cache hit this returns the stored path. On a miss it builds a 30-per-second movie named
    // after the count (300 frames gives movie300.avi). The path is cached even when MakeTestMovie
    // fails, because ADD_FAILURE reports the log without aborting, so a failed length is not built
    // again.
    std::wstring Path(int frames) {
        auto it = m_made.find(frames);
        if (it != m_made.end()) return it->second;
        MovieDesc desc;
        desc.frames = frames;
        desc.rate = 30;
        const auto path = m_dir / ("movie" + std::to_string(frames) + ".avi");
        std::string log;
        if (!MakeTestMovie(desc, path, &log)) ADD_FAILURE() << log;
        return m_made[frames] = path.wstring();
    }

private:
    TempDir m_dir;
    std::map<int, std::wstring> m_made;
};

class ViewTest : public testing::Test {
protected:
    // Members are built in declaration order: language, config dir and scripted UI come before doc
    // and view. The view is therefore created under those settings and destroyed before them.
    talvern::test::ScopedLanguage english{"C.UTF-8"};  // whatever language the shell runs in
    // The document and view are linked both ways before any Open. The 760-pixel width fixes the
    // slider geometry that the slider test's pixel arithmetic depends on.
    void SetUp() override {
        doc.SetView(&view);
        view.SetDocument(&doc);
        view.resize(760, 600);
    }
    // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed open.
    void Open(int frames) { ASSERT_TRUE(doc.OnOpenDocument(Movies::Get().Path(frames))); }
    bool Enabled(UINT id) { return QueryCommand(view, id).m_bEnabled; }
    int Checked(UINT id) { return QueryCommand(view, id).m_nCheck; }
    // The frame index drawn at the picture's place on screen.
    int IndexOnScreen() {
        // Crops the 64x48 area at (10,25) where the picture is drawn at 100% zoom. It converts to
        // BGR888 so the bytes match the layout ReadIndexFrame decodes, and passes the real stride.
        const QImage shot =
            view.grab().toImage().copy(10, 25, 64, 48).convertToFormat(QImage::Format_BGR888);
        return ReadIndexFrame(shot.constBits(), 64, 48, shot.bytesPerLine());
    }
    QColor PixelAt(int x, int y) { return view.grab().toImage().pixelColor(x, y); }

    ScopedConfigDir config;
    ScopedScriptedUi script;
    CTALVERNDoc doc;
    CountingView view;
};

}  // namespace

TEST_F(ViewTest, UpdateRulesFollowTheMovieThePlayStateAndTheRange) {
    // Columns: Move to Start, Front, Next, Move to End, range mode, set start, set
    // end, whole range, go to range start, go to range end, a deinterlace mode, the
    // source picture.
    const UINT ids[] = {ID_MOVE_START,     ID_PREV_FRAME,     ID_NEXT_FRAME,
                        ID_MOVE_END,       ID_RANGE_PLAY,     ID_RANGE_START,
                        ID_RANGE_END,      ID_RANGE_WHOLE,    ID_GOTO_RANGE_START,
                        ID_GOTO_RANGE_END, ID_DEINTERLACE_NO, ID_SHOW_ORIGINAL};
    // stopped holds one character per entry of ids, in the same order: '1' means enabled while
    // stopped.
    struct Row {
        int frames, current;
        bool range;
        const char* stopped;
    };
    // For example, 300 frames at frame 0 without range mode gives "001110000011": Next, Move to
    // End, range mode and the two display commands are on, while Move to Start and Front are off
    // at the first frame.
    const Row rows[] = {
        {0, 0, false, "000000000000"},     {0, 0, true, "000000000000"},
        {1, 0, false, "000010000011"},     {1, 0, true, "000010011111"},
        {300, 0, false, "001110000011"},   {300, 0, true, "001111011111"},
        {300, 150, false, "111110000011"}, {300, 150, true, "111111111111"},
        {300, 299, false, "110010000011"}, {300, 299, true, "110010111111"},
    };
    // All rows share one document. The zero-frame rows come first, before any Open, so no movie is
    // loaded for them. Range mode is toggled only when the view's state differs from the row.
    for (const Row& row : rows) {
        if (row.frames) Open(row.frames);
        view.SetCurrentFrame(row.current);
        if (view.IsRangeMode() != row.range) view.OnRangePlay();
        for (PlayState state : {PlayState::Stopped, PlayState::Playing, PlayState::Paused}) {
            doc.m_nPlayState = state;
            std::string got;
            for (UINT id : ids) got += Enabled(id) ? '1' : '0';
            // A run leaves only the display commands.
            const std::string want = state == PlayState::Stopped ? row.stopped
                                     : row.frames                ? "000000000011"
                                                                 : "000000000000";
            EXPECT_EQ(got, want) << row.frames << " frames at " << row.current
                                 << (row.range ? " in range mode" : "") << ", state "
                                 << static_cast<int>(state);
        }
        // The state is reset to Stopped so the range-mode check mark is read outside a run and the
        // next row starts stopped.
        doc.m_nPlayState = PlayState::Stopped;
        EXPECT_EQ(Checked(ID_RANGE_PLAY), row.range ? 1 : 0);
    }
}

TEST_F(ViewTest, DisplayIntervalDecidesWhichFramesOfARunAreDrawn) {
    Open(300);
    std::vector<int> every30;
    // every30 holds 29, 59, ... 299: ten frames.
    for (int f = 29; f < 300; f += 30) every30.push_back(f);
    struct Case {
        int interval;
        size_t frames;
    };
    // Interval 1 should draw all 300 frames, 30 should draw every 30th, and 10000 none. The strip
    // is still expected at every 30th frame when the interval is larger than the run.
    for (const Case c : {Case{1, 300}, Case{30, every30.size()}, Case{10000, 0}}) {
        doc.m_nDisplayInterval = c.interval;
        doc.m_nPlayState = PlayState::Playing;
        view.frames.clear();
        view.strips.clear();
        for (int f = 0; f < 300; ++f) {
            view.SetCurrentFrame(f);
            // Each frame is shown during a run, and ShowFrame must return 0 every time.
            ASSERT_EQ(view.ShowFrame(), 0);
        }
        EXPECT_EQ(view.frames.size(), c.frames) << c.interval;
        if (c.interval == 30) {
            EXPECT_EQ(view.frames, every30);
        }
        EXPECT_EQ(view.strips, c.interval == 1 ? view.frames : every30) << c.interval;
    }
    // Stopped, every call draws both.
    doc.m_nPlayState = PlayState::Stopped;
    view.frames.clear();
    // Once stopped the interval no longer applies: frame 7 is not one of the every-30 frames, yet
    // it is drawn once.
    view.SetCurrentFrame(7);
    (void)view.ShowFrame();
    EXPECT_EQ(view.frames, std::vector<int>{7});
}

TEST_F(ViewTest, StepsAndJumpsShowTheFrameAndTheStrip) {
    view.show();
    Open(10);
    EXPECT_EQ(IndexOnScreen(), 0);
    // Each Next dispatch must be accepted; five steps from frame 0 reach frame 5.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(DispatchCommand(view, ID_NEXT_FRAME));
    EXPECT_EQ(view.GetCurrentFrame(), 5);
    EXPECT_EQ(IndexOnScreen(), 5);
    // Row 5 samples the status strip: x=12 is the play-state box, x=117 the position, and x=442
    // the range box.
    EXPECT_EQ(PixelAt(12, 5), QColor(0, 255, 255));     // stopped: cyan
    EXPECT_EQ(PixelAt(117, 5), QColor(0, 255, 0));      // position: green
    EXPECT_EQ(PixelAt(442, 5), QColor(128, 128, 128));  // no range box
    ASSERT_TRUE(DispatchCommand(view, ID_MOVE_END));
    EXPECT_EQ(IndexOnScreen(), 9);
    EXPECT_FALSE(DispatchCommand(view, ID_NEXT_FRAME));  // nothing after the last frame
    ASSERT_TRUE(DispatchCommand(view, ID_MOVE_START));
    EXPECT_EQ(IndexOnScreen(), 0);

    // Range mode shows its box; a range end before its start is undone by switching on.
    DispatchCommand(view, ID_RANGE_PLAY);
    EXPECT_EQ(PixelAt(442, 5), QColor(0, 255, 255));
    // The start is set to 6 in range mode, then range mode is left. The end is set to 3 by calling
    // OnSetRangeEnd directly. On re-entry the range is expected to reset to the whole movie, 0..9,
    // with the slider selection following.
    view.SetCurrentFrame(6);
    DispatchCommand(view, ID_RANGE_START);
    DispatchCommand(view, ID_RANGE_PLAY);
    view.SetCurrentFrame(3);
    view.OnSetRangeEnd();  // past the rules: end 3 before start 6
    DispatchCommand(view, ID_RANGE_PLAY);
    EXPECT_EQ(view.GetRangeStart(), 0);
    EXPECT_EQ(view.GetRangeEnd(), 9);
    EXPECT_EQ(view.GetSlider()->GetSelEnd(), 9);
    // Once paused, both the play-state box and the range box are expected in magenta.
    doc.m_nPlayState = PlayState::Paused;
    view.DrawStatus();
    EXPECT_EQ(PixelAt(12, 5), QColor(255, 0, 255));
    EXPECT_EQ(PixelAt(442, 5), QColor(255, 0, 255));
}

TEST_F(ViewTest, ZoomPresetsKeysAndWheel) {
    view.show();
    Open(10);
    // Sends an angle delta at (100,100). Qt counts 120 units per wheel notch.
    auto wheel = [&](QPoint delta) {
        QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &e);
    };
    DispatchCommand(view, ID_ZOOM_200);  // 200%
    EXPECT_EQ(view.GetZoom(), 2.0);
    EXPECT_EQ(Checked(ID_ZOOM_200), 1);
    // Two -60 deltas add up to one notch down, which halves the zoom from 2.0 to 1.0. The zoom
    // commands also step by factors of two: up twice from 1 gives 4, and down once gives 2.
    wheel(QPoint(0, -60));
    EXPECT_EQ(view.GetZoom(), 2.0);  // half a notch waits
    wheel(QPoint(0, -60));
    EXPECT_EQ(view.GetZoom(), 1.0);
    wheel(QPoint(-240, 0));
    EXPECT_EQ(view.GetZoom(), 1.0);  // sideways does nothing
    DispatchCommand(view, ID_ZOOM_UP);
    DispatchCommand(view, ID_ZOOM_UP);
    EXPECT_EQ(view.GetZoom(), 4.0);
    DispatchCommand(view, ID_ZOOM_DOWN);
    EXPECT_EQ(view.GetZoom(), 2.0);
    // At 200% the 64x48 picture covers 128x96 pixels from (10,25). Offset 127 is its last column
    // and 128 is already gray background.
    const QImage shot = view.grab().toImage();
    EXPECT_NE(shot.pixelColor(10 + 127, 25 + 95), QColor(128, 128, 128));
    EXPECT_EQ(shot.pixelColor(10 + 128, 25 + 95), QColor(128, 128, 128));
    // 3600 units is 30 notches up. The zoom is expected to stop at kMaxZoom with no preset such as
    // 400% checked.
    wheel(QPoint(0, 1200 * 3));
    EXPECT_EQ(view.GetZoom(), kMaxZoom);
    EXPECT_EQ(Checked(ID_ZOOM_400), 0);
    // 192 is a 64-pixel row at 3 bytes per pixel, so the output image is expected to stay one
    // unzoomed 48-row frame at any zoom.
    EXPECT_EQ(doc.m_OutputHeader.biSizeImage, 192u * 48);
}

TEST_F(ViewTest, SliderFollowsTheLeftButtonOnlyWhileStopped) {
    view.show();
    Open(300);
    CSliderSelect* slider = view.GetSlider();
    // 300 frames give positions 0..299, with a tick every 30.
    EXPECT_EQ(slider->maximum(), 299);
    EXPECT_EQ(slider->tickInterval(), 30);
    auto press = [&](int x) {
        // The real cursor is moved to the press point as well as being carried in the events.
        QCursor::setPos(slider->mapToGlobal(QPoint(x, 10)));
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(x, 10), QCursor::pos(), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(x, 10), QCursor::pos(), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &up);
    };
    // 760 - 28 = 732 pixels for 299 frames: x = 14 + 366 is frame 149.
    press(14 + 366);
    EXPECT_EQ(view.GetCurrentFrame(), 149);
    EXPECT_EQ(IndexOnScreen(), 149);
    // While playing, a press at the far right is expected to move neither the frame nor the
    // slider.
    doc.m_nPlayState = PlayState::Playing;
    press(14 + 732);
    EXPECT_EQ(view.GetCurrentFrame(), 149);
    EXPECT_EQ(slider->value(), 149);
    // A 1-frame movie: a slider of one position without ticks.
    doc.m_nPlayState = PlayState::Stopped;
    // Reopening reuses the same view and slider, which must shrink to a single position.
    Open(1);
    EXPECT_EQ(slider->maximum(), 0);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
}

TEST_F(ViewTest, SourcePictureShowsTheFrameBeforeDeinterlacingAndFollowsEveryStep) {
    view.show();
    Open(10);
    // Doubling makes the display buffer separate from the source buffer; the assertion below
    // requires that.
    DispatchCommand(view, ID_DEINTERLACE_DOUBLING);  // Doubling
    ASSERT_NE(view.GetDisplayBits(), view.GetSourceBits());
    ASSERT_TRUE(DispatchCommand(view, ID_SHOW_ORIGINAL));
    CShorityu* source = view.GetSourcePictureWindow();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Checked(ID_SHOW_ORIGINAL), 1);
    // The source window takes the movie's size, 64x48.
    EXPECT_EQ(source->size(), QSize(64, 48));
    auto shown = [&] {
        const QImage shot = source->grab().toImage().convertToFormat(QImage::Format_BGR888);
        return shot;
    };
    DispatchCommand(view, ID_NEXT_FRAME);
    DispatchCommand(view, ID_NEXT_FRAME);
    QImage shot = shown();
    EXPECT_EQ(ReadIndexFrame(shot.constBits(), 64, 48, shot.bytesPerLine()), 2);
    // Row for row the undeinterlaced source: the top row of the bottom-up frame.
    const BYTE* top = view.GetSourceBits() + DibRowBytes(64, 24) * 47;
    // DIB rows are stored bottom-up, so screen row 0 is matched against buffer row 47. DibRowBytes
    // gives the padded stride, and only the 64*3 pixel bytes are compared.
    EXPECT_EQ(std::memcmp(shot.constScanLine(0), top, 64 * 3), 0);
    // The view itself shows the blended rows where the blocks meet.
    EXPECT_NE(std::memcmp(view.GetDisplayBits(), view.GetSourceBits(), DibRowBytes(64, 24) * 48),
              0);

    // Its close box asks the view, which lets go of it at once and deletes it later.
    QPointer<QWidget> alive(source);
    // The QPointer becomes null only once the widget is really destroyed, so it shows whether
    // deletion has happened yet.
    source->close();
    EXPECT_EQ(view.GetSourcePictureWindow(), nullptr);
    EXPECT_FALSE(alive->isVisible());
    // Running pending events carries out the deferred delete.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
    // Opened again, then closed with the movie.
    DispatchCommand(view, ID_SHOW_ORIGINAL);
    alive = view.GetSourcePictureWindow();
    // Closing the movie must also release the source window the same way.
    view.CloseMovie();
    EXPECT_EQ(view.GetSourcePictureWindow(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ViewTest, ARefusedOpenKeepsThePictureAndAFailedOneClearsIt) {
    view.show();
    Open(10);
    DispatchCommand(view, ID_NEXT_FRAME);
    // A missing file is expected to be refused without touching the open movie, so frame 1 stays
    // on screen.
    view.OpenPath(L"/nonexistent/movie.avi");
    EXPECT_TRUE(doc.IsMovieOpen());
    EXPECT_NE(view.GetDisplayBits(), nullptr);
    EXPECT_EQ(IndexOnScreen(), 1);

    TempDir dir;
    // A file that starts with a RIFF header but holds garbage is expected to close the old movie
    // before failing. That leaves no bits, frame -1, and a gray picture area.
    WriteFileBytes(dir / "not-a-movie.avi", "RIFF....AVI garbage");
    view.OpenPath((dir / "not-a-movie.avi").wstring());
    EXPECT_FALSE(doc.IsMovieOpen());
    EXPECT_EQ(view.GetDisplayBits(), nullptr);
    EXPECT_EQ(view.GetCurrentFrame(), -1);
    EXPECT_EQ(PixelAt(40, 40), QColor(128, 128, 128));
}

TEST_F(ViewTest, ErrorReportShowsTheCodeAndItsTextAndAnErrorStopsTheRun) {
    Open(10);
    doc.m_nPlayState = PlayState::Playing;
    // Code -2 is expected to be silent: no message box, the run keeps playing, and ReportError
    // returns false for it.
    view.StopOnError(-2);
    EXPECT_FALSE(view.ReportError(-2));
    EXPECT_TRUE(script.ui.messageBoxes.empty());
    EXPECT_EQ(doc.m_nPlayState, PlayState::Playing);
    // Code 501 shows a box and returns true but does not stop the run. StopOnError(-1) shows a
    // second box and does stop it.
    EXPECT_TRUE(view.ReportError(501));
    EXPECT_EQ(doc.m_nPlayState, PlayState::Playing);
    view.StopOnError(-1);
    ASSERT_EQ(script.ui.messageBoxes.size(), 2u);
    // The code is padded to four characters with the sign counted among them, so 501 gives 0501
    // and -1 gives -001.
    EXPECT_EQ(script.ui.messageBoxes[0].caption, L"Error No.0501");
    EXPECT_EQ(script.ui.messageBoxes[0].text, L"Error No.0501\n\nMemory shortage");
    EXPECT_EQ(script.ui.messageBoxes[1].caption, L"Error No.-001");
    EXPECT_EQ(doc.m_nPlayState, PlayState::Stopped);
}
