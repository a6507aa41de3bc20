/*
 * Checks that AVI files written through the AVIFile calls come out complete and readable, with
 * ffprobe and ffmpeg reading each result back to compare codec, rate, frame counts, key flags,
 * stream title and decode errors. Every test keeps one order: AVIFileInit, open the file, create
 * each stream, set its format, write samples, release the streams, call AviFileFinishWriting,
 * release the file, AVIFileExit. The cases are plain video with odd-sized audio chunks, a stream
 * wrapped by AVIMakeCompressedStream, the file as it stands on disk before the finish, a write to
 * /dev/full, and a recording past 1 GiB.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/AviWriteFile.h"
#include "platform/vcm/Vcm.h"
#include "tests/support/TestSupport.h"

using talvern::test::RunCommand;
using talvern::test::ShellQuote;
using talvern::test::TempDir;

namespace {

// Each byte of the narrow path becomes one wchar_t, so bytes are widened one by one and never
// decoded as UTF-8.
std::wstring Wide(const std::filesystem::path& p) {
    const std::string s = p.string();
    return std::wstring(s.begin(), s.end());
}

// The height is positive, so rows run bottom-up, and biCompression stays 0 (BI_RGB). biSizeImage
// is DibRowBytes for 24 bits times the height, and it is also the byte count every write in these
// tests passes.
BITMAPINFOHEADER Rgb24(int w, int h) {
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biSizeImage = static_cast<DWORD>(DibRowBytes(w, 24) * h);
    return bi;
}

// The frame rate is dwRate / dwScale. For example, 299700 / 10000 is 29.97 fps, which ffprobe
// reports as 2997/100.
AVISTREAMINFOW VideoInfo(int w, int h, DWORD rate, DWORD scale) {
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = MAKEFOURCC('D', 'I', 'B', ' ');
    info.dwRate = rate;
    info.dwScale = scale;
    info.dwQuality = 0xFFFFFFFF;
    info.rcFrame = {0, 0, w, h};
    return info;
}

// Every byte carries the low byte of the index, and the first four bytes hold the whole int. No
// two frames are alike, and a frame's number can be read back from its start.
std::vector<uint8_t> Frame(int index, const BITMAPINFOHEADER& bi) {
    std::vector<uint8_t> bits(bi.biSizeImage, static_cast<uint8_t>(index));
    std::memcpy(bits.data(), &index, sizeof index);
    return bits;
}

// Lines of "flags" (K_ or __) of every packet of one stream.
std::vector<std::string> PacketFlags(const std::filesystem::path& file, const char* stream) {
    // csv=p=0 prints one line per packet, such as "K_" or "__". Only the first character is kept.
    // The RunCommand result is not checked, so a failed probe gives an empty vector.
    std::string out;
    RunCommand("ffprobe -v error -select_streams " + std::string(stream) +
                   " -show_entries packet=flags -of csv=p=0 " + ShellQuote(file.string()),
               &out);
    std::vector<std::string> flags;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) flags.push_back(line.substr(0, 1));
    return flags;
}

// default=nw=1 prints bare key=value lines in ffprobe's own field order, not the order given in
// entries. That is why the first test expects width before r_frame_rate.
std::string Probe(const std::filesystem::path& file, const std::string& entries,
                  const char* stream = "v:0") {
    std::string out;
    RunCommand("ffprobe -v error -select_streams " + std::string(stream) + " -show_entries " +
                   entries + " -of default=nw=1 " + ShellQuote(file.string()),
               &out);
    return out;
}

}  // namespace

TEST(AviWriteFile, PlainFramesAndOddAudioChunksMakeAFileThatDecodesCompletely) {
    TempDir dir;
    const auto path = dir / "plain.avi";
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(
        AVIFileOpenW(&file, Wide(path).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr),
        AVIERR_OK);
    const BITMAPINFOHEADER bi = Rgb24(30, 20);
    // 299700/10000 makes 29.97 fps, which must come back as r_frame_rate=2997/100.
    AVISTREAMINFOW vinfo = VideoInfo(30, 20, 299700, 10000);
    PAVISTREAM video = nullptr, audio = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(file, &video, &vinfo), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), AVIERR_OK);

    // The fields are: PCM, 1 channel, 8000 Hz, 8000 bytes per second, block align 1, 8 bits, no
    // extra bytes. 8-bit PCM is unsigned, so ffprobe names it pcm_u8, and 128 is its silence.
    WAVEFORMATEX wf{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    AVISTREAMINFOW ainfo{};
    ainfo.fccType = streamtypeAUDIO;
    ainfo.dwScale = 1;
    ainfo.dwRate = 8000;
    ainfo.dwSampleSize = 1;
    // The name is copied as UTF-16 code units including the terminator, and it must come back as
    // the title tag with its non-ASCII character intact.
    const char16_t name[] = u"Sound \u97f3";
    std::memcpy(ainfo.szName, name, sizeof name);
    ASSERT_EQ(AVIFileCreateStreamW(file, &audio, &ainfo), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(audio, 0, &wf, sizeof wf), AVIERR_OK);

    std::vector<uint8_t> pcm(267, 128);  // odd: the chunk gets a pad byte
    for (int i = 0; i < 12; ++i) {
        const auto bits = Frame(i, bi);
        LONG s = 0, b = 0;
        // For video, s reports samples written, which is one frame per call.
        ASSERT_EQ(AVIStreamWrite(video, i, 1, bits.data(), bi.biSizeImage, AVIIF_KEYFRAME, &s, &b),
                  AVIERR_OK);
        EXPECT_EQ(s, 1);
        // The start sample i * 267 keeps the audio contiguous: chunk 3 starts at 801. b reports
        // the 267 bytes written, not the padded chunk size.
        ASSERT_EQ(AVIStreamWrite(audio, i * 267, 267, pcm.data(), 267, AVIIF_KEYFRAME, &s, &b),
                  AVIERR_OK);
        EXPECT_EQ(b, 267);
    }
    EXPECT_EQ(AVIStreamLength(video), 12);
    LONG fmtSize = 0;
    ASSERT_EQ(AVIStreamReadFormat(audio, 0, nullptr, &fmtSize), AVIERR_OK);
    // The size read back is the full 18-byte WAVEFORMATEX that was set, cbSize included.
    EXPECT_EQ(fmtSize, 18);
    EXPECT_EQ(AviFileFinishWriting(file), AVIERR_OK);
    LONG s = 0, b = 0;
    // Once AviFileFinishWriting has run, the streams refuse further writes even though they are
    // still held.
    EXPECT_NE(AVIStreamWrite(video, 12, 1, pcm.data(), 1, 0, &s, &b), AVIERR_OK)
        << "finished files take no more";
    AVIStreamRelease(audio);
    AVIStreamRelease(video);
    AVIFileRelease(file);
    AVIFileExit();

    EXPECT_EQ(Probe(path, "stream=codec_name,r_frame_rate,nb_frames,width,height"),
              "codec_name=rawvideo\nwidth=30\nheight=20\nr_frame_rate=2997/100\nnb_frames=12\n");
    EXPECT_EQ(Probe(path, "stream=codec_name,sample_rate:stream_tags=title", "a:0"),
              "codec_name=pcm_u8\nsample_rate=8000\nTAG:title=Sound \u97f3\n");
    // Only the exit status is checked: the whole audio stream must decode without ffmpeg failing.
    std::string md5;
    ASSERT_EQ(
        RunCommand("ffmpeg -v error -i " + ShellQuote(path.string()) + " -map 0:a -f md5 -", &md5),
        0);
    // Every frame was written with AVIIF_KEYFRAME, so every packet must carry the K flag.
    EXPECT_EQ(PacketFlags(path, "v:0"), std::vector<std::string>(12, "K"));
    std::string err;
    // 2>&1 folds decoder messages into err, so an empty string means a full decode raised no
    // complaint.
    RunCommand("ffmpeg -v error -i " + ShellQuote(path.string()) + " -f null - 2>&1", &err);
    EXPECT_EQ(err, "");
}

TEST(AviWriteFile, CompressedStreamTakesTheCompressorsFormatAndKeyFlags) {
    TempDir dir;
    const auto path = dir / "xvid.avi";
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenW(&file, Wide(path).c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    const BITMAPINFOHEADER bi = Rgb24(64, 48);
    AVISTREAMINFOW vinfo = VideoInfo(64, 48, 25, 1);
    // The handler FourCC picks the compressor, and it reappears as the stream's biCompression.
    vinfo.fccHandler = MAKEFOURCC('F', 'M', 'P', '4');
    PAVISTREAM plain = nullptr, compressed = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(file, &plain, &vinfo), AVIERR_OK);
    AVICOMPRESSOPTIONS opts{};
    opts.fccType = streamtypeVIDEO;
    opts.fccHandler = vinfo.fccHandler;
    // With dwKeyFrameEvery 4, frames 0, 4 and 8 of the 10 written must be key frames.
    opts.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE | AVICOMPRESSF_VALID;
    opts.dwQuality = 8000;
    opts.dwKeyFrameEvery = 4;
    // The compressed stream wraps plain. Formats and frames given to it pass through the
    // compressor, and the compressor's output is what lands in plain.
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, plain, &opts, nullptr), AVIERR_OK);
    BITMAPINFOHEADER not24 = bi;
    not24.biBitCount = 32;
    // Only the 24-bit input is accepted here. The 32-bit variant of the same header is refused,
    // and the 24-bit one then succeeds.
    EXPECT_NE(AVIStreamSetFormat(compressed, 0, &not24, sizeof not24), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &bi, sizeof bi), AVIERR_OK);
    BITMAPINFOHEADER out{};
    LONG size = sizeof out;
    // Reading plain's format shows the compressor's output format, not the 24-bit input that was
    // set.
    ASSERT_EQ(AVIStreamReadFormat(plain, 0, &out, &size), AVIERR_OK);
    EXPECT_EQ(out.biCompression, MAKEFOURCC('F', 'M', 'P', '4'));
    for (int i = 0; i < 10; ++i) {
        const auto bits = Frame(i, bi);
        LONG s = 0, b = 0;
        // The caller passes flags 0, so the key flags in the file can only come from the
        // compressor.
        ASSERT_EQ(AVIStreamWrite(compressed, i, 1, bits.data(), bi.biSizeImage, 0, &s, &b),
                  AVIERR_OK);
    }
    // Both streams are released before the finish, the wrapper first.
    AVIStreamRelease(compressed);
    AVIStreamRelease(plain);
    EXPECT_EQ(AviFileFinishWriting(file), AVIERR_OK);
    AVIFileRelease(file);
    AVIFileExit();

    // Over 10 frames with a key every 4 frames, the pattern is K at 0, 4 and 8, and _ elsewhere.
    EXPECT_EQ(PacketFlags(path, "v:0"),
              (std::vector<std::string>{"K", "_", "_", "_", "K", "_", "_", "_", "K", "_"}));
    EXPECT_EQ(Probe(path, "stream=codec_name,nb_frames"), "codec_name=mpeg4\nnb_frames=10\n");

    PAVISTREAM none = nullptr;
    opts.fccHandler = MAKEFOURCC('n', 'o', 'n', 'e');
    // A handler with no compressor behind it is refused with AVIERR_NOCOMPRESSOR.
    EXPECT_EQ(AVIMakeCompressedStream(&none, plain, &opts, nullptr), AVIERR_NOCOMPRESSOR);
}

// What a killed run leaves is the file as it is on disk before the finish: every frame
// up to its last whole second, under a header that counts them.
TEST(AviWriteFile, BeforeTheFinishTheFileOnDiskHoldsEverySecondWritten) {
    TempDir dir;
    const auto path = dir / "growing.avi";
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenW(&file, Wide(path).c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    const BITMAPINFOHEADER bi = Rgb24(33, 24);
    // At 10 fps, one second holds 10 frames. The width of 33 gives 99 bytes of pixels per row.
    AVISTREAMINFOW vinfo = VideoInfo(33, 24, 10, 1);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(file, &video, &vinfo), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), AVIERR_OK);
    // Copying the growing file stands for a process killed at that moment, since the copy never
    // sees the finish.
    const auto snapshot = dir / "killed.avi";
    for (int i = 0; i < 36; ++i) {
        const auto bits = Frame(i, bi);
        LONG s = 0, b = 0;
        ASSERT_EQ(AVIStreamWrite(video, i, 1, bits.data(), bi.biSizeImage, AVIIF_KEYFRAME, &s, &b),
                  AVIERR_OK);
        // Snapshots are taken only after the first frame and after frame 34, by which point 35
        // frames (3.5 s) have been written.
        if (i != 0 && i != 34) continue;
        std::filesystem::copy_file(path, snapshot,
                                   std::filesystem::copy_options::overwrite_existing);
        // The first frame goes out at once, then each whole second: 3.5 s hold 3.
        const std::string count = i == 0 ? "1" : "30";
        EXPECT_EQ(Probe(snapshot, "stream=nb_frames"), "nb_frames=" + count + "\n") << i;
        std::string read;
        // nb_read_packets counts the packets actually found, so it must agree with the header's
        // nb_frames. A header that counts frames the data does not hold fails here.
        RunCommand(
            "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                ShellQuote(snapshot.string()),
            &read);
        EXPECT_EQ(read, count + "\n") << i;
    }
    AVIStreamRelease(video);
    EXPECT_EQ(AviFileFinishWriting(file), AVIERR_OK);
    AVIFileRelease(file);
    AVIFileExit();
    // After the finish, all 36 frames are counted, including the half second the snapshot lacked.
    EXPECT_EQ(Probe(path, "stream=nb_frames"), "nb_frames=36\n");
}

TEST(AviWriteFile, AFullDiskIsReportedWhenTheFileIsFinished) {
    AVIFileInit();
    PAVIFILE file = nullptr;
    // Opening /dev/full and setting up the stream must succeed. Only the write of the data fails
    // there.
    ASSERT_EQ(AVIFileOpenW(&file, L"/dev/full", OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    const BITMAPINFOHEADER bi = Rgb24(16, 16);
    AVISTREAMINFOW vinfo = VideoInfo(16, 16, 25, 1);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(file, &video, &vinfo), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), AVIERR_OK);
    const auto bits = Frame(0, bi);
    LONG s = 0, b = 0;
    // The result of this write is not checked. The test requires the failure to surface from
    // AviFileFinishWriting as AVIERR_FILEWRITE.
    AVIStreamWrite(video, 0, 1, bits.data(), bi.biSizeImage, AVIIF_KEYFRAME, &s, &b);
    AVIStreamRelease(video);
    EXPECT_EQ(AviFileFinishWriting(file), AVIERR_FILEWRITE);
    AVIFileRelease(file);
    AVIFileExit();
}

// Past 1 GiB the file continues in OpenDML parts; every frame must still be found.
TEST(AviWriteFile, LongRecordingsContinueInOpenDmlParts) {
    TempDir dir;
    const auto path = dir / "long.avi";
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenW(&file, Wide(path).c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    // Rows are 160 * 3 = 480 bytes, so a frame is 57600 bytes.
    const BITMAPINFOHEADER bi = Rgb24(160, 120);
    AVISTREAMINFOW vinfo = VideoInfo(160, 120, 30, 1);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(file, &video, &vinfo), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), AVIERR_OK);
    // 2^30 / 57600 is 18641, so 20641 frames are written, about 115 MB past 1 GiB.
    const int frames = static_cast<int>((uint64_t{1} << 30) / bi.biSizeImage) + 2000;
    std::vector<uint8_t> bits(bi.biSizeImage, 77);
    for (int i = 0; i < frames; ++i) {
        // The frame number sits in the first four bytes, to be read back from the last frame at
        // the end.
        std::memcpy(bits.data(), &i, sizeof i);
        LONG s = 0, b = 0;
        ASSERT_EQ(AVIStreamWrite(video, i, 1, bits.data(), bi.biSizeImage, AVIIF_KEYFRAME, &s, &b),
                  AVIERR_OK);
    }
    AVIStreamRelease(video);
    ASSERT_EQ(AviFileFinishWriting(file), AVIERR_OK);
    AVIFileRelease(file);
    AVIFileExit();

    // The file must really be larger than 1 GiB, so the later parts are exercised.
    EXPECT_GT(std::filesystem::file_size(path), uint64_t{1} << 30);
    std::string out;
    RunCommand(
        "ffprobe -v error -count_packets -show_entries stream=nb_read_packets,nb_frames -of "
        "default=nw=1 " +
            ShellQuote(path.string()),
        &out);
    // Both the header count and the packets actually read must equal every frame written,
    // including those in the later part.
    EXPECT_EQ(out, "nb_frames=" + std::to_string(frames) +
                       "\nnb_read_packets=" + std::to_string(frames) + "\n");
    // The last frame's bytes come back from the end of the second part.
    RunCommand("ffmpeg -v error -i " + ShellQuote(path.string()) +
                   " -c copy -f rawvideo - | tail -c " + std::to_string(bi.biSizeImage) +
                   " | head -c 4 | od -An -tu4",
               &out);
    EXPECT_EQ(std::stoi(out), frames - 1);
}
