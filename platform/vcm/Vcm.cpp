/*
 * Provides VCM-style compressor calls on top of the installed compressor table. ICOpen allocates a
 * VcmCompressor that serves as the HIC, and ICClose deletes it. The format queries open a
 * throw-away VcmEncoder at the input's size and read its output format. Sequential compression
 * instead keeps one encoder in seq from ICSeqCompressFrameStart to ICSeqCompressFrameEnd. Options
 * move in and out through a checked 32-byte state block and through an optional dialog interface
 * set by VcmSetDialogs.
 */
#include "platform/vcm/Vcm.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/vcm/CompressorTable.h"
#include "platform/vcm/VcmEncoder.h"

using talvern::vcm::CompressorEntry;
using talvern::vcm::EncoderSettings;
using talvern::vcm::VcmEncoder;

// What ICOpen hands out: one compressor with its options and, while sequential
// compression runs, its encoder.
struct VcmCompressor {
    // Points into the compressor table's static storage and is set by ICOpen.
    const CompressorEntry* entry = nullptr;
    UINT mode = 0;
    VcmCodecOptions options;
    // Stays zero until ICM_COMPRESS_FRAMES_INFO arrives. Only a later ICSeqCompressFrameStart
    // passes it on to the encoder.
    DWORD rate = 0;  // from ICM_COMPRESS_FRAMES_INFO
    DWORD scale = 0;
    // Holds an open encoder only between ICSeqCompressFrameStart and ICSeqCompressFrameEnd.
    VcmEncoder seq;
};

namespace {

// While this is null, ICQueryConfigure and ICQueryAbout report FALSE, so ICConfigure and ICAbout
// return ICERR_UNSUPPORTED.
IVcmDialogs* g_dialogs = nullptr;

// The state block: versioned, and bound to the compressor that made it, so the
// state of one compressor is never applied to another.
constexpr DWORD kStateMagic = MAKEFOURCC('T', 'V', 'C', 'S');
// Changing the version makes SetState refuse every block written under the old one.
constexpr WORD kStateVersion = 1;
// The block is copied raw, so this layout is the stored format: 4 + 2 + 2 + 4 + 4 + 4 + 12 bytes,
// or 32 in all.
struct StateBlock {
    DWORD magic;
    WORD version;
    WORD bytes;
    FOURCC handler;
    LONG speed;
    LONG quantizer;
    // GetState value-initialises the block, so these are always written as zero.
    LONG reserved[3];
};
static_assert(sizeof(StateBlock) == 32);

// Copies at most cap - 1 characters and always terminates the result, so cap must be at least 1.
// With cap 16, a 20-character name keeps its first 15 characters.
void CopyWide(wchar_t* dst, size_t cap, const wchar_t* src) {
    size_t n = 0;
    for (; src[n] && n + 1 < cap; ++n) dst[n] = src[n];
    dst[n] = 0;
}

void FillInfo(const CompressorEntry& e, ICINFO* info) {
    // Zero-filling first leaves every field and string tail that is not set below at zero.
    std::memset(info, 0, sizeof *info);
    info->dwSize = sizeof *info;
    info->fccType = ICTYPE_VIDEO;
    info->fccHandler = e.handler;
    info->dwFlags = e.flags;
    info->dwVersion = 1;
    info->dwVersionICM = 0x0104;
    CopyWide(info->szName, 16, e.name);
    CopyWide(info->szDescription, 128, e.description);
    CopyWide(info->szDriver, 128, L"libavcodec");
}

// Accepts only uncompressed 24-bit pictures of positive size. A negative height, meaning a
// top-down picture, is refused.
bool IsPlain24(const BITMAPINFOHEADER* in) {
    return in && in->biCompression == BI_RGB && in->biBitCount == 24 && in->biWidth > 0 &&
           in->biHeight > 0;
}

// Opens a throw-away encoder at the input's size: some refuse odd sizes.
bool TestOpen(const VcmCompressor& c, const BITMAPINFOHEADER* in, VcmEncoder& enc) {
    if (!IsPlain24(in)) return false;
    EncoderSettings s;
    s.width = in->biWidth;
    s.height = in->biHeight;
    s.options = c.options;
    return enc.Open(*c.entry, s);
}

// What the encoders make of the options (see VcmEncoder): a fixed quantiser on the
// MPEG-style scale 1..31, or x264's 1..51; speed picks one of x264's ten presets.
VcmOptionLimits LimitsOf(const CompressorEntry& e) {
    // Entries whose quality kind is None keep the default limits.
    VcmOptionLimits limits;
    if (e.quality == talvern::vcm::QualityKind::QScale) limits.quantizerMax = 31;
    if (e.quality == talvern::vcm::QualityKind::Crf) limits.quantizerMax = 51;
    const AVCodec* codec = talvern::vcm::EncoderOf(e);
    // Compares against the encoder actually found, so the speed range exists only when libx264
    // itself is present.
    if (codec && std::strcmp(codec->name, "libx264") == 0) limits.speedMax = 9;
    return limits;
}

// A null buffer is a size query and returns 32. A buffer smaller than that gets ICERR_BADSIZE.
// Otherwise the block is written and its size returned.
LRESULT GetState(HIC hic, void* data, uintptr_t size) {
    if (!data) return sizeof(StateBlock);
    if (size < sizeof(StateBlock)) return ICERR_BADSIZE;
    StateBlock b{};
    b.magic = kStateMagic;
    b.version = kStateVersion;
    b.bytes = sizeof b;
    b.handler = hic->entry->handler;
    b.speed = hic->options.speed;
    b.quantizer = hic->options.quantizer;
    std::memcpy(data, &b, sizeof b);
    return sizeof b;
}

// Null data resets the options to their defaults and returns 0. Otherwise the size must be exactly
// 32, and a wrong magic, version, byte count or handler, or options outside the entry's limits,
// leave the options unchanged and return 0.
LRESULT SetState(HIC hic, const void* data, uintptr_t size) {
    if (!data) {
        hic->options = VcmCodecOptions{};
        return 0;
    }
    if (size != sizeof(StateBlock)) return 0;
    StateBlock b;
    std::memcpy(&b, data, sizeof b);
    // Built before the checks so that Accepts can judge the values the block carries.
    const VcmCodecOptions options{b.speed, b.quantizer};
    if (b.magic != kStateMagic || b.version != kStateVersion || b.bytes != sizeof b ||
        b.handler != hic->entry->handler || !LimitsOf(*hic->entry).Accepts(options)) {
        return 0;
    }
    hic->options = options;
    return sizeof b;
}

}  // namespace

// The pointer is stored but never deleted here, so it must outlive every later configure or about
// call.
void VcmSetDialogs(IVcmDialogs* dialogs) {
    g_dialogs = dialogs;
}

// A handler that is unknown or not installed gets the default limits.
VcmOptionLimits VcmGetOptionLimits(FOURCC handler) {
    const CompressorEntry* e = talvern::vcm::FindInstalled(handler);
    return e ? LimitsOf(*e) : VcmOptionLimits{};
}

// A type of zero acts as a wildcard. Walking index upward lists the installed entries until FALSE
// comes back.
BOOL ICInfo(DWORD fccType, DWORD index, ICINFO* info) {
    if (fccType != 0 && fccType != ICTYPE_VIDEO) return FALSE;
    const CompressorEntry* e = talvern::vcm::InstalledEntry(index);
    if (!e || !info) return FALSE;
    FillInfo(*e, info);
    return TRUE;
}

// Returns null for non-video types or handlers that are not installed. The caller owns the result
// and releases it with ICClose.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode) {
    if (fccType != ICTYPE_VIDEO) return nullptr;
    const CompressorEntry* e = talvern::vcm::FindInstalled(fccHandler);
    if (!e) return nullptr;
    auto* c = new VcmCompressor;
    c->entry = e;
    c->mode = mode;
    return c;
}

// Deleting the compressor also destroys its sequential encoder. A null handle is a no-op.
LRESULT ICClose(HIC hic) {
    delete hic;
    return ICERR_OK;
}

LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size) {
    if (!hic || !info || size < sizeof(ICINFO)) return 0;
    FillInfo(*hic->entry, info);
    return sizeof(ICINFO);
}

// Opens a probe encoder with the compressor's current options. When out is given, only its
// compression, width and height are compared with what that encoder would produce.
LRESULT ICCompressQuery(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
    if (!hic) return ICERR_BADFORMAT;
    VcmEncoder probe;
    if (!TestOpen(*hic, in, probe)) return ICERR_BADFORMAT;
    if (out) {
        const auto& fmt = probe.OutputFormat();
        // The format buffer starts with a BITMAPINFOHEADER.
        const auto* made = reinterpret_cast<const BITMAPINFOHEADER*>(fmt.data());
        if (out->biCompression != made->biCompression || out->biWidth != made->biWidth ||
            out->biHeight != made->biHeight) {
            return ICERR_BADFORMAT;
        }
    }
    return ICERR_OK;
}

// Returns the byte count of the encoder's whole output format, which is the room
// ICCompressGetFormat needs in out.
LRESULT ICCompressGetFormatSize(HIC hic, const BITMAPINFOHEADER* in) {
    VcmEncoder probe;
    if (!hic || !TestOpen(*hic, in, probe)) return ICERR_BADFORMAT;
    return static_cast<LRESULT>(probe.OutputFormat().size());
}

LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
    VcmEncoder probe;
    // out must have room for the size ICCompressGetFormatSize reported, because every byte of the
    // format is copied.
    if (!hic || !out || !TestOpen(*hic, in, probe)) return ICERR_BADFORMAT;
    std::memcpy(out, probe.OutputFormat().data(), probe.OutputFormat().size());
    return ICERR_OK;
}

LRESULT ICCompressGetSize(HIC hic, const BITMAPINFOHEADER* in) {
    // The bound depends only on the input: twice its DIB size plus 4096 bytes, whichever encoder
    // is in use.
    if (!hic || !IsPlain24(in)) return ICERR_BADFORMAT;
    // Worst case of any of our encoders: the raw picture plus headroom.
    return static_cast<LRESULT>(DibRowBytes(in->biWidth, 24) * in->biHeight * 2 + 4096);
}

LRESULT ICSendMessage(HIC hic, UINT msg, uintptr_t p1, uintptr_t p2) {
    // Only three messages are handled; any other gets ICERR_UNSUPPORTED.
    if (!hic) return ICERR_BADFORMAT;
    switch (msg) {
        case ICM_GETSTATE:
            return GetState(hic, reinterpret_cast<void*>(p1), p2);
        case ICM_SETSTATE:
            return SetState(hic, reinterpret_cast<const void*>(p1), p2);
        case ICM_COMPRESS_FRAMES_INFO: {
            const auto* info = reinterpret_cast<const ICCOMPRESSFRAMES*>(p1);
            if (!info || p2 < sizeof(ICCOMPRESSFRAMES)) return ICERR_BADSIZE;
            // Stored only; the values take effect at the next ICSeqCompressFrameStart.
            hic->rate = info->dwRate;
            hic->scale = info->dwScale;
            return ICERR_OK;
        }
        default:
            return ICERR_UNSUPPORTED;
    }
}

// Configurable only when dialogs are installed and the entry's limits leave an option to edit.
BOOL ICQueryConfigure(HIC hic) {
    return hic && g_dialogs && LimitsOf(*hic->entry).HasOptions() ? TRUE : FALSE;
}

LRESULT ICConfigure(HIC hic, HWND owner) {
    if (!ICQueryConfigure(hic)) return ICERR_UNSUPPORTED;
    ICINFO info;
    FillInfo(*hic->entry, &info);
    VcmCodecOptions edited = hic->options;
    // A cancelled or failed dialog leaves the stored options untouched.
    if (!g_dialogs->Configure(owner, info, edited)) return ICERR_CANTUPDATE;
    // Only what the state block can carry is taken: the state must round-trip.
    const VcmOptionLimits limits = LimitsOf(*hic->entry);
    // Speed is kept in -1..speedMax and the quantiser in 0..quantizerMax.
    hic->options.speed = std::clamp<LONG>(edited.speed, -1, limits.speedMax);
    hic->options.quantizer = std::clamp<LONG>(edited.quantizer, 0, limits.quantizerMax);
    return ICERR_OK;
}

BOOL ICQueryAbout(HIC hic) {
    return hic && g_dialogs ? TRUE : FALSE;
}

LRESULT ICAbout(HIC hic, HWND owner) {
    if (!ICQueryAbout(hic)) return ICERR_UNSUPPORTED;
    ICINFO info;
    FillInfo(*hic->entry, &info);
    g_dialogs->About(owner, info);
    return ICERR_OK;
}

// Needs plain 24-bit input and an open handle. lQ becomes the quality, lKey the key-frame
// interval, and the rate and scale come from ICM_COMPRESS_FRAMES_INFO.
BOOL ICSeqCompressFrameStart(COMPVARS* pc, const BITMAPINFO* input) {
    if (!pc || !pc->hic || !input || !IsPlain24(&input->bmiHeader)) return FALSE;
    HIC hic = pc->hic;
    EncoderSettings s;
    s.width = input->bmiHeader.biWidth;
    s.height = input->bmiHeader.biHeight;
    s.quality = pc->lQ;
    s.keyEvery = pc->lKey;
    // lDataRate counts kilobytes per second, so 300 becomes 307200 bytes. Zero or a negative value
    // passes 0.
    s.bytesPerSecond = pc->lDataRate > 0 ? pc->lDataRate * 1024 : 0;
    s.rate = hic->rate;
    s.scale = hic->scale;
    s.options = hic->options;
    // On failure, lpbiOut and the frame counters are left as they were.
    if (!hic->seq.Open(*hic->entry, s)) return FALSE;
    // Points into the encoder's own format buffer rather than a copy, which is why
    // ICSeqCompressFrameEnd clears it.
    pc->lpbiOut =
        reinterpret_cast<BITMAPINFO*>(const_cast<uint8_t*>(hic->seq.OutputFormat().data()));
    pc->lFrame = 0;
    pc->lKeyCount = 0;
    return TRUE;
}

void* ICSeqCompressFrame(COMPVARS* pc, UINT flags, const void* bits, BOOL* key, LONG* size) {
    // A place of -1 is passed on to the encoder when the caller gives none.
    return ICSeqCompressFrameAt(pc, flags, bits, -1, key, size);
}

// Fails unless a sequence started by ICSeqCompressFrameStart is still open.
BOOL ICSeqCompressFramePrepare(COMPVARS* pc, const void* bits, int place) {
    if (!pc || !pc->hic || !pc->hic->seq.IsOpen()) return FALSE;
    return pc->hic->seq.Prepare(bits, place) ? TRUE : FALSE;
}

// The flags are ignored. The returned data belongs to the encoder. A failed encode returns null
// without advancing lFrame, and key and size are filled only when given.
void* ICSeqCompressFrameAt(COMPVARS* pc, UINT, const void* bits, int place, BOOL* key, LONG* size) {
    if (!pc || !pc->hic || !pc->hic->seq.IsOpen()) return nullptr;
    int bytes = 0;
    bool isKey = false;
    const uint8_t* data = pc->hic->seq.Encode(bits, &bytes, &isKey, place);
    if (!data) return nullptr;
    if (key) *key = isKey ? TRUE : FALSE;
    if (size) *size = bytes;
    ++pc->lFrame;
    return const_cast<uint8_t*>(data);
}

void ICSeqCompressFrameEnd(COMPVARS* pc) {
    if (!pc) return;
    // Closes the encoder and then clears lpbiOut, which pointed into its format buffer.
    if (pc->hic) pc->hic->seq.Close();
    pc->lpbiOut = nullptr;
}

void ICCompressorFree(COMPVARS* pc) {
    if (!pc) return;
    if (pc->hic) ICClose(pc->hic);
    // Clearing the handle makes a second call harmless.
    pc->hic = nullptr;
}
