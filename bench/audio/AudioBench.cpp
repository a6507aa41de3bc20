// Audio decoding through the AVI audio reader and WAV encoding through the
// conversion engine, against Debian's ffmpeg doing the same work on the same
// data. The engine adds block staging and a copy per buffer to the codec's own
// cost; it should stay close to ffmpeg's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "readers/DecAVIAudio.h"
#include "writers/WaveFileACM.h"

namespace {

namespace fs = std::filesystem;

// One minute of material for every movie and every encode; at 44100 Hz that is 60 * 44100 =
// 2,646,000 sample frames per channel.
constexpr int kSeconds = 60;
constexpr int kRate = 44100;

// 0: MP3 128 kbit/s, 1: AC-3 192 kbit/s (48 kHz), 2: MS ADPCM.
const char* const kCodecArgs[3] = {"-c:a libmp3lame -b:a 128k -ar 44100",
                                   "-c:a ac3 -b:a 192k -ar 48000", "-c:a adpcm_ms -ar 44100"};

// Builds each test movie once per process and caches its path, so only the first benchmark that
// asks for a kind pays for ffmpeg; kind must be 0, 1 or 2, the indexes of kCodecArgs. The movie
// holds 64x48 raw BGR video at 25 frames per second and a stereo 440 Hz sine encoded with that
// kind's codec, resampled by -ar where the codec line asks for 48 kHz.
const std::string& Movie(int kind) {
    static std::string paths[3];
    if (paths[kind].empty()) {
        const fs::path p =
            fs::temp_directory_path() / ("talvern_bench_audio" + std::to_string(kind) + ".avi");
        const std::string cmd =
            "ffmpeg -v error -y -f lavfi -i testsrc2=s=64x48:r=25:d=" + std::to_string(kSeconds) +
            " -f lavfi -i sine=f=440:r=44100:d=" + std::to_string(kSeconds) +
            " -c:v rawvideo -pix_fmt bgr24 -ac 2 " + kCodecArgs[kind] + " '" + p.string() + "'";
        // A movie that could not be made leaves nothing to measure, so the whole run stops here.
        if (std::system(cmd.c_str()) != 0) std::abort();
        paths[kind] = p.string();
    }
    return paths[kind];
}

void BM_ReaderDecodesToPcm(benchmark::State& state) {
    CDecAVIAudioComp reader;
    // The path is widened for the reader's wide-string Open; a movie without an audio stream is
    // skipped rather than timed.
    if (reader.Open(fs::path(Movie(int(state.range(0)))).wstring().c_str()) != 0 ||
        !reader.HasAudioStream()) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<unsigned char> buffer(4096);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Each pass rewinds to the start and decodes the whole track in 4096-byte reads until
        // ReadPCM returns zero or less; bytes sums over all passes, which is the total
        // SetBytesProcessed expects.
        reader.StartAudio(0);
        for (int n; (n = reader.ReadPCM(buffer.data(), int(buffer.size()))) > 0;) bytes += n;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReaderDecodesToPcm)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FfmpegDecodesToPcm(benchmark::State& state) {
    // Built outside the loop, so making the movie is never timed; each pass starts a fresh ffmpeg
    // process, so its start-up counts, and only the audio stream is decoded, to raw 16-bit
    // little-endian PCM thrown away in /dev/null.
    const std::string cmd =
        "ffmpeg -v error -i '" + Movie(int(state.range(0))) + "' -map 0:a -f s16le -y /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
// Real time, since the work runs in a child process whose CPU time the benchmark's CPU timer does
// not include.
BENCHMARK(BM_FfmpegDecodesToPcm)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const std::vector<unsigned char>& Pcm() {
    static std::vector<unsigned char> pcm;
    // Made once: 60 s of 16-bit stereo at 4 bytes per sample frame, 60 * 44100 * 4 = 10,584,000
    // bytes. Using i / 2 gives both channels of a frame the same value, and the amplitude 8000
    // stays well inside the int16 range.
    if (pcm.empty()) {
        pcm.resize(size_t(kSeconds) * kRate * 4);
        auto* s = reinterpret_cast<int16_t*>(pcm.data());
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            s[i] = int16_t(8000 * std::sin(double(i / 2) * 0.0627));
    }
    return pcm;
}

// 0: MP3 128 kbit/s, 2: MS ADPCM (the same numbering as the movies).
void BM_WaveFileEncodes(benchmark::State& state) {
    // Picks the first ACM format with the chosen tag at 44100 Hz stereo; for MP3 it must also
    // average 16000 bytes per second, 16000 * 8 = 128 kbit/s, the rate of the MP3 movie.
    const WORD tag = state.range(0) == 0 ? WAVE_FORMAT_MPEGLAYER3 : WAVE_FORMAT_ADPCM;
    std::vector<BYTE> target;
    for (const auto& d : AcmListFormats()) {
        const auto* f = reinterpret_cast<const WAVEFORMATEX*>(d.format.data());
        if (f->wFormatTag == tag && f->nSamplesPerSec == kRate && f->nChannels == 2 &&
            (tag != WAVE_FORMAT_MPEGLAYER3 || f->nAvgBytesPerSec == 16000)) {
            target = d.format;
            break;
        }
    }
    const std::wstring out = (fs::temp_directory_path() / "talvern_bench_audio_out.wav").wstring();
    // 16-bit stereo PCM at 44100 Hz: 176400 bytes per second, 4-byte blocks, no extra format
    // bytes.
    WAVEFORMATEX source{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    const std::vector<unsigned char>& pcm = Pcm();
    for (auto _ : state) {
        // A new writer each pass, so opening the file and setting both formats are timed along
        // with the encode.
        CWaveFileACM wav;
        wav.SetSourceFormat(&source);
        wav.SetTargetFormat(reinterpret_cast<const WAVEFORMATEX*>(target.data()));
        if (!wav.OpenWrite(out.c_str())) {
            state.SkipWithError("open failed");
            return;
        }
        // Fed in 4096-byte pieces like the decoder's reads; the last piece is what remains,
        // 10,584,000 - 2583 * 4096 = 4032 bytes.
        for (size_t pos = 0; pos < pcm.size(); pos += 4096)
            wav.Write(pcm.data() + pos, int(std::min<size_t>(4096, pcm.size() - pos)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
}
BENCHMARK(BM_WaveFileEncodes)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegEncodes(benchmark::State& state) {
    // ffmpeg makes its own sine input instead of reading Pcm(), so generating the signal is part
    // of its time; the WAV result is discarded in /dev/null.
    const std::string codec = state.range(0) == 0 ? "-c:a libmp3lame -b:a 128k" : "-c:a adpcm_ms";
    const std::string cmd =
        "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=" + std::to_string(kSeconds) + " -ac 2 " +
        codec + " -f wav -y /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FfmpegEncodes)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
