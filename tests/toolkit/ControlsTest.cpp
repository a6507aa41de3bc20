/*
 * Tests the owner-drawn buttons, colour dialog, memory DC, slider and folder browser by rendering
 * widgets to images and checking single pixels or which caption colour appears. Before each test,
 * the OwnerDrawn fixture registers a template, creates a CBaseColorDialog from it, resizes its
 * push button to 100 by 30 and sets its caption to IIIIII. Each button class under test is then
 * attached to that item. Colour checks compare RGB only, with alpha masked off. The slider tests
 * observe behaviour through a scroll handler and a subclass that records paints.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <set>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/UiServices.h"
#include "toolkit/BaseColorDialog.h"
#include "toolkit/Browse.h"
#include "toolkit/LinkButton.h"
#include "toolkit/MemCDC.h"
#include "toolkit/SliderSelect.h"

namespace {

constexpr UINT kTemplate = 9201;
constexpr UINT kButton = 300, kLabel = 301;
// Four distinct hues, so a grabbed image shows which state the button drew in: background, normal,
// disabled or hover.
constexpr COLORREF kBack = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(255, 0, 0);
constexpr COLORREF kDisabled = RGB(0, 160, 0);
constexpr COLORREF kHover = RGB(0, 0, 255);

class ColorDialog : public CBaseColorDialog {
public:
    // A white window and black text; the last OwnerDrawn test checks where these end up.
    ColorDialog() : CBaseColorDialog(kTemplate, nullptr, RGB(255, 255, 255), RGB(0, 0, 0)) {}
};

class OwnerDrawn : public testing::Test {
protected:
    void SetUp() override {
        DialogTemplate t;
        t.id = kTemplate;
        t.cx = 200;
        t.cy = 60;
        t.controls = {{kButton, ControlKind::PushButton, 0, 0, 10, 10, 0, L"Go"},
                      {kLabel, ControlKind::Static, 0, 40, 50, 10, 0, L"Label"}};
        RegisterDialogTemplate(t);
        ASSERT_TRUE(dlg.Create(nullptr));
        button = dlg.GetButton(kButton);
        // The fixed 100 x 30 size fixes the coordinates the tests check; e.g. (99, 29) is the
        // bottom-right pixel.
        button->setGeometry(0, 0, 100, 30);
        button->setText(QStringLiteral("IIIIII"));
    }
    QImage Grab() { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    ColorDialog dlg;
    QAbstractButton* button = nullptr;
};

// Converts a COLORREF to RGB with alpha cleared, so it compares directly with At.
QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
}
QRgb At(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

// Which of the three caption colours shows in the image (anti-aliased text on white
// still has pixels dominated by its own channel).
std::set<char> CaptionColours(const QImage& img) {
    // A pixel counts for a colour when that channel beats both others by the threshold. Green uses
    // 80 rather than 100 because kDisabled's green is only 160, so its pixels lead by less than
    // pure red or blue would.
    std::set<char> found;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() - std::max(c.green(), c.blue()) > 100) found.insert('r');
            if (c.green() - std::max(c.red(), c.blue()) > 80) found.insert('g');
            if (c.blue() - std::max(c.red(), c.green()) > 100) found.insert('b');
        }
    return found;
}

// The leftmost column that holds caption pixels.
int FirstInkColumn(const QImage& img) {
    // Only red-dominant pixels count, so this tracks the normal caption colour. Rows within 3
    // pixels of the top and bottom are skipped, and -1 is returned when no column qualifies.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 3; y < img.height() - 3; ++y)
            if (const QColor c = img.pixelColor(x, y);
                c.red() - std::max(c.green(), c.blue()) > 100)
                return x;
    return -1;
}

}  // namespace

TEST_F(OwnerDrawn, LinkButtonColoursFollowHoverAndDisabled) {
    CLinkButton link(kBack, kText, kDisabled, kHover);
    ASSERT_TRUE(link.AttachDlgItem(kButton, &dlg));
    // Attaching the same item a second time fails.
    EXPECT_FALSE(link.AttachDlgItem(kButton, &dlg));
    QImage img = Grab();
    EXPECT_EQ(At(img, 0, 0), Rgb(kBack));  // no frame
    // In the normal state the caption is drawn in kText only.
    EXPECT_EQ(CaptionColours(img), std::set<char>{'r'});

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(link.IsHover());
    EXPECT_EQ(CaptionColours(Grab()), std::set<char>{'b'});
    button->setEnabled(false);  // disabled wins over hover
    EXPECT_EQ(CaptionColours(Grab()), std::set<char>{'g'});
    button->setEnabled(true);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(link.IsHover());
    // After the mouse leaves, the caption returns to kText.
    EXPECT_EQ(CaptionColours(Grab()), std::set<char>{'r'});
}

TEST_F(OwnerDrawn, ColorButtonFramesPressedStateAndFocus) {
    // Style 0 always draws a frame: a light top-left edge and a dark-shadow bottom-right edge.
    CColorButton classic(kBack, kText, kDisabled, kHover, 0);
    ASSERT_TRUE(classic.AttachDlgItem(kButton, &dlg));
    QImage up = Grab();
    EXPECT_EQ(At(up, 0, 0), Rgb(kColor3DLight));
    EXPECT_EQ(At(up, 99, 29), Rgb(kColor3DDarkShadow));
    EXPECT_EQ(At(up, 4, 4), Rgb(kBack));  // no focus yet

    button->setDown(true);
    QImage down = Grab();
    // When pressed the frame is sunken: shadow on the outer corner and dark shadow one pixel in.
    EXPECT_EQ(At(down, 0, 0), Rgb(kColor3DShadow));
    EXPECT_EQ(At(down, 1, 1), Rgb(kColor3DDarkShadow));
    EXPECT_EQ(FirstInkColumn(down), FirstInkColumn(up) + 1);  // caption one pixel right
    button->setDown(false);

    // The focus rectangle 4 pixels inside inverts the background.
    QImage focused(100, 30, QImage::Format_RGB32);
    {
        QPainter painter(&focused);
        CDC dc(&painter);
        // Drawn straight into an image with ODS_FOCUS, bypassing the widget.
        classic.DrawItem(&dc, ODS_FOCUS, {0, 0, 100, 30});
    }
    // The focus rectangle is dotted: (4, 4) flips from white to black, while its neighbour (5, 4)
    // keeps the background.
    EXPECT_EQ(At(focused, 4, 4), 0u);
    EXPECT_EQ(At(focused, 5, 4), Rgb(kBack));
    EXPECT_EQ(classic.GetItemState() & ODS_DISABLED, 0u);
}

TEST_F(OwnerDrawn, HoverOnlyFrameAndFramelessStyles) {
    // Style 1 draws a frame only while the mouse is over the button.
    CColorButton hoverFrame(kBack, kText, kDisabled, kHover, 1);
    ASSERT_TRUE(hoverFrame.AttachDlgItem(kButton, &dlg));
    button->setDown(true);
    EXPECT_EQ(At(Grab(), 0, 0), Rgb(kBack));  // pressed but the mouse is elsewhere
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    // Hovered and pressed gives a sunken frame; hovered and released gives a raised one.
    EXPECT_EQ(At(Grab(), 0, 0), Rgb(kColor3DShadow));
    button->setDown(false);
    EXPECT_EQ(At(Grab(), 0, 0), Rgb(kColor3DLight));

    // Without a frame style only the pressed edge shows.
    CColorButton flat(kBack, kText, kDisabled, kHover, 2);
    QImage img(100, 30, QImage::Format_RGB32);
    // Style 2 draws no frame; only ODS_SELECTED adds the pressed edge at the corner.
    for (UINT state : {0u, ODS_SELECTED}) {
        QPainter painter(&img);
        CDC dc(&painter);
        flat.DrawItem(&dc, state, {0, 0, 100, 30});
        painter.end();
        EXPECT_EQ(At(img, 0, 0), Rgb(state ? kColor3DShadow : kBack));
    }
}

TEST_F(OwnerDrawn, IconButtonCentresItsIconAndSwapsItWhenDisabled) {
    QPixmap magenta(32, 32), cyan(32, 32);
    magenta.fill(QColor(255, 0, 255));
    cyan.fill(QColor(0, 255, 255));
    CIconButton icon(QIcon(magenta), QIcon(cyan), kBack, kText, kDisabled, kHover, 2);
    ASSERT_TRUE(icon.AttachDlgItem(kButton, &dlg));
    button->setGeometry(0, 0, 100, 24);
    QImage img = Grab();
    // A 24-pixel-high button draws the 32-pixel icon from y = -4.
    EXPECT_EQ(At(img, 16, 0), qRgb(255, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(At(img, 47, 23), qRgb(255, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(At(img, 15, 10), Rgb(kBack));
    EXPECT_EQ(At(img, 48, 10), Rgb(kBack));
    EXPECT_GT(FirstInkColumn(img), 48);  // the caption is centred right of the first 32 pixels
    button->setEnabled(false);
    // When disabled, the second, cyan icon is drawn instead.
    EXPECT_EQ(At(Grab(), 20, 10), qRgb(0, 255, 255) & 0xFFFFFF);
}

TEST_F(OwnerDrawn, ColourDialogColoursStaticsOnly) {
    // The dialog background takes the colour passed in, statics take the text colour, and statics
    // do not fill their own background.
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(dlg.GetDlgItem(kLabel)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_FALSE(dlg.GetDlgItem(kLabel)->autoFillBackground());
}

TEST(MemCDC, StretchesWithoutBlendingAndReleasesOnRecreate) {
    CMemCDC src;
    // A 2 x 2 source holding four different colours.
    ASSERT_TRUE(src.CreateCompatible(nullptr, 2, 2));
    src.FillSolidRect({0, 0, 1, 1}, RGB(255, 0, 0));
    src.FillSolidRect({1, 0, 2, 1}, RGB(0, 255, 0));
    src.FillSolidRect({0, 1, 1, 2}, RGB(0, 0, 255));
    src.FillSolidRect({1, 1, 2, 2}, RGB(255, 255, 255));

    CMemCDC dst;
    ASSERT_TRUE(dst.CreateCompatible(nullptr, 7, 5));
    // HALFTONE is set, yet the 7 x 5 result must still contain only the four source colours, so no
    // pixel may be blended.
    src.SetStretchBltMode(HALFTONE);
    ASSERT_TRUE(src.StretchTo(&dst, {0, 0, 7, 5}, {0, 0, 2, 2}, SRCCOPY));
    std::set<QRgb> colours;
    const QImage& out = *dst.GetImage();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) colours.insert(out.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(colours.size(), 4u);
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(out.pixel(6, 4) & 0xFFFFFF, 0xFFFFFFu);

    // The other direction, from a region, into the top-left corner.
    ASSERT_TRUE(dst.StretchFrom(&src, {0, 0, 3, 3}, {1, 1, 2, 2}, SRCCOPY));
    EXPECT_EQ(dst.GetImage()->pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);

    // Re-creating drops the old bitmap first; a mono bitmap can be copied from.
    ASSERT_TRUE(src.CreateCompatible(nullptr, 3, 1));
    EXPECT_EQ(src.GetImage()->size(), QSize(3, 1));
    ASSERT_TRUE(src.CreateMono(nullptr, 4, 4));
    // A mono bitmap has no painter, yet it can still be a stretch source; the copied pixel at (3,
    // 3) is black.
    EXPECT_EQ(src.GetPainter(), nullptr);
    EXPECT_TRUE(src.StretchTo(&dst, {0, 0, 7, 5}, {0, 0, 4, 4}, SRCCOPY));
    EXPECT_EQ(dst.GetImage()->pixel(3, 3) & 0xFFFFFF, 0u);
    // A zero width fails and leaves no image at all, so stretching from it fails too.
    EXPECT_FALSE(src.CreateCompatible(nullptr, 0, 10));
    EXPECT_EQ(src.GetImage(), nullptr);
    EXPECT_FALSE(dst.StretchFrom(&src, {0, 0, 1, 1}, {0, 0, 1, 1}, SRCCOPY));
}

TEST(SliderSelect, MapsTheCursorAcrossTheTrack) {
    CSliderSelect slider;
    // 28 pixels of the width are margin, 14 on each side, so x maps to (x - 14) * 200 / 100,
    // clamped. So 15 gives 2, 64 gives 100 and 113 gives 198; 114 and above give 200, and 14 and
    // below give 0.
    slider.resize(128, 30);  // usable width 100
    slider.setRange(0, 200);
    struct Case {
        int x, expected;
    };
    for (const Case c : {Case{0, 0}, Case{14, 0}, Case{15, 2}, Case{64, 100}, Case{113, 198},
                         Case{114, 200}, Case{500, 200}, Case{-1000, 0}}) {
        EXPECT_EQ(slider.SetPosFromPoint(c.x), c.expected) << c.x;
    }
    // A range that does not start at 0 is still mapped as if it did, then clamped.
    slider.setRange(50, 100);
    EXPECT_EQ(slider.SetPosFromPoint(14), 50);
    EXPECT_EQ(slider.SetPosFromPoint(89), 75);
    // Too narrow to map: the position stays where it was.
    for (int width : {28, 20, 1}) {
        slider.resize(width, 30);
        EXPECT_EQ(slider.SetPosFromPoint(10), 75) << width;
    }
    // A width of 29 leaves 1 usable pixel: x = 15 gives 1 * 100 / 1 = 100.
    slider.resize(29, 30);
    EXPECT_EQ(slider.SetPosFromPoint(15), 100);
}

TEST(SliderSelect, TellsOnlyWhatTheUserDidAndMarksItsSelection) {
    CSliderSelect slider;
    slider.resize(128, 30);
    std::vector<CSliderSelect::Scroll> told;
    std::vector<bool> held;
    // Records each notification, together with whether the left button was down at that moment.
    slider.SetScrollHandler([&](CSliderSelect::Scroll s) {
        told.push_back(s);
        held.push_back(slider.IsLeftButtonDown());
    });
    slider.SetRange(0, 200);
    slider.SetPos(120);
    slider.SetPosFromPoint(64);
    EXPECT_TRUE(told.empty());  // code never comes back as a scroll
    EXPECT_EQ(slider.value(), 100);

    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(30, 15), QPointF(30, 15), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &e);
    };
    // A left press, drag and release report Press, Track and Release; the right press reports
    // nothing.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    using S = CSliderSelect::Scroll;
    EXPECT_EQ(told, (std::vector<S>{S::Press, S::Track, S::Release}));
    // The button counts as down through Press and Track, and as up by Release.
    EXPECT_EQ(held, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(slider.value(), 100);  // the mouse alone pages nothing: the owner moves it

    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &key);
    EXPECT_EQ(told.back(), S::Key);

    // A positive tick frequency shows ticks below the track; 0 hides them.
    slider.SetTicFreq(20);
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow);
    slider.SetTicFreq(0);
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);

    // The band is painted over the groove between the two positions, and only there.
    slider.SetPos(0);
    // With the 14-pixel margin and 2 units per pixel, 50..150 spans x = 39..89, so column 64 lies
    // inside the band and column 100 outside it.
    slider.SetSelection(50, 150);
    const QImage band = slider.grab().toImage();
    slider.SetSelection(0, 0);
    const QImage none = slider.grab().toImage();
    const QColor highlight = slider.palette().color(QPalette::Highlight);
    auto bandAt = [&](const QImage& img, int x) {
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == highlight) return true;
        return false;
    };
    EXPECT_TRUE(bandAt(band, 64));
    EXPECT_FALSE(bandAt(band, 100));
    EXPECT_FALSE(bandAt(none, 64));
}

TEST(Browse, ReturnsTheChosenFolderOrTheInitialOne) {
    ScopedScriptedUi script;
    // These scripted answers show the rules. Trailing slashes are dropped except for the root. A
    // cancel (nullopt) returns the initial folder unchanged, trailing slash included. A doubled
    // trailing slash is trimmed entirely.
    script.ui.folderAnswers = {std::wstring(L"/home/user/videos/"), std::wstring(L"/"),
                               std::nullopt, std::wstring(L"/data//")};
    CBrowse browse;
    EXPECT_EQ(browse.BrowseFolder(L"/tmp", nullptr), L"/home/user/videos");
    EXPECT_EQ(browse.BrowseFolder(L"/tmp", nullptr), L"/");
    EXPECT_EQ(browse.BrowseFolder(L"/tmp/out/", nullptr), L"/tmp/out/");
    EXPECT_EQ(browse.BrowseFolder(L"", nullptr), L"/data");
    ASSERT_EQ(script.ui.folderRequests.size(), 4u);
    // Each request records the dialog title and the initial folder passed in.
    EXPECT_EQ(script.ui.folderRequests[0].first, L"フォルダの選択");
    EXPECT_EQ(script.ui.folderRequests[2].second, L"/tmp/out/");
}

TEST(SliderSelect, AThumbMovedOftenIsRepaintedAtMost25TimesASecondAndEndsWhereItIs) {
    // Records the value at every paint, so the test can count repaints and see the last value
    // drawn.
    struct Counting : CSliderSelect {
        std::vector<int> painted;
        void paintEvent(QPaintEvent* e) override {
            painted.push_back(value());
            CSliderSelect::paintEvent(e);
        }
    } slider;
    slider.resize(300, 30);
    slider.SetRange(0, 1000);
    slider.show();
    QElapsedTimer clock;
    clock.start();
    for (int pos = 1; pos <= 1000; ++pos) {
        slider.SetPos(pos);
        QCoreApplication::processEvents();
    }
    // Keeps processing events for up to 2 seconds, until a paint shows the final position 1000.
    while (clock.elapsed() < 2000 && (slider.painted.empty() || slider.painted.back() != 1000))
        QCoreApplication::processEvents();
    ASSERT_FALSE(slider.painted.empty());
    EXPECT_EQ(slider.painted.back(), 1000);
    // Allows at most one paint per 40 ms (25 a second) over the elapsed time, plus 3 paints of
    // slack.
    EXPECT_LE(slider.painted.size(), size_t(clock.elapsed() / 40 + 3));
}
