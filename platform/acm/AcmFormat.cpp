/*
 * Turns a wave format header into an AcmShape, either a raw sample layout or an FFmpeg codec id
 * with its block arithmetic, and gives the frame and density bounds that the stream size estimates
 * use. It also builds the list of formats the encoders offer, each as a header block with a
 * display line, and answers ACM format calls on top of these pieces: size metrics, the chooser,
 * and suggestions. AcmDescribe is the single gate for every call here: it rejects a header before
 * any list or suggestion is built. AcmListFormats is rebuilt on every call by acmMetrics and
 * SuggestCodec. The chooser is one process-wide pointer swapped by AcmSetFormatChooser.
 */
#include "platform/acm/AcmFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/acm/Acm.h"

namespace {

// Size of the WAVE_FORMAT_EXTENSIBLE extension that follows the 18-byte header (valid bits,
// channel mask, sub-format GUID); AcmDescribe strips exactly this many bytes, so what remains in
// extra is what the sub-format's codec sees.
constexpr int kExtensibleBytes = 22;

// Picks the packed sample layout for a raw tag and returns false for widths it cannot hold. For
// PCM, 8-bit is unsigned and 24-bit is carried as S32 while bytesPerSample stays 3; the only other
// tag AcmDescribe sends here is IEEE float, read as float at 32 bits or double at 64.
bool DescribeRaw(WORD tag, int bits, AcmShape& s) {
    s.raw = true;
    if (tag == WAVE_FORMAT_PCM) {
        switch (bits) {
            case 8:
                s.sampleFormat = AV_SAMPLE_FMT_U8;
                s.bytesPerSample = 1;
                return true;
            case 16:
                s.sampleFormat = AV_SAMPLE_FMT_S16;
                s.bytesPerSample = 2;
                return true;
            case 24:
                s.sampleFormat = AV_SAMPLE_FMT_S32;
                s.bytesPerSample = 3;
                return true;
            case 32:
                s.sampleFormat = AV_SAMPLE_FMT_S32;
                s.bytesPerSample = 4;
                return true;
            default:
                return false;
        }
    }
    if (bits == 32) {
        s.sampleFormat = AV_SAMPLE_FMT_FLT;
        s.bytesPerSample = 4;
        return true;
    }
    if (bits == 64) {
        s.sampleFormat = AV_SAMPLE_FMT_DBL;
        s.bytesPerSample = 8;
        return true;
    }
    return false;
}

// Samples in one block for codecs whose blocks all decode to the same count, or 0 when the count
// varies or the block is too small to hold any. MS ADPCM first takes the count stored
// little-endian in the first two extra bytes; otherwise each channel's 7-byte header yields two
// samples and each further byte two more, so a 1024-byte stereo block gives (1024-14)*2/2+2 =
// 1012.
int FixedSamplesPerBlock(const AcmShape& s) {
    const int ch = s.channels;
    const int block = s.blockAlign;
    switch (s.codec) {
        case AV_CODEC_ID_ADPCM_MS:
            if (s.extra.size() >= 2) {
                const int spb = s.extra[0] | (s.extra[1] << 8);
                if (spb > 0) return spb;
            }
            return block > 7 * ch ? (block - 7 * ch) * 2 / ch + 2 : 0;
        // IMA ADPCM at 4 bits or unstated width: a 4-byte header per channel holds one sample and
        // every further 4 bytes per channel hold 8, so a 1024-byte stereo block gives 1016*8/8+1 =
        // 1017; other widths give 0.
        case AV_CODEC_ID_ADPCM_IMA_WAV:
            if (s.bitsPerSample == 4 || s.bitsPerSample == 0)
                return block > 4 * ch ? (block - 4 * ch) * 8 / (4 * ch) + 1 : 0;
            return 0;
        case AV_CODEC_ID_GSM_MS:
            // GSM counts as fixed only in its 65-byte block of 320 samples.
            return block == 65 ? 320 : 0;
        case AV_CODEC_ID_PCM_ALAW:
        case AV_CODEC_ID_PCM_MULAW:
            // A-law and u-law carry one byte per channel per sample, so only a block of exactly
            // one byte per channel is one sample frame.
            return block == ch ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

// Resets s, then fills it from the header and the bytes that follow; returns false for channels or
// rate out of range, a zero block size, a short extensible header, a tag FFmpeg does not know, or
// a raw layout whose block size disagrees with its channels and width.
bool AcmDescribe(const WAVEFORMATEX* f, AcmShape& s) {
    s = AcmShape{};
    if (!f) return false;
    s.channels = f->nChannels;
    // Clamping to one past the limit before the int cast keeps a huge DWORD from wrapping
    // negative, and the value then still fails the range check below.
    s.rate = static_cast<int>(std::min<DWORD>(f->nSamplesPerSec, kAcmMaxRate + 1));
    s.blockAlign = f->nBlockAlign;
    s.bitsPerSample = f->wBitsPerSample;
    s.bytesPerSecond = f->nAvgBytesPerSec;
    if (s.channels < 1 || s.channels > kAcmMaxChannels || s.rate < 1 || s.rate > kAcmMaxRate ||
        s.blockAlign < 1)
        return false;
    WORD tag = f->wFormatTag;
    // PCM is described by its first 16 bytes alone; cbSize means nothing for it.
    const size_t extraBytes = tag == WAVE_FORMAT_PCM ? 0 : f->cbSize;
    // cbSize bytes are copied from just past the fixed header, so the caller's block must hold
    // that many.
    const auto* extra = reinterpret_cast<const uint8_t*>(f) + sizeof(WAVEFORMATEX);
    s.extra.assign(extra, extra + extraBytes);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // An extensible header shorter than its extension is refused; otherwise the sub-format's
        // tag replaces the outer one and the extension is dropped from extra.
        if (extraBytes < kExtensibleBytes) return false;
        tag = static_cast<WORD>(extra[6] | (extra[7] << 8));  // first bytes of the sub-format GUID
        s.extra.erase(s.extra.begin(), s.extra.begin() + kExtensibleBytes);
    }
    s.tag = tag;
    // Raw formats also need nBlockAlign to equal one sample frame: 16-bit stereo must state 4 and
    // 24-bit stereo 6.
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT) {
        if (!DescribeRaw(tag, s.bitsPerSample, s)) return false;
        return s.blockAlign == s.channels * s.bytesPerSample;
    }
    // Any other tag is looked up in FFmpeg's table of RIFF audio tags; the null entry ends the
    // list of tables.
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    s.codec = av_codec_get_id(tables, tag);
    if (s.codec == AV_CODEC_ID_NONE) return false;
    // A result of 0 marks frames of varying size, which the stream's estimates then bound with
    // AcmFrameSamples and AcmMaxSamplesPerByte.
    s.samplesPerBlock = FixedSamplesPerBlock(s);
    // AAC with its configuration in the extra bytes is raw frames; without it the
    // frames carry ADTS headers, which the parser finds in any run of bytes.
    s.wholePackets = s.codec == AV_CODEC_ID_AAC && !s.extra.empty();
    return true;
}

// Samples per frame that the size estimates assume for codecs without fixed blocks: MP3 below 32
// kHz uses 576-sample frames, and codecs not listed get 4096.
int AcmFrameSamples(const AcmShape& s) {
    switch (s.codec) {
        case AV_CODEC_ID_MP3:
            return s.rate >= 32000 ? 1152 : 576;
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP1:
            return 1152;
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3:
            return 1536;
        default:
            return 4096;
    }
}

// Upper bound on samples per input byte, used to bound how much a compressed input can decode to;
// codecs not listed get 32.
int AcmMaxSamplesPerByte(const AcmShape& s) {
    switch (s.codec) {
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP1:
            return 24;  // 576 samples in 24-byte frames (8 kbit/s at 24 kHz)
        case AV_CODEC_ID_AC3:
            return 12;  // 1536 samples in 128 bytes (32 kbit/s at 48 kHz)
        default:
            return 32;
    }
}

// ---------------------------------------------------------------------------
// Formats the encoders offer.

namespace {

// Little-endian writes, the byte order of the format structures these build.
void PutWord(std::vector<BYTE>& b, WORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
void PutDword(std::vector<BYTE>& b, DWORD v) {
    PutWord(b, static_cast<WORD>(v));
    PutWord(b, static_cast<WORD>(v >> 16));
}

// Builds a format block: the 18-byte header with cbSize set to the length of extra, followed by
// those bytes. PCM blocks built with no extra therefore carry cbSize 0.
std::vector<BYTE> Header(WORD tag, int channels, int rate, DWORD avg, int block, int bits,
                         const std::vector<BYTE>& extra) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.nAvgBytesPerSec = avg;
    f.nBlockAlign = static_cast<WORD>(block);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.cbSize = static_cast<WORD>(extra.size());
    std::vector<BYTE> out(sizeof f + extra.size());
    std::memcpy(out.data(), &f, sizeof f);
    if (!extra.empty()) std::memcpy(out.data() + sizeof f, extra.data(), extra.size());
    return out;
}

// Block sizes as audio codecs customarily pick them: 256 bytes per channel, doubled
// for each doubling of the rate above 11.025 kHz.
int AdpcmBlock(int rate, int channels) {
    // 8000 Hz gives rate/11025 = 0, so the max keeps one unit of 256 bytes per channel; 22050 Hz
    // stereo gives 256*2*2 = 1024, and 44100 Hz gives a factor of 4.
    return 256 * channels * std::max(1, rate / 11025);
}

// MS ADPCM block: extra holds the samples per block (the same formula FixedSamplesPerBlock uses),
// the coefficient count and the seven coefficient pairs. At 22050 Hz stereo that is a 1024-byte
// block of 1012 samples and 22050*1024/1012 = 22311 bytes per second.
std::vector<BYTE> MsAdpcm(int rate, int ch) {
    static const short coef[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                     {240, 0}, {460, -208}, {392, -232}};
    const int block = AdpcmBlock(rate, ch);
    const int spb = (block - 7 * ch) * 2 / ch + 2;
    std::vector<BYTE> extra;
    PutWord(extra, static_cast<WORD>(spb));
    PutWord(extra, 7);
    for (const auto& c : coef) {
        PutWord(extra, static_cast<WORD>(c[0]));
        PutWord(extra, static_cast<WORD>(c[1]));
    }
    const DWORD avg = static_cast<DWORD>(static_cast<int64_t>(rate) * block / spb);
    return Header(WAVE_FORMAT_ADPCM, ch, rate, avg, block, 4, extra);
}

// IMA ADPCM: extra holds only the samples per block, so a 22050 Hz stereo block of 1024 bytes
// states 1017.
std::vector<BYTE> ImaAdpcm(int rate, int ch) {
    const int block = AdpcmBlock(rate, ch);
    const int spb = (block - 4 * ch) * 8 / (4 * ch) + 1;
    std::vector<BYTE> extra;
    PutWord(extra, static_cast<WORD>(spb));
    const DWORD avg = static_cast<DWORD>(static_cast<int64_t>(rate) * block / spb);
    return Header(WAVE_FORMAT_IMA_ADPCM, ch, rate, avg, block, 4, extra);
}

// GSM 6.10 is offered only as 8 kHz mono: 65-byte blocks of 320 samples at 1625 bytes per second.
std::vector<BYTE> Gsm610() {
    std::vector<BYTE> extra;
    PutWord(extra, 320);
    return Header(WAVE_FORMAT_GSM610, 1, 8000, 1625, 65, 0, extra);
}

// nBlockSize is the frame length, 144 times the bitrate over the rate (72 below 32 kHz): 128
// kbit/s at 44.1 kHz gives 144*128000/44100 = 417 bytes. A block align of 1 means WholeBlocks in
// the stream trims nothing from MP3 input.
std::vector<BYTE> MpegLayer3(int rate, int ch, int kbps) {
    const int bitrate = kbps * 1000;
    std::vector<BYTE> extra;
    PutWord(extra, 1);   // wID: MPEGLAYER3_ID_MPEG
    PutDword(extra, 2);  // fdwFlags: MPEGLAYER3_FLAG_PADDING_OFF
    PutWord(extra, static_cast<WORD>((rate >= 32000 ? 144 : 72) * bitrate / rate));  // nBlockSize
    PutWord(extra, 1);     // nFramesPerBlock
    PutWord(extra, 1393);  // nCodecDelay
    return Header(WAVE_FORMAT_MPEGLAYER3, ch, rate, static_cast<DWORD>(bitrate / 8), 1, 0, extra);
}

// MPEG-1 Layer 2 descriptor: layer, bitrate, single-channel or stereo mode, no mode extension, no
// emphasis and the MPEG-1 flag, closed by two zero dwords.
std::vector<BYTE> MpegLayer2(int rate, int ch, int kbps) {
    const int bitrate = kbps * 1000;
    std::vector<BYTE> extra;
    PutWord(extra, ACM_MPEG_LAYER2);
    PutDword(extra, static_cast<DWORD>(bitrate));
    PutWord(extra, ch == 1 ? 0x0008 : 0x0001);  // ACM_MPEG_SINGLECHANNEL / ACM_MPEG_STEREO
    PutWord(extra, 0);                          // fwHeadModeExt
    PutWord(extra, 1);                          // wHeadEmphasis: none
    PutWord(extra, ACM_MPEG_ID_MPEG1);
    PutDword(extra, 0);
    PutDword(extra, 0);
    return Header(WAVE_FORMAT_MPEG, ch, rate, static_cast<DWORD>(bitrate / 8), 1, 0, extra);
}

// Packed sample formats, also used for 8-bit A-law and u-law: the block is one sample frame, so
// 16-bit stereo at 44100 Hz gives 4 bytes and 176400 bytes per second.
std::vector<BYTE> Pcm(WORD tag, int rate, int ch, int bits) {
    const int block = ch * bits / 8;
    return Header(tag, ch, rate, static_cast<DWORD>(rate * block), block, bits, {});
}

// Any count other than 1 reads as Stereo; the offered formats use only 1 or 2.
std::wstring Channels(int ch) {
    return ch == 1 ? L"Mono" : L"Stereo";
}

// 22050 becomes "22.050 kHz".
std::wstring Khz(int rate) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%d.%03d kHz", rate / 1000, rate % 1000);
    return text;
}

// Display line for an offered format: MPEG by the bitrate taken from the average bytes (16000
// gives 128 kBit/s), formats with a sample width by rate and width, and the rest, GSM here, by
// bytes per second.
std::wstring Describe(const std::vector<BYTE>& b) {
    WAVEFORMATEX f;
    std::memcpy(&f, b.data(), sizeof f);
    wchar_t text[96];
    if (f.wFormatTag == WAVE_FORMAT_MPEGLAYER3 || f.wFormatTag == WAVE_FORMAT_MPEG) {
        std::swprintf(text, 96, L"%u kBit/s, %u Hz, %ls", f.nAvgBytesPerSec * 8 / 1000,
                      f.nSamplesPerSec, Channels(f.nChannels).c_str());
    } else if (f.wBitsPerSample != 0) {
        std::swprintf(text, 96, L"%ls, %d Bit, %ls",
                      Khz(static_cast<int>(f.nSamplesPerSec)).c_str(), f.wBitsPerSample,
                      Channels(f.nChannels).c_str());
    } else {
        std::swprintf(text, 96, L"%ls, %ls, %u bytes/s",
                      Khz(static_cast<int>(f.nSamplesPerSec)).c_str(),
                      Channels(f.nChannels).c_str(), f.nAvgBytesPerSec);
    }
    return text;
}

void Add(std::vector<AcmFormatDetails>& list, const wchar_t* tagName, std::vector<BYTE> block) {
    AcmFormatDetails d;
    d.tagName = tagName;
    d.description = Describe(block);
    d.format = std::move(block);
    list.push_back(std::move(d));
}

// Every block built here starts with a full header, so copying its first bytes is enough.
WAVEFORMATEX HeaderOf(const std::vector<BYTE>& b) {
    WAVEFORMATEX f;
    std::memcpy(&f, b.data(), sizeof f);
    return f;
}

// PCM formats in the order the list offers them: by rate, then width, then channels.
bool PcmBefore(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    // This ordering matches the order of the loops that build the PCM entries, which is what lets
    // AddSourcePcm stop at the first entry that sorts after the source.
    if (a.nSamplesPerSec != b.nSamplesPerSec) return a.nSamplesPerSec < b.nSamplesPerSec;
    if (a.wBitsPerSample != b.wBitsPerSample) return a.wBitsPerSample < b.wBitsPerSample;
    return a.nChannels < b.nChannels;
}

// The source's own PCM format among the PCM ones (which lead the list), in its place,
// unless it is there already.
void AddSourcePcm(std::vector<AcmFormatDetails>& list, const WAVEFORMATEX* source) {
    // Only a PCM source that AcmDescribe accepts is added; the block is rebuilt, so any extra
    // bytes of the source header are dropped.
    AcmShape s;
    if (!source || source->wFormatTag != WAVE_FORMAT_PCM || !AcmDescribe(source, s)) return;
    std::vector<BYTE> own = Pcm(WAVE_FORMAT_PCM, s.rate, s.channels, s.bitsPerSample);
    const WAVEFORMATEX want = HeaderOf(own);
    // Walks the leading PCM entries and stops at the first that sorts after the source, which is
    // where the source goes in. 24-bit 44.1 kHz stereo passes every 44.1 kHz entry of 8 and 16
    // bits and lands before 48 kHz 8-bit mono, while 16-bit 44.1 kHz stereo matches an entry and
    // adds nothing.
    auto at = list.begin();
    for (; at != list.end() && HeaderOf(at->format).wFormatTag == WAVE_FORMAT_PCM; ++at) {
        const WAVEFORMATEX f = HeaderOf(at->format);
        if (PcmBefore(want, f)) break;
        if (!PcmBefore(f, want)) return;  // the same format
    }
    AcmFormatDetails d;
    d.tagName = L"PCM";
    d.description = Describe(own);
    d.format = std::move(own);
    list.insert(at, std::move(d));
}

// Process-wide chooser that receives every acmFormatChooseW request; while it is null, the request
// reports cancel.
AcmFormatChooser* g_chooser = nullptr;

}  // namespace

// Builds the list again on each call in a fixed order: PCM first, in PcmBefore order, then float,
// the two ADPCMs, A-law, u-law, GSM, MP3 and MP2. With a PCM source, its own format is spliced
// among the PCM entries.
std::vector<AcmFormatDetails> AcmListFormats(const WAVEFORMATEX* source) {
    std::vector<AcmFormatDetails> list;
    const int pcmRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    const int codecRates[] = {8000, 11025, 22050, 44100};
    for (int rate : pcmRates)
        for (int bits : {8, 16})
            for (int ch : {1, 2}) Add(list, L"PCM", Pcm(WAVE_FORMAT_PCM, rate, ch, bits));
    for (int rate : {44100, 48000})
        for (int ch : {1, 2}) Add(list, L"IEEE Float", Pcm(WAVE_FORMAT_IEEE_FLOAT, rate, ch, 32));
    for (int rate : codecRates)
        for (int ch : {1, 2}) Add(list, L"Microsoft ADPCM", MsAdpcm(rate, ch));
    for (int rate : codecRates)
        for (int ch : {1, 2}) Add(list, L"IMA ADPCM", ImaAdpcm(rate, ch));
    for (int rate : codecRates)
        for (int ch : {1, 2}) Add(list, L"CCITT A-Law", Pcm(WAVE_FORMAT_ALAW, rate, ch, 8));
    for (int rate : codecRates)
        for (int ch : {1, 2}) Add(list, L"CCITT u-Law", Pcm(WAVE_FORMAT_MULAW, rate, ch, 8));
    Add(list, L"GSM 6.10", Gsm610());
    for (int rate : {48000, 44100, 32000})
        for (int kbps : {64, 96, 128, 160, 192, 256, 320})
            Add(list, L"MPEG Layer-3", MpegLayer3(rate, 2, kbps));
    for (int rate : {48000, 44100, 32000, 22050, 16000})
        for (int kbps : {32, 48, 64}) Add(list, L"MPEG Layer-3", MpegLayer3(rate, 1, kbps));
    for (int rate : {48000, 44100, 32000})
        for (int kbps : {128, 192, 224, 256, 320, 384})
            Add(list, L"MPEG Layer-2", MpegLayer2(rate, 2, kbps));
    for (int rate : {48000, 44100, 32000})
        for (int kbps : {64, 96, 128, 192}) Add(list, L"MPEG Layer-2", MpegLayer2(rate, 1, kbps));
    AddSourcePcm(list, source);
    return list;
}

// PCM counts as the 16-byte header without cbSize; any other tag counts as the full header plus
// cbSize.
size_t AcmFormatBlockSize(const WAVEFORMATEX* f) {
    if (!f) return 0;
    return f->wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT)
                                            : sizeof(WAVEFORMATEX) + f->cbSize;
}

bool AcmCanDecode(const WAVEFORMATEX* f) {
    AcmShape s;
    if (!AcmDescribe(f, s)) return false;
    // Raw formats need no decoder; a codec format needs one in the FFmpeg build.
    return s.raw || avcodec_find_decoder(s.codec) != nullptr;
}

bool AcmNeedsWholePackets(const WAVEFORMATEX* f) {
    AcmShape s;
    return AcmDescribe(f, s) && s.wholePackets;
}

// Tries a direct stream first. Failing that, it asks acmFormatSuggest for the PCM the destination
// codec takes in and checks both legs through it, because acmStreamOpen only converts when one
// side is raw.
bool AcmCanConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* dest) {
    if (acmStreamOpen(nullptr, nullptr, source, dest, nullptr, 0, 0, ACM_STREAMOPENF_QUERY) ==
        MMSYSERR_NOERROR)
        return true;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // dest is passed as the suggestion's source, so the PCM takes the destination's rate and
    // channels at 16 bits.
    if (!dest || acmFormatSuggest(nullptr, dest, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG) !=
                     MMSYSERR_NOERROR)
        return false;
    return acmStreamOpen(nullptr, nullptr, source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY) ==
               MMSYSERR_NOERROR &&
           acmStreamOpen(nullptr, nullptr, &pcm, dest, nullptr, 0, 0, ACM_STREAMOPENF_QUERY) ==
               MMSYSERR_NOERROR;
}

AcmFormatChooser* AcmSetFormatChooser(AcmFormatChooser* chooser) {
    AcmFormatChooser* old = g_chooser;
    g_chooser = chooser;
    return old;
}

MMRESULT acmMetrics(HACMOBJ, UINT metric, void* value) {
    if (!value) return MMSYSERR_INVALPARAM;
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
    // The largest block among the offered formats, and never less than the bare header, so a
    // buffer of this size holds any of them.
    DWORD largest = sizeof(WAVEFORMATEX);
    for (const auto& d : AcmListFormats())
        largest = std::max<DWORD>(largest, static_cast<DWORD>(d.format.size()));
    *static_cast<DWORD*>(value) = largest;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatChooseW(ACMFORMATCHOOSEW* request) {
    // The caller's buffer must hold at least the full header; the chooser's own result code is
    // passed back unchanged.
    if (!request || !request->pwfx || request->cbwfx < sizeof(WAVEFORMATEX))
        return MMSYSERR_INVALPARAM;
    if (!g_chooser) return ACMERR_CANCELED;
    return g_chooser->Choose(*request);
}

namespace {

// A non-PCM suggestion: the offered format of that tag nearest to the source's shape.
MMRESULT SuggestCodec(const AcmShape& src, WAVEFORMATEX* dest, DWORD destBytes) {
    const AcmFormatDetails* best = nullptr;
    int bestScore = -1;
    const std::vector<AcmFormatDetails> list = AcmListFormats();
    // Scores each offered format of the requested tag, 2 for a matching rate and 1 for matching
    // channels. Strict > keeps the first of equal scores, so list order breaks ties: an 8 kHz mono
    // source asking for IMA ADPCM gets the 8000 Hz mono entry with score 3.
    for (const auto& d : list) {
        WAVEFORMATEX f;
        std::memcpy(&f, d.format.data(), sizeof f);
        if (f.wFormatTag != dest->wFormatTag) continue;
        const int score = (static_cast<int>(f.nSamplesPerSec) == src.rate ? 2 : 0) +
                          (f.nChannels == src.channels ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = &d;
        }
    }
    if (!best) return ACMERR_NOTPOSSIBLE;
    // A block that does not fit destBytes is refused whole rather than cut.
    if (best->format.size() > destBytes) return MMSYSERR_INVALPARAM;
    std::memcpy(dest, best->format.data(), best->format.size());
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* source, WAVEFORMATEX* dest,
                          DWORD destBytes, DWORD flags) {
    // destBytes must cover at least the 16-byte PCM header. A request for a non-PCM tag goes to
    // SuggestCodec; every other request yields PCM.
    if (!source || !dest || destBytes < sizeof(PCMWAVEFORMAT)) return MMSYSERR_INVALPARAM;
    AcmShape src;
    if (!AcmDescribe(source, src)) return ACMERR_NOTPOSSIBLE;
    if (!src.raw && !avcodec_find_decoder(src.codec)) return ACMERR_NOTPOSSIBLE;
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dest->wFormatTag != WAVE_FORMAT_PCM)
        return SuggestCodec(src, dest, destBytes);
    // The PCM a codec decodes to, or takes in when it encodes: 16-bit at its own
    // rate and channels. PCM sources keep their width.
    const int channels = (flags & ACM_FORMATSUGGESTF_NCHANNELS) ? dest->nChannels : src.channels;
    const int rate = (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC)
                         ? static_cast<int>(dest->nSamplesPerSec)
                         : src.rate;
    // IMA ADPCM at 22050 Hz stereo suggests 16-bit PCM at 22050 Hz, 2 channels, block 4 and 88200
    // bytes per second; each flag takes its field from dest instead.
    int bits = src.tag == WAVE_FORMAT_PCM ? src.bitsPerSample : 16;
    if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) bits = dest->wBitsPerSample;
    // Values taken from dest face the same channel and rate limits as AcmDescribe, and a width
    // given by flag must be 8, 16, 24 or 32.
    if (channels < 1 || channels > kAcmMaxChannels || rate < 1 || rate > kAcmMaxRate ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    // At most destBytes are copied, so a 16-byte buffer receives the header without cbSize, which
    // is 0 here.
    std::memcpy(dest, &f, std::min<size_t>(destBytes, sizeof f));
    return MMSYSERR_NOERROR;
}
