/*
 * Tests the system helpers with fakes swapped in for the window system, the OS commands and the
 * clock. Each fake is installed by a scoped guard. The guard registers the fake, keeps the hook it
 * replaced, and puts that hook back on destruction, so each test leaves the global hooks as it
 * found them. The tests cover bitmap header sizing, version rules, the shutdown mapping,
 * asynchronous shell open, message pumping, clipboard ownership of a memory block, and
 * CTimeMmanager timing over a wrapping 32-bit clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "foundation/PathUtil.h"
#include "foundation/SysUtil.h"
#include "foundation/SystemCommands.h"
#include "foundation/TimeMmanager.h"

namespace {

// A scripted window system: a queue of messages where false means a quit request.
class FakeUi : public IUiHooks {
public:
    // Each entry is one pending message; PumpMessage pops the front and returns its value.
    std::vector<bool> queue;
    // OnIdle keeps asking for more while count + 1 < idleWanted. With idleWanted 3, counts 0, 1
    // and 2 give true, true, false: three rounds.
    int pumped = 0, idleRounds = 0, idleWanted = 1, postedQuit = 0;
    // Each flag decides whether its clipboard step succeeds; placed records the block only when
    // SetClipboardDib succeeds.
    bool clipboardOpens = true, clipboardEmpties = true, clipboardTakes = true;
    HGLOBAL placed = nullptr;
    int closes = 0;

    bool OpenClipboard() override { return clipboardOpens; }
    bool EmptyClipboard() override { return clipboardEmpties; }
    bool SetClipboardDib(HGLOBAL dib) override {
        if (clipboardTakes) placed = dib;
        return clipboardTakes;
    }
    void CloseClipboard() override { ++closes; }
    bool HasPendingMessage() override { return !queue.empty(); }
    bool PumpMessage() override {
        ++pumped;
        const bool ok = queue.front();
        queue.erase(queue.begin());
        return ok;
    }
    void PostQuitMessage(int) override {
        ++postedQuit;
        // A posted quit is queued as a false message, the same as a quit waiting in the queue.
        queue.push_back(false);
    }
    bool OnIdle(long count) override {
        ++idleRounds;
        return count + 1 < idleWanted;
    }
    LOGFONTW GetDefaultGuiLogFont() override {
        LOGFONTW f{};
        f.lfHeight = -12;
        f.lfWeight = 400;
        return f;
    }
    SIZE GetTextExtentGuiFont(CWnd*, const std::wstring& text) override {
        // A fixed extent of 7 pixels per character and 13 pixels high.
        return SIZE{static_cast<LONG>(text.size() * 7), 13};
    }
    void EnableDialogTabTexture(HWND) override {}
};

class ScopedUi {
public:
    // RegisterUiHooks returns the hooks it replaced; they are kept here for the destructor.
    explicit ScopedUi(IUiHooks* ui) : m_old(RegisterUiHooks(ui)) {}
    ~ScopedUi() { RegisterUiHooks(m_old); }

private:
    IUiHooks* m_old;
};

class FakeCommands : public ISystemCommands {
public:
    std::vector<PowerAction> actions;
    // m and cv guard opened and wake the test waiting for ShellOpen, which may run on another
    // thread.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> opened;

    void RunPowerAction(PowerAction a) override { actions.push_back(a); }
    bool ShellOpen(const std::string& target) override {
        std::lock_guard lock(m);
        opened.push_back(target);
        cv.notify_all();
        return true;
    }
};

class ScopedCommands {
public:
    explicit ScopedCommands(ISystemCommands* c) : m_old(SetSystemCommands(c)) {}
    ~ScopedCommands() { SetSystemCommands(m_old); }

private:
    ISystemCommands* m_old;
};

// The fake time source returns this global, and tests advance it by hand.
DWORD g_fakeNow = 0;
DWORD FakeClock() {
    return g_fakeNow;
}

class ScopedClock {
public:
    // The clock is set before the test builds its timer, so the timer starts from this value.
    explicit ScopedClock(DWORD now) : m_old(SetTimeSource(&FakeClock)) { g_fakeNow = now; }
    ~ScopedClock() { SetTimeSource(m_old); }

private:
    TimeSource m_old;
};

}  // namespace

TEST(SysUtil, BitmapHeaderSizesAndRefusals) {
    // Rows are padded to 4 bytes. A 1x1 image needs 3 bytes, padded to 4. A 3x2 image needs 9
    // bytes per row, padded to 12, times 2 rows gives 24. A 4x3 image gives 12 times 3 = 36.
    EXPECT_EQ(MakeBitmapInfoHeader24(1, 1).biSizeImage, 4u);
    EXPECT_EQ(MakeBitmapInfoHeader24(3, 2).biSizeImage, 24u);
    EXPECT_EQ(MakeBitmapInfoHeader24(4, 3).biSizeImage, 36u);
    const BITMAPINFOHEADER h = MakeBitmapInfoHeader24(640, 480);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 640);
    EXPECT_EQ(h.biHeight, 480);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biClrUsed, 0u);
    // 65536 x 65536 would wrap a 32-bit product; it is refused instead.
    for (auto [w, hgt] :
         {std::pair{65536, 65536}, std::pair{-1, 10}, std::pair{10, -1}, std::pair{INT_MAX, 1}}) {
        // Each refused size gives a header with zero size, width and image size. The cases are
        // negative sides, a product beyond 32 bits, and an INT_MAX width whose row bytes overflow.
        const BITMAPINFOHEADER r = MakeBitmapInfoHeader24(w, hgt);
        EXPECT_EQ(r.biSize, 0u);
        EXPECT_EQ(r.biWidth, 0);
        EXPECT_EQ(r.biSizeImage, 0u);
    }
}

TEST(SysUtil, VersionRules) {
    // 5.1 and later counts; 4.10 is below even though its minor number is larger.
    EXPECT_FALSE(IsVersionXPOrLater(5, 0));
    EXPECT_TRUE(IsVersionXPOrLater(5, 1));
    EXPECT_TRUE(IsVersionXPOrLater(5, 2));
    EXPECT_TRUE(IsVersionXPOrLater(6, 0));
    EXPECT_FALSE(IsVersionXPOrLater(4, 10));
    // The second and third numbers are joined after the dot: 2, 10, 5 gives "2.105".
    EXPECT_EQ(FormatFileVersion(1, 2, 3), L"1.23");
    EXPECT_EQ(FormatFileVersion(2, 10, 5), L"2.105");
    // The test binary itself carries a version string; a missing module or null gives an empty
    // string.
    EXPECT_FALSE(GetFileVersionString(GetModuleFilePath().c_str()).empty());
    EXPECT_EQ(GetFileVersionString(L"/usr/lib/no-such-module.so"), L"");
    EXPECT_EQ(GetFileVersionString(nullptr), L"");
}

TEST(SysUtil, ShutdownActsOnlyOnKnownRequests) {
    FakeCommands fake;
    ScopedCommands scope(&fake);
    // In order, -1 maps to Hibernate, -2 to Suspend, and the EWX values to their actions, with
    // REBOOT|FORCE still giving Reboot. -5, -3, 0x20, 3 and INT_MIN run nothing, so exactly six
    // actions result.
    for (int how : {-1, -2, EWX_LOGOFF, EWX_SHUTDOWN, EWX_REBOOT | EWX_FORCE, EWX_POWEROFF, -5, -3,
                    0x20, 3, INT_MIN})
        ShutdownSystem(how);
    const std::vector<PowerAction> expected = {PowerAction::Hibernate, PowerAction::Suspend,
                                               PowerAction::LogOff,    PowerAction::ShutDown,
                                               PowerAction::Reboot,    PowerAction::PowerOff};
    EXPECT_EQ(fake.actions, expected);
}

TEST(SysUtil, ShellOpenRunsOnWorker) {
    FakeCommands fake;
    ScopedCommands scope(&fake);
    // ShellOpenAsync returns at once, so the test waits up to ten seconds for the fake to record
    // the target as UTF-8.
    ASSERT_TRUE(ShellOpenAsync(L"/tmp/ヘルプ.html"));
    std::unique_lock lock(fake.m);
    ASSERT_TRUE(
        fake.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !fake.opened.empty(); }));
    EXPECT_EQ(fake.opened[0], "/tmp/ヘルプ.html");
    // A null target is refused with false.
    EXPECT_FALSE(ShellOpenAsync(nullptr));
}

TEST(SysUtil, MessagePump) {
    // With no hooks registered, PumpPendingMessages returns 0.
    EXPECT_EQ(PumpPendingMessages(), 0);  // no window system: nothing to drain

    FakeUi ui;
    ScopedUi scope(&ui);
    ui.queue = {true, true};
    ui.idleWanted = 3;
    // Both messages are pumped, then OnIdle runs until it returns false, which takes three rounds.
    // The result is 0 because no quit was seen.
    EXPECT_EQ(PumpPendingMessages(), 0);
    EXPECT_EQ(ui.pumped, 2);
    EXPECT_EQ(ui.idleRounds, 3);

    ui.queue = {true, false, true};
    ui.idleRounds = 0;
    // The false message stops the pump, which returns 1 and posts a new quit. That leaves {true,
    // false} queued, and no idle round runs.
    EXPECT_EQ(PumpPendingMessages(), 1);
    EXPECT_EQ(ui.postedQuit, 1);
    EXPECT_EQ(ui.idleRounds, 0);
    ASSERT_EQ(ui.queue.size(), 2u);
    EXPECT_FALSE(ui.queue.back());  // a fresh quit request waits for the main loop
}

TEST(SysUtil, ClipboardOwnsOrFreesTheBlock) {
    // Without a window system the block is freed (the sanitizer build catches a leak).
    CopyDIBToClipboard(GlobalAlloc(GHND, 64));
    CopyDIBToClipboard(nullptr);

    FakeUi ui;
    ScopedUi scope(&ui);
    HGLOBAL dib = GlobalAlloc(GHND, 64);
    // On success the clipboard owns the block, and the clipboard is closed once.
    CopyDIBToClipboard(dib);
    EXPECT_EQ(ui.placed, dib);
    EXPECT_EQ(ui.closes, 1);
    GlobalFree(ui.placed);  // the fake clipboard gives it back

    ui.placed = nullptr;
    // Each round fails one step: open, empty, then set. Nothing is placed, so CopyDIBToClipboard
    // must free the block itself. Rounds 1 and 2 had opened the clipboard, taking closes from 1 to
    // 3.
    for (int failAt = 0; failAt < 3; ++failAt) {
        ui.clipboardOpens = failAt != 0;
        ui.clipboardEmpties = failAt != 1;
        ui.clipboardTakes = failAt != 2;
        CopyDIBToClipboard(GlobalAlloc(GHND, 64));
        EXPECT_EQ(ui.placed, nullptr);
    }
    EXPECT_EQ(ui.closes, 3);  // closed whenever it was opened
}

TEST(TimeMmanager, PausedTimeIsLeftOut) {
    ScopedClock clock(1000);
    // The timer's first segment starts at construction, at 1000.
    CTimeMmanager t;
    EXPECT_EQ(t.GetTotal(), 0u);
    g_fakeNow += 100;
    // AddElapsed adds the time since the segment start to the total and returns the total, but
    // does not restart the segment. Start restarts it, which is how the paused 50 are left out.
    EXPECT_EQ(t.AddElapsed(), 100u);
    g_fakeNow += 50;  // paused
    t.Start();
    g_fakeNow += 30;
    EXPECT_EQ(t.AddElapsed(), 130u);
    // Banking twice without a Start counts the segment twice.
    EXPECT_EQ(t.AddElapsed(), 160u);
    t.ClearTotal();
    EXPECT_EQ(t.GetTotal(), 0u);
}

TEST(TimeMmanager, WrapOfTheClockAndLimit) {
    ScopedClock clock(0xFFFFFFF0u);
    CTimeMmanager t;
    // Unsigned subtraction gives 0x10 - 0xFFFFFFF0 = 0x20 modulo 2^32.
    g_fakeNow += 0x20;  // wraps to 0x10
    EXPECT_EQ(t.GetElapsed(), 0x20u);
    // IsOver is true only past the limit: 0x20 is not over, 0x21 is.
    t.SetLimit(0x20);
    EXPECT_FALSE(t.IsOver());
    g_fakeNow += 1;
    EXPECT_TRUE(t.IsOver());
    // Start returns the elapsed time of the segment it ends, 0x21, and restarts it at 0.
    EXPECT_EQ(t.Start(), 0x11u);
    EXPECT_EQ(t.GetElapsed(), 0u);
}
