/*
 * Tests the Qt side of the platform layer: Windows-form filter strings parsed into texts and
 * patterns, matched without regard to case and turned into Qt name filters; the message pump and
 * its quit report through CQtUiHooks; and a packed DIB put on the clipboard, first into a scripted
 * UI and then into Qt's real clipboard. Each hooks test registers its own CQtUiHooks, keeps the
 * registration it replaced and puts that back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <cstring>
#include <vector>

#include "foundation/SysUtil.h"
#include "platform/ui/QtUiHooks.h"
#include "platform/ui/UiServices.h"

TEST(FileFilters, WindowsFormParsedAndMatchedIgnoringCase) {
    const auto filters =
        ParseFileFilter(L"JPG (*.JPG)|*.JPG; *.JPEG|BMP (*.BMP)|*.BMP|all (*.*)|*.*|");
    // Three text and pattern pairs, each closed by a bar; one entry's patterns are split at the
    // semicolon with the following space dropped.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].text, L"JPG (*.JPG)");
    ASSERT_EQ(filters[0].patterns.size(), 2u);
    EXPECT_EQ(filters[0].patterns[1], L"*.JPEG");
    EXPECT_TRUE(MatchFilePattern(L"holiday.jpeg", L"*.JPEG"));
    EXPECT_TRUE(MatchFilePattern(L"A.Jpg", L"*.jpg"));
    // A pattern must match the whole name, so the trailing .txt makes this fail.
    EXPECT_FALSE(MatchFilePattern(L"a.jpg.txt", L"*.jpg"));
    // *.* matches even a name with no dot.
    EXPECT_TRUE(MatchFilePattern(L"README", L"*.*"));
    EXPECT_TRUE(MatchFilePattern(L"abcabd", L"*ab?"));
    // Qt globs are case-sensitive, so each letter of the extension becomes a bracket pair of both
    // cases, and the filter's own text stays in front.
    EXPECT_EQ(QtNameFilter(filters[1]), L"BMP (*.BMP) (*.[bB][mM][pP])");
    // *.* becomes a bare * so that names without a dot are still shown.
    EXPECT_EQ(QtNameFilter(filters[2]), L"all (*.*) (*)");
    // A missing final bar drops the unfinished pair; "||" ends the list.
    EXPECT_EQ(ParseFileFilter(L"AVI (*.AVI)|*.avi|x").size(), 1u);
    EXPECT_EQ(ParseFileFilter(L"A|*.a||B|*.b|").size(), 1u);
    EXPECT_TRUE(ParseFileFilter(L"").empty());
}

TEST(FoundationHooks, PumpRunsQueuedWorkAndReportsQuit) {
    CQtUiHooks hooks;
    IUiHooks* previous = RegisterUiHooks(&hooks);
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // 0 means the pump ran the queued timer and saw no quit; a second call with nothing queued
    // also gives 0.
    EXPECT_EQ(PumpPendingMessages(), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(PumpPendingMessages(), 0);

    // A posted Quit event makes the next pump return 1 and sets the hooks' quit flag.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    EXPECT_EQ(PumpPendingMessages(), 1);
    EXPECT_TRUE(hooks.QuitRequested());
    RegisterUiHooks(previous);
}

TEST(FoundationHooks, ClipboardGetsThePackedDibAsAnImage) {
    CQtUiHooks hooks;
    IUiHooks* previous = RegisterUiHooks(&hooks);
    // A 2x1 image at 24 bits: each row is padded to 8 bytes, so the two BGR pixels take 6 bytes
    // and two padding bytes follow.
    BITMAPINFOHEADER bih = MakeBitmapInfoHeader24(2, 1);
    const uint8_t pixels[8] = {255, 0, 0, 0, 0, 255, 0, 0};  // blue, red
    HGLOBAL block = GlobalAlloc(0, sizeof bih + sizeof pixels);
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(p, &bih, sizeof bih);
    std::memcpy(p + sizeof bih, pixels, sizeof pixels);
    GlobalUnlock(block);
    {
        ScopedScriptedUi script;
        // A separate copy goes to the scripted call so that block is still there for the real
        // clipboard call below.
        HGLOBAL copy = GlobalAlloc(0, GlobalSize(block));
        std::memcpy(GlobalLock(copy), GlobalLock(block), GlobalSize(block));
        GlobalUnlock(copy);
        GlobalUnlock(block);
        CopyDIBToClipboard(copy);
        ASSERT_EQ(script.ui.clipboard.size(), 1u);
        // The recorded entry is the whole packed DIB, header and pixels together.
        EXPECT_EQ(script.ui.clipboard[0].size(), sizeof bih + sizeof pixels);
    }
    CopyDIBToClipboard(block);
    const QImage img = QGuiApplication::clipboard()->image();
    ASSERT_EQ(img.size(), QSize(2, 1));
    // Only the colour bits are compared, with alpha masked off; blue first and red second shows
    // the stored BGR order was read.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    const SIZE extent = GetTextExtentGuiFont(nullptr, L"Wide text");
    EXPECT_GT(extent.cx, GetTextExtentGuiFont(nullptr, L"W").cx);
    EXPECT_GT(extent.cy, 0);
    RegisterUiHooks(previous);
}
