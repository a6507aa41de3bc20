/*
 * Tests the ACM conversion layer through its public calls. Each offered encoder is round-tripped
 * from PCM via acmFormatSuggest and acmStreamOpen; PCM changes of width, rate and channels are
 * checked; streams are driven with odd chunks and tiny destinations; acmStreamSize bounds are
 * checked; and decodable tags and refused formats are probed. Convert and ConvertAll do every
 * conversion with a prepare, convert, unprepare cycle per call. Correlation and BestCorrelation
 * judge lossy output by similarity rather than byte equality.
 */
#include "platform/acm/Acm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/acm/AudioTestSignals.h"

// Compares all sizeof bytes, so every field, cbSize included, must match; it is used to check the
// suggested PCM format exactly.
static bool operator==(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

using talvern::test::AsFormat;
using talvern::test::Sine16;
// Function pointers to the shared helpers, so the tests can use the shorter names.
const auto Offered = talvern::test::OfferedFormat;
const auto Pcm = talvern::test::PcmWaveFormat;

// Runs a whole conversion through a destination of dstBytes, in source chunks of chunk
// bytes; checks that nothing lands beyond the destination.
std::vector<BYTE> Convert(HACMSTREAM s, const std::vector<BYTE>& in, DWORD chunk, DWORD dstBytes) {
    // dst carries 16 guard bytes filled with 0xA5 past dstBytes; any change to them after a
    // conversion means the stream wrote beyond cbDstLength.
    std::vector<BYTE> out, dst(dstBytes + 16, 0xA5);
    size_t pos = 0;
    // Source bytes the stream did not take stay here and are sent again at the front of the next
    // call, so the stream always sees the input as one contiguous run.
    std::vector<BYTE> pending;
    // Each call prepares a fresh local header, so the dst buffer is reused and only the used
    // prefix is kept.
    auto run = [&](const BYTE* src, DWORD len, DWORD flags) {
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = const_cast<BYTE*>(src);
        h.cbSrcLength = len;
        h.pbDst = dst.data();
        h.cbDstLength = dstBytes;
        EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamConvert(s, &h, flags), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
        EXPECT_LE(h.cbDstLengthUsed, dstBytes);
        EXPECT_LE(h.cbSrcLengthUsed, len);
        for (size_t i = dstBytes; i < dst.size(); ++i)
            EXPECT_EQ(dst[i], 0xA5) << "written past the destination";
        out.insert(out.end(), dst.begin(), dst.begin() + h.cbDstLengthUsed);
        return h;
    };
    // Feeding phase with BLOCKALIGN: the stream may consume only whole blocks, leaving a tail in
    // pending. With chunk 1, most calls add a single byte and may consume nothing yet.
    while (pos < in.size()) {
        const size_t n = std::min<size_t>(chunk, in.size() - pos);
        pending.insert(pending.end(), in.begin() + static_cast<long>(pos),
                       in.begin() + static_cast<long>(pos + n));
        pos += n;
        const ACMSTREAMHEADER h =
            run(pending.data(), static_cast<DWORD>(pending.size()), ACM_STREAMCONVERTF_BLOCKALIGN);
        pending.erase(pending.begin(), pending.begin() + h.cbSrcLengthUsed);
    }
    // Flush phase without BLOCKALIGN, repeated because a destination as small as 1 byte yields
    // output in many pieces. It ends only once a call produces nothing and pending is empty.
    for (;;) {
        const ACMSTREAMHEADER h = run(pending.data(), static_cast<DWORD>(pending.size()), 0);
        pending.erase(pending.begin(), pending.begin() + h.cbSrcLengthUsed);
        if (h.cbDstLengthUsed == 0 && pending.empty()) break;
    }
    return out;
}

// The defaults send the input as one chunk of up to 1 MiB into a 4 MiB destination. A failed open
// returns an empty vector, which callers assert against.
std::vector<BYTE> ConvertAll(const WAVEFORMATEX* from, const WAVEFORMATEX* to,
                             const std::vector<BYTE>& in, DWORD chunk = 1 << 20,
                             DWORD dst = 1 << 22) {
    HACMSTREAM s = nullptr;
    EXPECT_EQ(acmStreamOpen(&s, nullptr, from, to, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
              MMSYSERR_NOERROR);
    if (!s) return {};
    std::vector<BYTE> out = Convert(s, in, chunk, dst);
    acmStreamClose(s, 0);
    return out;
}

// Normalised cross-correlation of 16-bit samples, with b shifted by offset: xy/sqrt(xx*yy), from
// -1 to 1, or 0 when either side is silent. Identical signals give 1. offset must not exceed b's
// sample count.
double Correlation(const std::vector<BYTE>& a, const std::vector<BYTE>& b, size_t offset) {
    const auto* x = reinterpret_cast<const int16_t*>(a.data());
    const auto* y = reinterpret_cast<const int16_t*>(b.data());
    const size_t n = std::min(a.size() / 2, b.size() / 2 - offset);
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
        xy += double(x[i]) * y[i + offset];
        xx += double(x[i]) * x[i];
        yy += double(y[i + offset]) * y[i + offset];
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// Best correlation of the decoded signal with the original, allowing for codec delay.
double BestCorrelation(const std::vector<BYTE>& original, const std::vector<BYTE>& decoded,
                       size_t maxDelay) {
    // Starts at -1 so any offset wins. The loop's second bound keeps offset within decoded, and
    // maxDelay 0 tries only the unshifted comparison.
    double best = -1;
    for (size_t d = 0; d <= maxDelay && d < decoded.size() / 2; ++d)
        best = std::max(best, Correlation(original, decoded, d));
    return best;
}

struct CodecCase {
    const char* name;
    WORD tag;
    int rate;
    int channels;
    size_t maxDelaySamples;  // interleaved values
};

class AcmCodecTest : public ::testing::TestWithParam<CodecCase> {};

// Every offered encoder: its format is consistent, PCM encodes into whole blocks,
// and decoding gives back the signal at full length.
TEST_P(AcmCodecTest, EncodesAndDecodesBack) {
    // The codec must offer a format at exactly this tag, rate and channel count; otherwise target
    // is empty and the case fails.
    const CodecCase c = GetParam();
    const std::vector<BYTE> target = Offered(c.tag, c.rate, c.channels);
    ASSERT_FALSE(target.empty()) << c.name;
    const WAVEFORMATEX* t = AsFormat(target);
    // The format's byte size must equal the 18-byte header plus the cbSize extra bytes.
    EXPECT_EQ(target.size(), sizeof(WAVEFORMATEX) + t->cbSize);
    ASSERT_GT(t->nBlockAlign, 0);

    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // WFORMATTAG restricts the suggestion to PCM, and it must come back as exactly 16-bit PCM at
    // the codec's rate and channels.
    ASSERT_EQ(acmFormatSuggest(nullptr, t, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG),
              MMSYSERR_NOERROR);
    EXPECT_EQ(pcm, Pcm(c.rate, c.channels, 16));

    // Half a second, for example 11025 frames at 22050 Hz.
    const int frames = c.rate / 2;
    const std::vector<BYTE> in = Sine16(c.rate, c.channels, frames);
    const std::vector<BYTE> coded = ConvertAll(&pcm, t, in);
    ASSERT_FALSE(coded.empty());
    if (t->nBlockAlign > 1) {
        EXPECT_EQ(coded.size() % t->nBlockAlign, 0u);
    }
    // The stated byte rate matches what the encoder makes (within 10 %, frames padded at the end).
    const double seconds = double(frames) / c.rate;
    // Tolerance is 10 % of the stated rate plus two blocks spread over the duration, covering
    // padding at the end. A 1024-byte block over 0.5 s adds 4096 bytes/s.
    EXPECT_NEAR(coded.size() / seconds, double(t->nAvgBytesPerSec),
                t->nAvgBytesPerSec * 0.1 + 2 * t->nBlockAlign / seconds);

    const std::vector<BYTE> decoded = ConvertAll(t, &pcm, coded);
    EXPECT_GE(decoded.size(), in.size());
    // Decoding may add up to four frames of 1152 samples, measured in PCM frames.
    EXPECT_LE(decoded.size(), in.size() + 4 * 1152 * pcm.nBlockAlign);
    // Correlation above 0.9 at the best shift within the codec's delay counts as the same signal.
    EXPECT_GT(BestCorrelation(in, decoded, c.maxDelaySamples), 0.9) << c.name;
}

// The name field becomes the test suffix. Stereo delays are doubled because maxDelaySamples counts
// interleaved values, and Float is compared unshifted.
INSTANTIATE_TEST_SUITE_P(
    Offered, AcmCodecTest,
    ::testing::Values(CodecCase{"MsAdpcm", WAVE_FORMAT_ADPCM, 22050, 2, 16},
                      CodecCase{"ImaAdpcm", WAVE_FORMAT_IMA_ADPCM, 11025, 1, 16},
                      CodecCase{"ALaw", WAVE_FORMAT_ALAW, 8000, 1, 4},
                      CodecCase{"MuLaw", WAVE_FORMAT_MULAW, 44100, 2, 4},
                      CodecCase{"Gsm", WAVE_FORMAT_GSM610, 8000, 1, 400},
                      CodecCase{"Mp3", WAVE_FORMAT_MPEGLAYER3, 44100, 2, 2 * 2400},
                      CodecCase{"Mp2", WAVE_FORMAT_MPEG, 48000, 2, 2 * 600},
                      CodecCase{"Float", WAVE_FORMAT_IEEE_FLOAT, 48000, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AcmPcm, ConvertsWidthsRatesAndChannels) {
    // 4410 stereo frames, which is 17640 bytes.
    const std::vector<BYTE> in = Sine16(44100, 2, 4410);
    const WAVEFORMATEX src = Pcm(44100, 2, 16);
    // Width changes are exact both ways.
    for (int bits : {8, 24, 32}) {
        const WAVEFORMATEX wide = Pcm(44100, 2, bits);
        const std::vector<BYTE> there = ConvertAll(&src, &wide, in);
        // 8820 samples at bits/8 bytes each, for example 26460 bytes at 24 bits.
        ASSERT_EQ(there.size(), in.size() / 2 * bits / 8) << bits;
        const std::vector<BYTE> back = ConvertAll(&wide, &src, there);
        // 8-bit drops the low byte, so only similarity is checked. 24 and 32 bits hold 16-bit
        // values exactly and must round-trip byte for byte.
        if (bits == 8) {
            EXPECT_GT(Correlation(in, back, 0), 0.99);
        } else {
            EXPECT_EQ(back, in) << bits;
        }
    }
    // 24-bit bytes are the top three bytes of the 32-bit form.
    const WAVEFORMATEX w24 = Pcm(44100, 2, 24);
    const std::vector<BYTE> p24 = ConvertAll(&src, &w24, in);
    const auto* s16 = reinterpret_cast<const int16_t*>(in.data());
    // Sample 5 starts at byte 15. Bytes 16 and 17 hold the 16-bit value little-endian, and the
    // lowest byte is zero.
    EXPECT_EQ(p24[3 * 5 + 1] | (p24[3 * 5 + 2] << 8), static_cast<uint16_t>(s16[5]));
    EXPECT_EQ(p24[3 * 5], 0);
    // Rate and channel changes keep the duration.
    const WAVEFORMATEX low = Pcm(22050, 1, 16);
    const std::vector<BYTE> down = ConvertAll(&src, &low, in);
    // Half the rate and one channel quarter the bytes, 17640 to about 4410; 64 bytes of slack are
    // allowed at the edges.
    EXPECT_NEAR(double(down.size()), in.size() / 4.0, 64);
}

TEST(AcmStream, QueuesWhatDoesNotFitAndTakesWholeBlocksOnly) {
    const std::vector<BYTE> target = Offered(WAVE_FORMAT_ADPCM, 22050, 2);
    const WAVEFORMATEX* t = AsFormat(target);
    const WAVEFORMATEX pcm = Pcm(22050, 2, 16);
    const std::vector<BYTE> in = Sine16(22050, 2, 22050);
    // The reference comes from one large chunk. Every chunk and destination size below must
    // reproduce it byte for byte.
    const std::vector<BYTE> reference = ConvertAll(&pcm, t, in);
    // Tiny destinations, odd source chunks: the same bytes, never past the end.
    for (DWORD chunk : {1u, 13u, 4096u, 100000u}) {
        for (DWORD dst : {1u, 7u, 1024u}) {
            EXPECT_EQ(ConvertAll(&pcm, t, in, chunk, dst), reference) << chunk << "/" << dst;
        }
    }

    HACMSTREAM s = nullptr;
    // A decoder stream, ADPCM to PCM, opened without NONREALTIME.
    ASSERT_EQ(acmStreamOpen(&s, nullptr, t, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    std::vector<BYTE> dst(1 << 20);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = const_cast<BYTE*>(reference.data());
    // Two whole blocks plus 100 bytes. BLOCKALIGN must consume only the two blocks and leave the
    // 100-byte tail.
    h.cbSrcLength = t->nBlockAlign * 2 + 100;
    h.pbDst = dst.data();
    h.cbDstLength = static_cast<DWORD>(dst.size());
    // Converting before prepare is refused with ACMERR_UNPREPARED.
    ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, t->nBlockAlign * 2u);
    const DWORD spb =
        t->nBlockAlign - 7 * 2 + 2;  // samples per block of 2-channel MS ADPCM: (b-14)*2/2+2
    // A 1024-byte block would give 1012 samples, so two blocks decode to 2*1012*4 = 8096 bytes.
    EXPECT_EQ(h.cbDstLengthUsed, 2 * spb * pcm.nBlockAlign);
    acmStreamUnprepareHeader(s, &h, 0);
    acmStreamClose(s, 0);
}

TEST(AcmStream, SizeQueriesBoundOneConversion) {
    struct Pair {
        std::vector<BYTE> from, to;
    };
    const WAVEFORMATEX p16 = Pcm(44100, 2, 16);
    // The first 18 bytes of the 16-bit PCM struct, a format with cbSize 0.
    const std::vector<BYTE> pcm(reinterpret_cast<const BYTE*>(&p16),
                                reinterpret_cast<const BYTE*>(&p16) + 18);
    const std::vector<BYTE> mp3 = Offered(WAVE_FORMAT_MPEGLAYER3, 44100, 2);
    const std::vector<BYTE> ima = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 2);
    const std::vector<BYTE> in = Sine16(44100, 2, 44100);
    for (const auto& target : {mp3, ima}) {
        const std::vector<BYTE> coded = ConvertAll(AsFormat(pcm), AsFormat(target), in);
        for (const Pair& p : {Pair{pcm, target}, Pair{target, pcm}}) {
            // Comparing the format bytes picks the PCM input for encoding and the coded bytes for
            // decoding.
            const std::vector<BYTE>& src = p.from == pcm ? in : coded;
            HACMSTREAM s = nullptr;
            ASSERT_EQ(
                acmStreamOpen(&s, nullptr, AsFormat(p.from), AsFormat(p.to), nullptr, 0, 0, 0),
                MMSYSERR_NOERROR);
            DWORD bound = 0;
            ASSERT_EQ(
                acmStreamSize(s, static_cast<DWORD>(src.size()), &bound, ACM_STREAMSIZEF_SOURCE),
                MMSYSERR_NOERROR);
            // The destination is sized exactly to acmStreamSize's bound for the whole source.
            std::vector<BYTE> dst(bound);
            ACMSTREAMHEADER h{};
            h.cbStruct = sizeof h;
            h.pbSrc = const_cast<BYTE*>(src.data());
            h.cbSrcLength = static_cast<DWORD>(src.size());
            h.pbDst = dst.data();
            h.cbDstLength = bound;
            acmStreamPrepareHeader(s, &h, 0);
            ASSERT_EQ(acmStreamConvert(s, &h, 0), MMSYSERR_NOERROR);
            acmStreamUnprepareHeader(s, &h, 0);
            // Everything fitted: a further conversion has nothing left.
            h.cbSrcLength = 0;
            acmStreamPrepareHeader(s, &h, 0);
            ASSERT_EQ(acmStreamConvert(s, &h, 0), MMSYSERR_NOERROR);
            EXPECT_EQ(h.cbDstLengthUsed, 0u);
            acmStreamClose(s, 0);
        }
    }
}

TEST(AcmFormats, DecodableTagsAndRefusals) {
    WAVEFORMATEX f = Pcm(48000, 2, 16);
    f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // cbSize 22 makes the format 40 bytes long. Offset 24 follows 2 valid-bit bytes and a 4-byte
    // channel mask, and is where the subformat starts.
    f.cbSize = 22;
    std::vector<BYTE> ext(40, 0);
    std::memcpy(ext.data(), &f, 18);
    ext[24] = 0x01;  // KSDATAFORMAT_SUBTYPE_PCM
    EXPECT_TRUE(AcmCanDecode(AsFormat(ext)));
    f = Pcm(48000, 2, 16);
    f.wFormatTag = WAVE_FORMAT_DOLBY_AC3;
    // AC-3 is accepted with a block alignment of 1.
    f.nBlockAlign = 1;
    EXPECT_TRUE(AcmCanDecode(&f));
    f.wFormatTag = 0x4243;  // unassigned
    EXPECT_FALSE(AcmCanDecode(&f));
    WAVEFORMATEX bad = Pcm(44100, 2, 16);
    // A zero block alignment and 200 channels are both refused.
    bad.nBlockAlign = 0;
    EXPECT_FALSE(AcmCanDecode(&bad));
    bad = Pcm(44100, 200, 16);
    EXPECT_FALSE(AcmCanDecode(&bad));

    // Codec to codec is not one stream.
    const std::vector<BYTE> mp3 = Offered(WAVE_FORMAT_MPEGLAYER3, 44100, 2);
    const std::vector<BYTE> ima = Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 2);
    HACMSTREAM s = nullptr;
    // Codec to codec is refused with ACMERR_NOTPOSSIBLE, and the handle must stay null.
    EXPECT_EQ(acmStreamOpen(&s, nullptr, AsFormat(mp3), AsFormat(ima), nullptr, 0, 0, 0),
              ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(s, nullptr);

    DWORD max = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &max), MMSYSERR_NOERROR);
    // Every listed format must fit within the reported maximum format size.
    for (const auto& d : AcmListFormats()) EXPECT_LE(d.format.size(), max);
}

}  // namespace
