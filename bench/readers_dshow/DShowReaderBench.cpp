// Frame reading through the media-detector reader against Debian's ffmpeg decoding
// the same file to 24-bit rows. Sequential reading should cost about what a
// plain decode costs; random access costs a seek and a decode from the key frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "readers/DecDShowMovie.h"

namespace {

namespace fs = std::filesystem;

// The clip lasts 12 seconds at 25 fps, which gives 300 frames. The sequential pass and the item
// counts both take this number as the length of the clip.
constexpr int kFrames = 300;

// Each process builds the clip only once, when it first needs it. The clip is H.264 at 640x360 and
// 25 fps with two B frames and a key frame every 25 frames. If ffmpeg fails, the process aborts,
// so no benchmark runs without a clip.
const std::string& Movie() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / "talvern_bench_dshow.avi";
        const std::string cmd =
            "ffmpeg -v error -y -f lavfi -i testsrc2=s=640x360:r=25:d=12 "
            "-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p '" +
            p.string() + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return p.string();
    }();
    return path;
}

void OpenOrFail(CDecDShowMovie& r, benchmark::State& state) {
    const std::string& p = Movie();
    // Each char is widened to one wchar_t, one for one.
    const std::wstring w(p.begin(), p.end());
    // Open returns 0 on success. Any other result marks the benchmark as skipped with an error.
    if (r.Open(w.c_str()) != 0) state.SkipWithError("open failed");
}

void BM_SequentialFrames(benchmark::State& state) {
    CDecDShowMovie r;
    OpenOrFail(r, state);
    void* bits = nullptr;
    // One timed iteration is a full pass over all 300 frames in order. DoNotOptimize keeps each
    // GetFrame result from being optimised away.
    for (auto _ : state)
        for (int n = 0; n < kFrames; ++n) benchmark::DoNotOptimize(r.GetFrame(n, &bits));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SequentialFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RandomFrames(benchmark::State& state) {
    CDecDShowMovie r;
    OpenOrFail(r, state);
    // The fixed seed 7 makes every run ask for the same sequence of frames. The range 0..299 is
    // inclusive.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, kFrames - 1);
    void* bits = nullptr;
    // Each iteration reads one frame, so the item count is the iteration count.
    for (auto _ : state) benchmark::DoNotOptimize(r.GetFrame(pick(rng), &bits));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegDecodeAll(benchmark::State& state) {
    const std::string cmd =
        "ffmpeg -v error -i '" + Movie() + "' -f rawvideo -pix_fmt bgr24 -y /dev/null";
    // Each iteration starts a new ffmpeg process, which decodes all 300 frames to bgr24 and throws
    // them away. Process start-up is inside the timing.
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FfmpegDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
