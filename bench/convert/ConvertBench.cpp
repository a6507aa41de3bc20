// Decoded 1920x1080 pictures to bottom-up BGR rows: our kernels (vector and scalar)
// next to the general scaler set up as it was before, and a plain fill of the same
// output as the floor that memory bandwidth sets. Then the other way, bottom-up BGR
// rows to 4:2:0 for the compressors, at 1280x720 and 1920x1080.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/avifile/BgrConverter.h"
#include "platform/avifile/YuvToBgr.h"
#include "platform/vcm/BgrToYuv.h"
#include "platform/win32/Win32Types.h"

namespace {

// The full-HD size every YUV-to-BGR case uses; kRowBytes is the output row stride from
// DibRowBytes, and each output buffer holds kRowBytes * kHeight bytes.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int64_t kRowBytes = DibRowBytes(kWidth, 24);

// An AVFrame with its own planes, freed by the destructor; every byte of each plane up to its
// linesize, padding included, gets x * 3 + y * (p + 1), so the planes differ from each other and
// from row to row.
struct Picture {
    AVFrame* frame = av_frame_alloc();
    explicit Picture(AVPixelFormat format) {
        frame->format = format;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        // 4:2:0 chroma has half the luma rows; 4:2:2 and 4:4:4 keep all of them.
        const int chromaRows = format == AV_PIX_FMT_YUV420P ? kHeight / 2 : kHeight;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? chromaRows : kHeight); ++y)
                for (int x = 0; x < frame->linesize[p]; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = uint8_t(x * 3 + y * (p + 1));
    }
    ~Picture() { av_frame_free(&frame); }
};

void BM_Ours(benchmark::State& state, AVPixelFormat format, YuvToBgrKernels kernels) {
    Picture pic(format);
    std::vector<uint8_t> bits(size_t(kRowBytes * kHeight));
    BgrConverter c;
    // The kernel family is a global choice, so it is set before timing and put back to kFastest
    // afterwards, leaving later cases on the default.
    UseYuvToBgrKernels(kernels);
    for (auto _ : state) {
        c.Convert(pic.frame, kWidth, kHeight, bits.data(), kRowBytes);
        benchmark::DoNotOptimize(bits.data());
    }
    UseYuvToBgrKernels(YuvToBgrKernels::kFastest);
    // For the fastest choice the label names the family that was picked; kNames is indexed by the
    // enum's value, so its order must follow the enum's.
    if (kernels == YuvToBgrKernels::kFastest) {
        static const char* const kNames[] = {"scalar", "ssse3", "avx2", "avx2 in-lane", "avx512"};
        state.SetLabel(std::string("timed fastest: ") + kNames[int(FastestYuvToBgrKernels())]);
    }
}

void BM_Scaler(benchmark::State& state, AVPixelFormat format) {
    Picture pic(format);
    std::vector<uint8_t> bits(size_t(kRowBytes * kHeight) + 64);
    SwsContext* sws = sws_getContext(kWidth, kHeight, format, kWidth, kHeight, AV_PIX_FMT_BGR24,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    const int* k = sws_getCoefficients(SWS_CS_DEFAULT);
    // Default coefficients with limited-range input and full-range output; brightness 0, and
    // contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, k, 0, k, 1, 0, 1 << 16, 1 << 16);
    // Starting at the last row with a negative stride makes the scaler put the top picture row at
    // the end of the buffer, as bottom-up rows are stored.
    uint8_t* dst[4] = {bits.data() + kRowBytes * (kHeight - 1), nullptr, nullptr, nullptr};
    const int dstStride[4] = {-int(kRowBytes), 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, pic.frame->data, pic.frame->linesize, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(bits.data());
    }
    sws_freeContext(sws);
}

void BM_Fill(benchmark::State& state) {
    std::vector<uint8_t> bits(size_t(kRowBytes * kHeight));
    for (auto _ : state) {
        // The byte stored follows the iteration count, so the fill value is not a constant; this
        // case measures only how fast the output memory can be written.
        std::memset(bits.data(), int(state.iterations() & 0xFF), bits.size());
        benchmark::DoNotOptimize(bits.data());
    }
}

// A bottom-up BGR picture and a 4:2:0 frame for it.
struct BgrInput {
    int width, height;
    int rowBytes;
    std::vector<uint8_t> bits;
    AVFrame* frame = av_frame_alloc();
    BgrInput(int w, int h)
        : width(w),
          height(h),
          rowBytes(static_cast<int>(DibRowBytes(w, 24))),
          bits(size_t(rowBytes) * h) {
        // Bytes vary along each row and step with the row index i / rowBytes; the 4:2:0 planes are
        // only allocated here and get written by the conversion.
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 7 + i / size_t(rowBytes));
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        av_frame_get_buffer(frame, 0);
    }
    ~BgrInput() { av_frame_free(&frame); }
};

void BM_OursToYuv(benchmark::State& state, BgrToYuvKernels kernels) {
    BgrInput in(int(state.range(0)), int(state.range(1)));
    const BgrToYuvFactors factors = MakeBgrToYuvFactors(false);
    // The target planes are the frame's own, with the strides libavutil chose when allocating
    // them.
    const YuvPlanesOut planes{
        {in.frame->data[0], in.frame->data[1], in.frame->data[2]},
        {in.frame->linesize[0], in.frame->linesize[1], in.frame->linesize[2]}};
    // As in BM_Ours, the family is global and is restored to kFastest after timing.
    UseBgrToYuvKernels(kernels);
    for (auto _ : state) {
        ConvertBgrToYuv420(in.bits.data(), in.rowBytes, in.width, in.height, factors, planes);
        benchmark::DoNotOptimize(in.frame->data[0]);
    }
    UseBgrToYuvKernels(BgrToYuvKernels::kFastest);
}

// The scaler as the encoder set it up before: bilinear, rows read bottom-up.
void BM_ScalerToYuv(benchmark::State& state) {
    BgrInput in(int(state.range(0)), int(state.range(1)));
    SwsContext* sws = sws_getContext(in.width, in.height, AV_PIX_FMT_BGR24, in.width, in.height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The source pointer starts at the bottom row and steps back by rowBytes, so the scaler reads
    // the picture top-down from bottom-up storage.
    const uint8_t* src[1] = {in.bits.data() + ptrdiff_t(in.rowBytes) * (in.height - 1)};
    const int srcStride[1] = {-in.rowBytes};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, in.height, in.frame->data, in.frame->linesize);
        benchmark::DoNotOptimize(in.frame->data[0]);
    }
    sws_freeContext(sws);
}

// The family timed fastest at first use, then each family alone.
BENCHMARK_CAPTURE(BM_Ours, yuv420p, AV_PIX_FMT_YUV420P, YuvToBgrKernels::kFastest);
BENCHMARK_CAPTURE(BM_Ours, yuv422p, AV_PIX_FMT_YUV422P, YuvToBgrKernels::kFastest);
BENCHMARK_CAPTURE(BM_Ours, yuv444p, AV_PIX_FMT_YUV444P, YuvToBgrKernels::kFastest);
BENCHMARK_CAPTURE(BM_Ours, yuv420p_avx512, AV_PIX_FMT_YUV420P, YuvToBgrKernels::kAvx512);
BENCHMARK_CAPTURE(BM_Ours, yuv420p_avx2, AV_PIX_FMT_YUV420P, YuvToBgrKernels::kAvx2);
BENCHMARK_CAPTURE(BM_Ours, yuv420p_avx2_inlane, AV_PIX_FMT_YUV420P, YuvToBgrKernels::kAvx2InLane);
BENCHMARK_CAPTURE(BM_Ours, yuv422p_avx2, AV_PIX_FMT_YUV422P, YuvToBgrKernels::kAvx2);
BENCHMARK_CAPTURE(BM_Ours, yuv420p_ssse3, AV_PIX_FMT_YUV420P, YuvToBgrKernels::kSsse3);
BENCHMARK_CAPTURE(BM_Ours, yuv420p_scalar, AV_PIX_FMT_YUV420P, YuvToBgrKernels::kScalar);
// The scaler cases match the first three BM_Ours cases, one per pixel format.
BENCHMARK_CAPTURE(BM_Scaler, yuv420p, AV_PIX_FMT_YUV420P);
BENCHMARK_CAPTURE(BM_Scaler, yuv422p, AV_PIX_FMT_YUV422P);
BENCHMARK_CAPTURE(BM_Scaler, yuv444p, AV_PIX_FMT_YUV444P);
// The memory floor for one 1920x1080 BGR output.
BENCHMARK(BM_Fill);
// Each family at 1280x720 and 1920x1080, passed as width in range(0) and height in range(1).
BENCHMARK_CAPTURE(BM_OursToYuv, fastest, BgrToYuvKernels::kFastest)
    ->Args({1280, 720})
    ->Args({1920, 1080});
BENCHMARK_CAPTURE(BM_OursToYuv, avx512, BgrToYuvKernels::kAvx512)
    ->Args({1280, 720})
    ->Args({1920, 1080});
BENCHMARK_CAPTURE(BM_OursToYuv, avx2, BgrToYuvKernels::kAvx2)
    ->Args({1280, 720})
    ->Args({1920, 1080});
BENCHMARK_CAPTURE(BM_OursToYuv, scalar, BgrToYuvKernels::kScalar)
    ->Args({1280, 720})
    ->Args({1920, 1080});
BENCHMARK(BM_ScalerToYuv)->Args({1280, 720})->Args({1920, 1080});

}  // namespace

BENCHMARK_MAIN();
