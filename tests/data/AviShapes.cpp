#include "tests/data/AviShapes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tests/data/Mpeg4Shapes.h"
#include "tests/data/RewrittenAvi.h"
#include "tests/data/SyntheticAvi.h"
#include "tests/data/TestMedia.h"
#include "tests/support/TestSupport.h"

namespace talvern::test {

namespace {

constexpr int kWidth = 62;  // rows of 8 and 16 bits need padding
constexpr int kHeight = 46;
constexpr int kFrames = 24;
constexpr int kKeyEvery = 8;

using Path = std::filesystem::path;

bool Ffmpeg(VideoCodec video, AudioCodec audio, int channels, const Path& out, int sampleRate = 0) {
    MovieDesc d;
    d.video = video;
    d.width = kWidth;
    d.height = kHeight;
    d.frames = kFrames;
    d.audio = audio;
    d.channels = channels;
    d.sampleRate = audio == AudioCodec::Ac3 || audio == AudioCodec::Mp2 ? 48000 : 22050;
    if (sampleRate > 0) d.sampleRate = sampleRate;
    return MakeTestMovie(d, out);
}

// Audio at the codec's usual rate, or at `rate` (screen recorders write 24 and 12 kHz,
// rates a format list of the usual ones lacks).
std::function<bool(const Path&)> WithAudio(AudioCodec audio, int channels = 1, int rate = 0) {
    return [=](const Path& p) { return Ffmpeg(VideoCodec::RawBgr24, audio, channels, p, rate); };
}

bool Write(const Path& p, const SynthAvi& avi) {
    return WriteFileBytes(p, BuildSyntheticAvi(avi));
}

// The index pattern as palette indices, first row on top: the pattern's two colours
// sit at entries 5 and 2 of a table whose other entries are a ramp.
constexpr uint8_t kLightEntry = 5, kDarkEntry = 2;

std::vector<RGBQUAD> Palette(int entries) {
    std::vector<RGBQUAD> p(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i)
        p[size_t(i)] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i / 2), 0};
    p[kLightEntry] = {240, 240, 16, 0};
    p[kDarkEntry] = {16, 16, 16, 0};
    return p;
}

std::vector<uint8_t> IndexPixels(int index, int width = kWidth, int height = kHeight) {
    std::string bgr(size_t(width) * height * 3, '\0');
    PaintIndexFrame(index, width, height, reinterpret_cast<uint8_t*>(bgr.data()), width * 3);
    std::vector<uint8_t> px(size_t(width) * height);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(bgr[i * 3]) > 128 ? kLightEntry : kDarkEntry;
    return px;
}

// One RLE frame, bottom row first. A row starts with four pixels in absolute mode, the
// rest in runs; a frame that is not a key frame leaves the rows equal to the previous
// frame's out with an end of line, so that they keep the previous picture.
std::string RleFrame(const std::vector<uint8_t>& px, const std::vector<uint8_t>* prev, int bits) {
    std::string s;
    auto pixel = [bits](uint8_t v) { return char(bits == 4 ? (v << 4) | v : v); };
    for (int y = kHeight - 1; y >= 0; --y) {
        const uint8_t* row = &px[size_t(y) * kWidth];
        if (!prev || !std::equal(row, row + kWidth, &(*prev)[size_t(y) * kWidth])) {
            s += {0, 4};
            if (bits == 4)
                s += {char(row[0] << 4 | row[1]), char(row[2] << 4 | row[3])};
            else
                s.append(reinterpret_cast<const char*>(row), 4);
            for (int x = 4; x < kWidth;) {
                int n = 1;
                while (x + n < kWidth && row[x + n] == row[x] && n < 255) ++n;
                s += {char(n), pixel(row[x])};
                x += n;
            }
        }
        s += {0, char(y == 0 ? 1 : 0)};  // end of line, after the top row end of picture
    }
    return s;
}

// Some writers flag every frame as a key frame, those that keep rows of the previous
// frame as well.
bool Rle(int bits, bool everyFrameKey, const Path& out) {
    SynthAvi avi;
    SynthStream v;
    v.format =
        BitmapFormat(kWidth, kHeight, bits, bits == 4 ? BI_RLE4 : BI_RLE8, Palette(1 << bits));
    avi.streams.push_back(v);
    std::vector<uint8_t> prev;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> px = IndexPixels(i);
        const bool whole = i % kKeyEvery == 0;
        avi.chunks.push_back(
            {0, RleFrame(px, whole ? nullptr : &prev, bits), whole || everyFrameKey});
        prev = px;
    }
    return Write(out, avi);
}

// One MS Video 1 frame of 8 bits. Blocks of 4x4 pixels, the bottom row of blocks first,
// each block's bottom row first: a block of one colour (colour, 0x80), or of two (16
// bits, set for the first colour, the last one clear; then the two colours); a run of
// blocks equal to the previous frame's is skipped (count, 0x84 + its high bits).
std::string Cram8Frame(const std::vector<uint8_t>& px, const std::vector<uint8_t>* prev, int width,
                       int height) {
    std::string s;
    int skip = 0;
    const auto flush = [&] {
        for (; skip > 0; skip -= std::min(skip, 1023))
            s += {char(std::min(skip, 1023) & 0xFF), char(0x84 + (std::min(skip, 1023) >> 8))};
    };
    for (int by = height / 4 - 1; by >= 0; --by)
        for (int bx = 0; bx < width / 4; ++bx) {
            uint8_t block[16];  // bottom row first
            bool same = prev != nullptr;
            for (int i = 0; i < 16; ++i) {
                const size_t at =
                    size_t(by * 4 + 3 - i / 4) * size_t(width) + size_t(bx * 4 + i % 4);
                block[i] = px[at];
                same = same && (*prev)[at] == px[at];
            }
            if (same) {
                ++skip;
                continue;
            }
            flush();
            const uint8_t second = block[15];
            const auto other =
                std::find_if(block, block + 16, [&](uint8_t v) { return v != second; });
            if (other == block + 16) {
                s += {char(second), char(0x80)};
                continue;
            }
            uint16_t bits = 0;
            for (int i = 0; i < 16; ++i) bits |= uint16_t(block[i] == *other) << i;
            s += {char(bits & 0xFF), char(bits >> 8), char(*other), char(second)};
        }
    flush();
    return s;
}

enum class Paletted { Cram, Rle, Raw };

// An 8-bit stream whose palette changes: the pattern's two colours after frame 9, the
// whole table after frame 10 and once more after frame 17, between frames that keep
// parts of the picture before them. MS Video 1 wants sizes of whole blocks.
bool PaletteChanges(Paletted codec, SynthIndex index, bool recLists, const Path& out) {
    const int width = codec == Paletted::Cram ? 64 : kWidth,
              height = codec == Paletted::Cram ? 48 : kHeight;
    const DWORD compression = codec == Paletted::Cram  ? MAKEFOURCC('C', 'R', 'A', 'M')
                              : codec == Paletted::Rle ? DWORD(BI_RLE8)
                                                       : DWORD(BI_RGB);
    SynthAvi avi;
    avi.index = index;
    avi.recLists = recLists;
    SynthStream v;
    v.format = BitmapFormat(width, height, 8, compression, Palette(256));
    avi.streams.push_back(v);
    std::vector<RGBQUAD> whole = Palette(256);
    std::reverse(whole.begin(), whole.end());
    std::vector<uint8_t> prev;
    for (int i = 0; i < kFrames; ++i) {
        if (i == 10)
            avi.chunks.push_back(
                {0,
                 PaletteChange(2, 4, {{200, 0, 0, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}, {0, 90, 250, 0}}),
                 false, "pc"});
        if (i == 11) avi.chunks.push_back({0, PaletteChange(0, 256, whole), false, "pc"});
        if (i == 18)
            avi.chunks.push_back(
                {0, PaletteChange(kDarkEntry, 1, {{255, 255, 255, 0}}), false, "pc"});
        const std::vector<uint8_t> px = IndexPixels(i, width, height);
        const bool key = i % kKeyEvery == 0;
        std::string frame;
        if (codec == Paletted::Cram) {
            frame = Cram8Frame(px, key ? nullptr : &prev, width, height);
        } else if (codec == Paletted::Rle) {
            frame = RleFrame(px, key ? nullptr : &prev, 8);
        } else {
            const int64_t rowBytes = DibRowBytes(width, 8);
            frame.assign(size_t(rowBytes * height), '\0');
            for (int y = 0; y < height; ++y)
                std::copy_n(&px[size_t(y) * width], width,
                            frame.begin() + (height - 1 - y) * rowBytes);
        }
        avi.chunks.push_back({0, frame, key || codec == Paletted::Raw});
        prev = px;
    }
    return Write(out, avi);
}

// 8-bit frames, bottom-up, as old editors write them: a colour count of 0 meaning all 256.
bool Pal8BottomUp(const Path& out) {
    SynthAvi avi;
    SynthStream v;
    v.format = BitmapFormat(kWidth, kHeight, 8, BI_RGB, Palette(256));
    std::memset(v.format.data() + 32, 0, 4);  // biClrUsed
    avi.streams.push_back(v);
    const int64_t rowBytes = DibRowBytes(kWidth, 8);
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> px = IndexPixels(i);
        std::string f(size_t(rowBytes * kHeight), '\0');
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&px[size_t(y) * kWidth], kWidth, f.begin() + (kHeight - 1 - y) * rowBytes);
        avi.chunks.push_back({0, f, true});
    }
    return Write(out, avi);
}

// 16-bit 5-6-5 frames, bottom-up, with the masks after the header.
bool Rgb565(const Path& out) {
    SynthAvi avi;
    SynthStream v;
    v.format = BitmapFormat(kWidth, kHeight, 16, BI_BITFIELDS);
    for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
        v.format.append(reinterpret_cast<const char*>(&mask), 4);
    avi.streams.push_back(v);
    const int64_t rowBytes = DibRowBytes(kWidth, 16);
    for (int i = 0; i < kFrames; ++i) {
        const std::string bgr = IndexFrameDib24(i, kWidth, kHeight);
        const int64_t bgrRow = DibRowBytes(kWidth, 24);
        std::string f(size_t(rowBytes * kHeight), '\0');
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(&bgr[size_t(y * bgrRow + x * 3)]);
                const uint16_t w = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
                std::memcpy(&f[size_t(y * rowBytes + x * 2)], &w, 2);
            }
        avi.chunks.push_back({0, f, true});
    }
    return Write(out, avi);
}

bool TopDown24(const Path& out) {
    SynthAvi avi = SimpleVideo(kFrames, kWidth, kHeight);
    avi.streams[0].format = BitmapFormat(kWidth, -kHeight, 24, BI_RGB);
    for (int i = 0; i < kFrames; ++i)
        avi.chunks[size_t(i)].data = IndexFrameDib24(i, kWidth, kHeight, true);
    return Write(out, avi);
}

// An OpenDML file in three RIFF parts, 16-bit PCM beside every frame.
bool OpenDmlParts(const Path& out) {
    SynthAvi avi = SimpleVideo(kFrames, kWidth, kHeight, SynthIndex::OpenDml);
    avi.parts = 3;
    SynthStream a;
    a.type = streamtypeAUDIO;
    a.rate = 8000;
    a.sampleSize = 2;
    a.format = PcmFormat(8000, 1, 16);
    avi.streams.push_back(a);
    std::vector<SynthChunk> chunks;
    for (int i = 0; i < kFrames; ++i) {
        chunks.push_back(avi.chunks[size_t(i)]);
        std::string pcm(640, '\0');
        for (size_t s = 0; s < pcm.size(); s += 2) pcm[s + 1] = char(i * 8 + int(s % 64));
        chunks.push_back({1, pcm, true});
    }
    avi.chunks = chunks;
    return Write(out, avi);
}

void Put32At(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A recording the recorder never finished: the sizes of RIFF and movi, the frame
// count and the stream lengths are still 0, and there is no index.
bool Unfinished(const Path& out) {
    if (!Ffmpeg(VideoCodec::RawBgr24, AudioCodec::Pcm16, 1, out)) return false;
    std::string b = ReadFileBytes(out);
    const size_t idx1 = b.rfind("idx1");
    const size_t movi = b.find("movi");
    const size_t avih = b.find("avih");
    if (idx1 == std::string::npos || movi == std::string::npos || avih == std::string::npos)
        return false;
    b.resize(idx1);
    Put32At(b, 4, 0);
    Put32At(b, movi - 4, 0);
    Put32At(b, avih + 8 + 16, 0);
    for (size_t at = b.find("strh"); at < movi; at = b.find("strh", at + 4))
        Put32At(b, at + 8 + 32, 0);
    return WriteFileBytes(out, b);
}

// Cut off half way through the 15th frame's chunk: the index at the end is gone.
bool Cut(const Path& out) {
    if (!Ffmpeg(VideoCodec::RawBgr24, AudioCodec::Pcm16, 1, out)) return false;
    std::string b = ReadFileBytes(out);
    size_t at = b.find("movi");
    for (int i = 0; i < 15 && at != std::string::npos; ++i) at = b.find("00dc", at + 4);
    if (at == std::string::npos) return false;
    b.resize(at + 8 + size_t(kWidth) * kHeight * 3 / 2);
    return WriteFileBytes(out, b);
}

// An OpenDML recording cut off in its last RIFF part, whose index (written after the
// part's data) is then missing in whole or in part: half way through that part's last
// frame, or through the first of its index chunks.
bool OpenDmlCut(bool inFrame, const Path& out) {
    if (!OpenDmlParts(out)) return false;
    std::string b = ReadFileBytes(out);
    std::string frame = "00dc";
    const uint32_t bytes = uint32_t(DibRowBytes(kWidth, 24) * kHeight);
    frame.append(reinterpret_cast<const char*>(&bytes), 4);
    const size_t at = inFrame ? b.rfind(frame) : b.rfind("ix00");
    if (at == std::string::npos) return false;
    b.resize(at + 8 + 100);
    return WriteFileBytes(out, b);
}

bool Mp4(const Path& out) {
    return RunCommand(
               "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
               "-c:v mpeg4 -f mp4 " +
               ShellQuote(out.string())) == 0;
}

// The MPEG-4 makers write into a folder of their own, among their working files.
std::function<bool(const Path&)> Shaped(ShapedMovie (*make)(const Path&)) {
    return [make](const Path& out) {
        const Path dir = out.string() + ".d";
        std::filesystem::create_directories(dir);
        const ShapedMovie m = make(dir);
        std::error_code e;
        if (!m.path.empty()) std::filesystem::rename(m.path, out, e);
        std::filesystem::remove_all(dir);
        return !m.path.empty() && !e;
    };
}

// An ffmpeg-made file rewritten at the byte level.
template <typename Make, typename Rewrite>
bool Rewritten(const Path& out, Make make, Rewrite rewrite) {
    const Path made = out.string() + ".made.avi";
    const bool ok = make(made) && rewrite(made, out);
    std::filesystem::remove(made);
    return ok;
}

bool AacJoined(const Path& out) {
    return Rewritten(
        out, [](const Path& p) { return MakeAacMovie(p, 2.0); },
        [](const Path& in, const Path& p) { return JoinAudioChunks(in, 3, p); });
}

// A recorder's AAC in chunks of up to 64 KiB, about two seconds each.
bool AacLargeChunks(const Path& out) {
    return Rewritten(
        out, [](const Path& p) { return MakeAacMovie(p, 2.4, nullptr, 256); },
        [](const Path& in, const Path& p) { return JoinAudioChunks(in, INT32_MAX, p, 64 * 1024); });
}

bool HeaderListShort(const Path& out) {
    return Rewritten(
        out, [](const Path& p) { return Ffmpeg(VideoCodec::Huffyuv, AudioCodec::None, 1, p); },
        [](const Path& in, const Path& p) { return ShiftListSize(in, "hdrl", -4, p); });
}

bool Mjpeg(int width, int height, const Path& out) {
    MovieDesc d;
    d.video = VideoCodec::Mjpeg;
    d.width = width;
    d.height = height;
    d.frames = 12;
    return MakeTestMovie(d, out);
}

// Motion JPEG frames of 161x120 and 176x110 by turns, the header naming the first size:
// rows padded to 4 bytes make as many bytes of either.
bool MjpegTwoSizes(const Path& out) {
    const Path first = out.string() + ".161.avi", second = out.string() + ".176.avi";
    const bool ok =
        Mjpeg(161, 120, first) && Mjpeg(176, 110, second) && TakeFramesInTurn(first, second, out);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    return ok;
}

// Screen recorder frames (TSCC): RLE runs of 16-bit 5-5-5 pixels, deflated. A frame
// paints only the rows that changed; a frame where nothing changed is the two bytes
// 00 01, which do not inflate: the decoder gives no picture for it.
std::string TsccFrame(const std::string& bgr, const std::string* prev) {
    const int64_t bgrRow = DibRowBytes(kWidth, 24);
    std::string rle;
    for (int y = 0; y < kHeight; ++y) {  // bottom row first, as the DIB rows
        const size_t row = size_t(y * bgrRow);
        if (!prev || prev->compare(row, size_t(kWidth) * 3, bgr, row, size_t(kWidth) * 3) != 0) {
            for (int x = 0; x < kWidth; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(&bgr[row + size_t(x) * 3]);
                const uint16_t w = uint16_t((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
                rle += {1, char(w & 0xFF), char(w >> 8)};
            }
        }
        rle += {0, char(y == kHeight - 1 ? 1 : 0)};
    }
    std::string out(compressBound(uLong(rle.size())), '\0');
    uLongf size = uLongf(out.size());
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(rle.data()), uLong(rle.size()));
    out.resize(size);
    return out;
}

// Most frames of a recording change nothing: runs of one, two and three of them, and
// the last frame.
bool TsccNoChange(const Path& out) {
    SynthAvi avi;
    SynthStream v;
    v.format = BitmapFormat(kWidth, kHeight, 16, MAKEFOURCC('t', 's', 'c', 'c'));
    avi.streams.push_back(v);
    std::string prev;
    for (int i = 0; i < kFrames; ++i) {
        if (i % 4 != 0 && i != 5 && i != 10) {
            avi.chunks.push_back({0, std::string("\x00\x01", 2), false});
            continue;
        }
        const std::string bgr = IndexFrameDib24(i, kWidth, kHeight);
        avi.chunks.push_back({0, TsccFrame(bgr, i == 0 ? nullptr : &prev), i == 0});
        prev = bgr;
    }
    return Write(out, avi);
}

// An ffmpeg-made movie with empty video chunks put in, one before each video chunk
// named in `before` (by its place among the video chunks). Some editors leave one
// where the encoder held a picture back, before the first picture too.
bool WithEmptyChunks(VideoCodec codec, const std::vector<int>& before, const Path& out) {
    const Path made = out.string() + ".made.avi";
    SynthAvi avi;
    const bool ok = Ffmpeg(codec, AudioCodec::None, 1, made) && ReadAviChunks(made, &avi);
    std::filesystem::remove(made);
    if (!ok) return false;
    std::vector<SynthChunk> chunks;
    int video = 0;
    for (const SynthChunk& c : avi.chunks) {
        for (int at : before)
            if (at == video) chunks.push_back({c.stream, std::string(), false});
        video += c.stream == 0;
        chunks.push_back(c);
    }
    avi.chunks = std::move(chunks);
    return Write(out, avi);
}

std::function<bool(const Path&)> EmptyChunks(VideoCodec codec, std::vector<int> before) {
    return [=](const Path& p) { return WithEmptyChunks(codec, before, p); };
}

// Motion JPEG by a writer that leaves the size in avih and strf at 0.
bool MjpegSizeZero(const Path& out) {
    const Path made = out.string() + ".made.avi";
    SynthAvi avi;
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=5x3:rate=25:duration=0.4 "
        "-c:v mjpeg -pix_fmt yuvj444p -q:v 3 -f avi " +
        ShellQuote(made.string());
    const bool ok = RunCommand(make) == 0 && ReadAviChunks(made, &avi) && !avi.streams.empty() &&
                    avi.streams[0].format.size() >= 12;
    std::filesystem::remove(made);
    if (!ok) return false;
    Put32At(avi.streams[0].format, 4, 0);
    Put32At(avi.streams[0].format, 8, 0);
    return Write(out, avi);
}

bool NoFrames(const Path& out) {
    return Write(out, SimpleVideo(0, kWidth, kHeight));
}

}  // namespace

const std::vector<AviShape>& AviShapes() {
    using V = VideoCodec;
    static const std::vector<AviShape> shapes = {
        {"rle8", [](const Path& p) { return Rle(8, false, p); }},
        {"rle4", [](const Path& p) { return Rle(4, false, p); }},
        {"rle4_every_frame_key", [](const Path& p) { return Rle(4, true, p); }},
        {"pal8", [](const Path& p) { return Ffmpeg(V::Pal8, AudioCodec::None, 1, p); }},
        {"pal8_bottom_up", Pal8BottomUp},
        {"cram8_palette_change_rec",
         [](const Path& p) { return PaletteChanges(Paletted::Cram, SynthIndex::Idx1, true, p); }},
        {"cram8_palette_change_rec_no_index",
         [](const Path& p) { return PaletteChanges(Paletted::Cram, SynthIndex::None, true, p); }},
        {"rle8_palette_change_rec",
         [](const Path& p) { return PaletteChanges(Paletted::Rle, SynthIndex::Idx1, true, p); }},
        {"pal8_palette_change_no_index",
         [](const Path& p) { return PaletteChanges(Paletted::Raw, SynthIndex::None, false, p); }},
        {"rgb555", [](const Path& p) { return Ffmpeg(V::Rgb555, AudioCodec::None, 1, p); }},
        {"rgb565", Rgb565},
        {"bgra32", [](const Path& p) { return Ffmpeg(V::Bgra, AudioCodec::None, 1, p); }},
        {"top_down24", TopDown24},
        {"ms_adpcm", WithAudio(AudioCodec::MsAdpcm), true, 0, ShapeAudio::Lossy},
        {"ima_adpcm", WithAudio(AudioCodec::ImaAdpcm, 2), true, 0, ShapeAudio::Lossy},
        {"ac3", WithAudio(AudioCodec::Ac3, 2), true, 0, ShapeAudio::Lossy},
        {"mp2", WithAudio(AudioCodec::Mp2, 2), true, 0, ShapeAudio::Lossy},
        {"wma", WithAudio(AudioCodec::Wma, 2), true, 0, ShapeAudio::Lossy},
        {"pcm24", WithAudio(AudioCodec::Pcm24, 2), true, 0, ShapeAudio::Pcm},
        {"pcm32", WithAudio(AudioCodec::Pcm32), true, 0, ShapeAudio::Pcm},
        {"mp3_24khz", WithAudio(AudioCodec::Mp3, 2, 24000), true, 0, ShapeAudio::Lossy},
        {"mp3_12khz", WithAudio(AudioCodec::Mp3, 1, 12000), true, 0, ShapeAudio::Lossy},
        {"pcm_24khz", WithAudio(AudioCodec::Pcm16, 2, 24000), true, 0, ShapeAudio::Pcm},
        {"pcm_12khz", WithAudio(AudioCodec::Pcm16, 1, 12000), true, 0, ShapeAudio::Pcm},
        {"opendml_parts", OpenDmlParts, true, 0, ShapeAudio::Pcm},
        {"opendml_cut_frame", [](const Path& p) { return OpenDmlCut(true, p); }, true, 0,
         ShapeAudio::Pcm},
        {"opendml_cut_index", [](const Path& p) { return OpenDmlCut(false, p); }, true, 0,
         ShapeAudio::Pcm},
        {"unfinished", Unfinished, true, 0, ShapeAudio::Pcm},
        {"cut", Cut, true, 0, ShapeAudio::Pcm},
        {"mpeg4_not_coded", Shaped(MakeNotCodedFramesMovie), true, 30},
        {"mpeg4_packed_b", Shaped(MakePackedBFramesMovie), true, 30},
        {"aac_joined", AacJoined, true, 30, ShapeAudio::Lossy},
        {"aac_64k_chunks", AacLargeChunks, true, 30, ShapeAudio::Lossy},
        {"header_list_short", HeaderListShort},
        {"mjpeg_without_tables", [](const Path& p) { return MakeAbbreviatedMjpeg(p); }, true, 30},
        {"mjpeg_two_sizes", MjpegTwoSizes, true, 30},
        {"tscc_no_change", TsccNoChange},
        {"mjpeg_empty_chunks", EmptyChunks(V::Mjpeg, {3, 7, 7, 23}), true, 30},
        {"h264_empty_chunks", EmptyChunks(V::H264, {2, 9, 9}), true, 30},
        {"h264_leading_empty", EmptyChunks(V::H264, {0, 0, 0, 0, 0}), true, 30},
        {"mjpeg_size_zero", MjpegSizeZero, true, 30},
        {"mp4_named_avi", Mp4, false},
        {"no_frames", NoFrames, false},
    };
    return shapes;
}

}  // namespace talvern::test
