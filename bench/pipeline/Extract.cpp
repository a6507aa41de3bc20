// The program's two extractions as a user starts them, without a screen: the movie
// opened in the real document and view (offscreen) and Extraction > Extract
// Video-Stream or Extract Audio-Stream dispatched with "copy the audio unchanged"
// answered, the view following the extraction as it does on screen. Prints the time
// from the command to its end, the bytes written per second, the peak RSS and the
// allocations per frame (or per MiB of audio) of the whole command. --op open times
// what grows with a long movie instead: opening it with its first frame shown, the jump
// to its last frame (End), and the peak RSS after both.
//
//   bench_extract --in movie.avi --op copy|wav|open [--out DIR]
#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/TALVERNDoc.h"
#include "app/TALVERNView.h"
#include "bench/pipeline/AllocCounter.h"
#include "platform/ui/Command.h"
#include "platform/ui/QtUiHooks.h"
#include "platform/ui/UiServices.h"
#include "resources/CommandIds.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_extract: %s\n", why.c_str());
    std::exit(2);
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int TimeTheEnd(CTALVERNView& view, double openSeconds) {
    const auto start = std::chrono::steady_clock::now();
    if (!DispatchCommand(view, ID_MOVE_END)) Fail("End is not available");
    QApplication::processEvents();
    const double endSeconds = Since(start);
    if (view.GetCurrentFrame() != view.GetFrameCount() - 1)
        Fail("End did not reach the last frame");
    std::printf("op=open open_s=%.3f end_s=%.3f frames=%d peak_kb=%ld\n", openSeconds, endSeconds,
                view.GetFrameCount(), PeakKb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, op, out = "/dev/shm/talvern_extract";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--in")
            in = argv[i + 1];
        else if (key == "--op")
            op = argv[i + 1];
        else if (key == "--out")
            out = argv[i + 1];
        else
            Fail("unknown option " + key);
    }
    if (in.empty() || (op != "copy" && op != "wav" && op != "open"))
        Fail("--in movie.avi --op copy|wav|open [--out DIR]");
    fs::create_directories(out);
    const fs::path config = fs::path(out) / "config";
    fs::create_directories(config);
    setenv("TALVERN_CONFIG_DIR", config.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InstallQtUiHooks();

    ScopedScriptedUi script;
    CTALVERNDoc doc;
    CTALVERNView view;
    doc.SetView(&view);
    view.SetDocument(&doc);
    view.resize(760, 675);
    view.show();
    const auto opening = std::chrono::steady_clock::now();
    if (!doc.OnOpenDocument(fs::path(in).wstring())) Fail("the view cannot open " + in);
    QApplication::processEvents();
    if (op == "open") return TimeTheEnd(view, Since(opening));
    doc.m_Info.m_strOutputFolder = fs::path(out).wstring();
    view.GetRunHooks().audioChoice = [](int* choice, CWnd*) {
        *choice = kAudioCopy;
        return 1;
    };
    const std::string title = fs::path(in).stem().string();
    const fs::path target =
        fs::path(out) / (op == "copy" ? "Copy_" + title + ".avi" : title + "_audio.wav");
    fs::remove(target);

    const AllocCounts before = CurrentAllocCounts();
    const auto start = std::chrono::steady_clock::now();
    if (!DispatchCommand(view, op == "copy" ? ID_EXTRACT_VIDEO : ID_EXTRACT_AUDIO))
        Fail("the command is not available");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!script.ui.messageBoxes.empty()) Fail("the extraction reported an error");
    std::error_code error;
    const uintmax_t bytes = fs::file_size(target, error);
    if (error || bytes == 0) Fail("nothing was written");
    const double mallocs = double(CurrentAllocCounts().mallocs - before.mallocs);
    // Per frame for the copy, per MiB for the audio: what grows with the movie.
    const double per = op == "copy" ? double(view.GetFrameCount()) : double(bytes) / (1 << 20);
    std::printf("op=%s wall=%.3f mb_per_s=%.1f bytes=%ju peak_kb=%ld mallocs_per_%s=%.2f\n",
                op.c_str(), seconds, double(bytes) / 1e6 / seconds, bytes, PeakKb(),
                op == "copy" ? "frame" : "mib", mallocs / per);
    return 0;
}
