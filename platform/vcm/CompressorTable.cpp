/*
 * Lists sixteen compressors, each with a FOURCC, one or two libavcodec encoder names, a forced
 * input pixel format, an output bit count, a quality kind, capability flags and display names.
 * Installed builds the list of entries whose encoders exist in the linked libavcodec once, on
 * first use, and keeps table order. It also lowers libav's log level to errors. InstalledCount,
 * InstalledEntry and FindInstalled all read that cached list, so an entry without an encoder can
 * be neither enumerated nor opened.
 */
#include "platform/vcm/CompressorTable.h"

#include <array>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "platform/vcm/Vcm.h"

namespace talvern::vcm {
namespace {

// Entries coded frame by frame advertise only that a quality can be set.
constexpr DWORD kIntra = VIDCF_QUALITY;
// Delta codecs also advertise temporal compression, crunching to a size and fast temporal
// compression.
constexpr DWORD kDelta = VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH | VIDCF_FASTTEMPORALC;
// Lossless entries with this value advertise no capability at all; the temporal lossless ones name
// VIDCF_TEMPORAL directly instead.
constexpr DWORD kLossless = 0;

// This order is the enumeration order ICInfo sees, with absent encoders left out. An entry with
// two names, such as XVID, still counts as installed when only its second encoder is present.
const std::array<CompressorEntry, 16> kTable = {{
    {MAKEFOURCC('M', 'J', 'P', 'G'),
     {"mjpeg", nullptr},
     "yuvj420p",
     24,
     QualityKind::QScale,
     kIntra,
     L"MJPEG",
     L"Motion JPEG"},
    {MAKEFOURCC('X', 'V', 'I', 'D'),
     {"libxvid", "mpeg4"},
     "yuv420p",
     12,
     QualityKind::QScale,
     kDelta,
     L"Xvid",
     L"Xvid MPEG-4 Part 2"},
    {MAKEFOURCC('F', 'M', 'P', '4'),
     {"mpeg4", nullptr},
     "yuv420p",
     12,
     QualityKind::QScale,
     kDelta,
     L"FMP4",
     L"MPEG-4 Part 2"},
    {MAKEFOURCC('H', '2', '6', '4'),
     {"libx264", nullptr},
     "yuv420p",
     12,
     QualityKind::Crf,
     kDelta,
     L"H.264",
     L"H.264 / AVC (x264)"},
    {MAKEFOURCC('H', 'F', 'Y', 'U'),
     {"huffyuv", nullptr},
     nullptr,
     24,
     QualityKind::None,
     kLossless,
     L"HuffYUV",
     L"HuffYUV lossless"},
    {MAKEFOURCC('F', 'F', 'V', '1'),
     {"ffv1", nullptr},
     nullptr,
     24,
     QualityKind::None,
     VIDCF_TEMPORAL,
     L"FFV1",
     L"FFV1 lossless"},
    {MAKEFOURCC('U', 'L', 'R', 'G'),
     {"utvideo", nullptr},
     "gbrp",
     24,
     QualityKind::None,
     kLossless,
     L"UtVideo RGB",
     L"Ut Video lossless RGB"},
    {MAKEFOURCC('M', 'A', 'G', 'Y'),
     {"magicyuv", nullptr},
     "gbrp",
     24,
     QualityKind::None,
     kLossless,
     L"MagicYUV",
     L"MagicYUV lossless"},
    {MAKEFOURCC('Z', 'M', 'B', 'V'),
     {"zmbv", nullptr},
     nullptr,
     24,
     QualityKind::None,
     VIDCF_TEMPORAL,
     L"ZMBV",
     L"Zip Motion Blocks Video"},
    {MAKEFOURCC('C', 'R', 'A', 'M'),
     {"msvideo1", nullptr},
     "rgb555le",
     16,
     QualityKind::None,
     VIDCF_TEMPORAL,
     L"Video 1",
     L"Video 1 (16-bit)"},
    {MAKEFOURCC('c', 'v', 'i', 'd'),
     {"cinepak", nullptr},
     "rgb24",
     24,
     QualityKind::None,
     VIDCF_TEMPORAL,
     L"Cinepak",
     L"Cinepak"},
    {MAKEFOURCC('M', 'P', '4', '2'),
     {"msmpeg4v2", nullptr},
     "yuv420p",
     12,
     QualityKind::QScale,
     kDelta,
     L"MPEG-4 V2",
     L"MPEG-4 variant version 2"},
    {MAKEFOURCC('M', 'P', '4', '3'),
     {"msmpeg4", nullptr},
     "yuv420p",
     12,
     QualityKind::QScale,
     kDelta,
     L"MPEG-4 V3",
     L"MPEG-4 variant version 3"},
    {MAKEFOURCC('W', 'M', 'V', '1'),
     {"wmv1", nullptr},
     "yuv420p",
     12,
     QualityKind::QScale,
     kDelta,
     L"WMV7",
     L"Windows Media Video 7"},
    {MAKEFOURCC('W', 'M', 'V', '2'),
     {"wmv2", nullptr},
     "yuv420p",
     12,
     QualityKind::QScale,
     kDelta,
     L"WMV8",
     L"Windows Media Video 8"},
    {MAKEFOURCC('I', 'Y', 'U', 'V'),
     {"rawvideo", nullptr},
     "yuv420p",
     12,
     QualityKind::None,
     kLossless,
     L"IYUV",
     L"Uncompressed YUV 4:2:0"},
}};

// The vector is built once and shared by every caller. Its pointers address elements of kTable,
// which has static storage, so they stay valid for the life of the program.
const std::vector<const CompressorEntry*>& Installed() {
    static const std::vector<const CompressorEntry*> installed = [] {
        // Encoders chatter about every clipped coefficient; only real errors matter here.
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
        // Keeps the address of each usable table element rather than a copy of the entry.
        std::vector<const CompressorEntry*> found;
        for (const CompressorEntry& e : kTable) {
            // An entry is kept when any one of its names resolves, and it appears at most once.
            if (EncoderOf(e)) found.push_back(&e);
        }
        return found;
    }();
    return installed;
}

}  // namespace

// The search stops at the first null name, so {"mjpeg", nullptr} tries one name. With {"libxvid",
// "mpeg4"}, mpeg4 is returned only when libxvid is absent. The result is null when no name
// resolves.
const AVCodec* EncoderOf(const CompressorEntry& entry) {
    for (const char* name : entry.encoders) {
        if (!name) break;
        if (const AVCodec* c = avcodec_find_encoder_by_name(name)) return c;
    }
    return nullptr;
}

size_t InstalledCount() {
    return Installed().size();
}

// An index past the end returns null, which is how ICInfo ends an enumeration.
const CompressorEntry* InstalledEntry(size_t index) {
    return index < Installed().size() ? Installed()[index] : nullptr;
}

// The FOURCC comparison is exact, so 'cvid' matches the Cinepak entry and 'CVID' matches nothing.
// The first match in table order wins.
const CompressorEntry* FindInstalled(FOURCC handler) {
    for (const CompressorEntry* e : Installed()) {
        if (e->handler == handler) return e;
    }
    return nullptr;
}

}  // namespace talvern::vcm
