// The audio choice, volume and About dialogs through their launchers.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <chrono>
#include <mutex>
#include <thread>

#include "dialogs/AudioStreamSel.h"
#include "dialogs/Launchers.h"
#include "dialogs/MyAboutDlg.h"
#include "dialogs/Volume.h"
#include "foundation/SysUtil.h"
#include "foundation/SystemCommands.h"
#include "tests/dialogs/DialogTestSupport.h"

using namespace dialogs_test;

namespace {

// Adds nothing to DialogFixture; these tests use its WhenShown hook and scripted UI through it.
class SmallDialogs : public DialogFixture {};

// Shell requests arrive on worker threads.
class RecordingShell : public ISystemCommands {
public:
    void RunPowerAction(PowerAction) override {}
    // Runs on worker threads while the test thread reads, so every access to opened takes the
    // mutex; each call appends, so two requests for the same page give two entries.
    bool ShellOpen(const std::string& target) override {
        std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(target);
        return true;
    }
    // Polls up to 500 times at 10 ms, so it waits about 5 seconds at most. It returns whatever has
    // arrived by then, which may be fewer than count, so the caller must check the size itself.
    std::vector<std::string> WaitFor(size_t count) {
        for (int i = 0; i < 500 && Count() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return opened.size();
    }
    std::mutex mutex;
    std::vector<std::string> opened;
};

// Sends only the press, with no release, and delivers it synchronously through sendEvent.
void PressKey(QWidget& w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}

}  // namespace

TEST_F(SmallDialogs, AudioChoiceOpensOnRecompressAndCancelsWithTheCloseBox) {
    struct Case {
        // A radio of 0 clicks nothing, so the Recompress default stands.
        UINT radio;  // 0: leave the default
        bool close;
        int result, choice;
    };
    // The last row picks No audio and then closes: the launcher returns DialogCancelled and leaves
    // the choice at its sentinel 77, so a cancelled pick is never written back.
    const Case cases[] = {
        {0, false, 1, kAudioRecompress},
        {CAudioStreamSel::IDC_COPY_STREAM, false, 1, kAudioCopy},
        {CAudioStreamSel::IDC_NO_AUDIO, false, 1, kAudioNone},
        {CAudioStreamSel::IDC_NO_AUDIO, true, DialogCancelled, 77},
    };
    for (const Case& c : cases) {
        // c is captured by value because the callback runs later, once the dialog is shown inside
        // the launcher's loop.
        WhenShown<CAudioStreamSel>([c](CAudioStreamSel& dlg) {
            EXPECT_EQ(dlg.IsDlgButtonChecked(CAudioStreamSel::IDC_RECOMPRESS), 1);
            if (c.radio) dlg.GetButton(c.radio)->click();
            // Enter and Esc do nothing here: only OK and the close box end it.
            PressKey(dlg, Qt::Key_Escape);
            EXPECT_TRUE(dlg.isVisible());
            if (c.close)
                dlg.close();
            else
                dlg.GetButton(IDOK)->click();
        });
        // 77 marks an untouched output, and only the cancel row expects it back.
        int choice = 77;
        EXPECT_EQ(DoAudioStreamDialog(&choice, nullptr), c.result);
        EXPECT_EQ(choice, c.choice);
    }
}

TEST_F(SmallDialogs, VolumeKeepsATypedValueThroughOkAndTheCloseBox) {
    struct Case {
        const wchar_t* typed;
        bool close;
        int expected;
    };
    // 150 through the close box is still kept, and -5 through OK comes back unclamped. Text that
    // is not a number ("abc") falls back to the initial 80 passed to the launcher.
    const Case cases[] = {{L"150", true, 150}, {L"-5", false, -5}, {L"abc", true, 80}};
    for (const Case& c : cases) {
        WhenShown<CVolume>([c](CVolume& dlg) {
            EXPECT_EQ(dlg.GetDlgItemText(CVolume::IDC_VOLUME), L"80");
            dlg.SetDlgItemText(CVolume::IDC_VOLUME, c.typed);
            if (c.close)
                dlg.close();
            else
                dlg.GetButton(IDOK)->click();
        });
        EXPECT_EQ(DoVolumeDialog(80, nullptr), c.expected);
    }
}

TEST_F(SmallDialogs, AboutIsAnEllipseWithVersionAndHelpLinkAndClosesWithIdOk) {
    RecordingShell shell;
    ISystemCommands* previous = SetSystemCommands(&shell);
    CMyAboutDlg dlg(RGB(255, 255, 255), RGB(0, 0, 0), nullptr);
    // A zero-delay timer fires only after DoModal has started its loop, so these checks see the
    // dialog while it is shown.
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
        const QRegion mask = dlg.mask();
        EXPECT_TRUE(mask.contains(dlg.rect().center()));
        // (3,3) lies near the top-left corner, outside an ellipse inscribed in the rect, while the
        // centre lies inside it.
        EXPECT_FALSE(mask.contains(QPoint(3, 3)));
        const std::wstring version = dlg.GetDlgItemText(CMyAboutDlg::IDC_VERSION);
        EXPECT_EQ(version,
                  L"dialogs_tests Version " + GetFileVersionString(GetModuleFilePath().c_str()));
        EXPECT_NE(version.find(L"Version 0."), std::wstring::npos);
        // The link opens our own help page, twice if pressed twice; the dialog stays.
        dlg.GetButton(CMyAboutDlg::IDC_LINK)->click();
        dlg.GetButton(CMyAboutDlg::IDC_LINK)->click();
        EXPECT_TRUE(dlg.isVisible());
        // Dragged by its face.
        const QPoint before = dlg.pos();
        // The press at (60,100) followed by the move to (75,110) gives a delta of (15,10), and the
        // window must shift by exactly that.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 100),
                          dlg.mapToGlobal(QPointF(60, 100)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(75, 110), dlg.mapToGlobal(QPointF(75, 110)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &move);
        EXPECT_EQ(dlg.pos(), before + QPoint(15, 10));
        PressKey(dlg, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.AnimationFrames(), 0);  // no screen picture to be had: ends at once
    // Link clicks reach the shell on worker threads, so the test waits for both to arrive before
    // checking.
    const std::vector<std::string> opened = shell.WaitFor(2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], NativePath(CMyAboutDlg::HelpPagePath()));
    EXPECT_EQ(opened[0], NativePath(GetModuleDir()) + "talvern.html");
    SetSystemCommands(previous);
}

TEST_F(SmallDialogs, AboutPlaysItsClosingAnimationOverTheScreen) {
    // Filling screenImage supplies the screen picture that the previous test lacked, so the
    // closing animation runs its frames.
    script.ui.screenImage = QImage(800, 600, QImage::Format_RGB32);
    script.ui.screenImage.fill(QColor(30, 60, 90));
    WhenShown<CMyAboutDlg>([](CMyAboutDlg& dlg) { dlg.GetButton(IDOK)->click(); });
    CMyAboutDlg dlg(RGB(255, 255, 255), RGB(0, 0, 0), nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.AnimationFrames(), 63);
    // The popup is gone with the animation.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}
