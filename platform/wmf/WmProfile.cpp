/*
 * Holds the built-in system profile tables for format versions 4.0, 7.0 and 8.0, and builds an
 * IWMProfile from one table row on demand. WmSystemProfiles maps a version to its table and row
 * count. The manager's SetSystemProfileVersion, GetSystemProfileCount and LoadSystemProfile all go
 * through it, so a version is accepted only if it has a table. LoadSystemProfile builds a fresh
 * profile from the chosen row on each call: an audio stream always comes first, and a video stream
 * is added only for rows with a nonzero width. The manager keeps the chosen version between calls
 * and starts at 8.0.
 */
#include "platform/wmf/WmProfile.h"

#include "platform/wmf/WmCodecs.h"

namespace {

// Audio of the video profiles grows with the total rate; WMA needs at least 24 kbit/s.
constexpr DWORD kLowA = 24000, kLowR = 22050;
// In every video row, kLowA comes with the sample rate kLowR, and the higher audio tiers come with
// kCdR.
constexpr DWORD kMidA = 32000, kHiA = 64000, kTopA = 128000, kCdR = 44100;

// clang-format off
const WmSystemProfileEntry kVersion4[] = {
    {"Video for dial-up modems or LAN 160x120 (28-56K)", 160, 120, 56000, kLowA, kLowR, 1, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (100-700K)", 320, 240, 700000, kHiA, kCdR, 2, 0},
    {"Video for dial-up modems, LAN or broadband 176x144 (28-100K)", 176, 144, 100000, kMidA, kCdR, 2, 0},
    {"Audio for voice 22 kHz mono (32K)", 0, 0, 32000, 32000, kLowR, 1, 0},
    {"Audio near CD quality 44 kHz stereo (64K)", 0, 0, 64000, 64000, kCdR, 2, 0},
    {"Audio CD quality 44 kHz stereo (96K)", 0, 0, 96000, 96000, kCdR, 2, 0},
    {"Audio CD quality 44 kHz stereo (128K)", 0, 0, 128000, 128000, kCdR, 2, 0},
    {"Video for 56K dial-up modems 240x180 (56K)", 240, 180, 56000, kLowA, kLowR, 1, 0},
    {"Video for single-channel ISDN 240x180 (100K)", 240, 180, 100000, kMidA, kCdR, 2, 0},
    {"Video for broadband 320x240 (300K)", 320, 240, 300000, kMidA, kCdR, 2, 0},
    {"Video for broadband 640x480 (1.5M)", 640, 480, 1500000, kTopA, kCdR, 2, 0},
    {"Video for dial-up modems 176x144 (14-28K)", 176, 144, 28000, kLowA, kLowR, 1, 0},
    {"Video for dial-up modems 160x120 (14-28K)", 160, 120, 28000, kLowA, kLowR, 1, 0},
    {"Video for 28.8 dial-up modems 160x120 (28K)", 160, 120, 28000, kLowA, kLowR, 1, 0},
    {"Video for dial-up modems 176x144 (28-56K)", 176, 144, 56000, kLowA, kLowR, 1, 0},
    {"Video for 56K dial-up modems 176x144 (56K)", 176, 144, 56000, kLowA, kLowR, 1, 0},
    {"Video for single-channel ISDN 320x240 (100K)", 320, 240, 100000, kMidA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (250K)", 320, 240, 250000, kMidA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (512K)", 320, 240, 512000, kHiA, kCdR, 2, 0},
    {"Video for broadband 320x240 (1M)", 320, 240, 1000000, kHiA, kCdR, 2, 0},
    {"Video for broadband film content 320x240 (3M)", 320, 240, 3000000, kTopA, kCdR, 2, 0},
};

// A row's position is the index LoadSystemProfile takes, so reordering or inserting rows changes
// which profile an index yields. Audio-only rows have width 0 and give the same value for the
// total and audio rates. Example: WMT_VER_7_0 yields this table with a count of 26.
const WmSystemProfileEntry kVersion7[] = {
    {"Video for dial-up modems 176x144 (28-56K)", 176, 144, 56000, kLowA, kLowR, 1, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (100-500K)", 320, 240, 500000, kHiA, kCdR, 2, 0},
    {"Video for dial-up modems, LAN or broadband 176x144 (28-100K)", 176, 144, 100000, kMidA, kCdR, 2, 0},
    {"Video for dial-up modems 176x144 (14-28K)", 176, 144, 28000, kLowA, kLowR, 1, 0},
    {"Video for dial-up modems 160x120 (14-28K)", 160, 120, 28000, kLowA, kLowR, 1, 0},
    {"Video for 28.8 dial-up modems 160x120 (28K)", 160, 120, 28000, kLowA, kLowR, 1, 0},
    {"Video for 28.8 dial-up modems 176x144 (28K)", 176, 144, 28000, kLowA, kLowR, 1, 0},
    {"Video for 56K dial-up modems 240x176 (56K)", 240, 176, 56000, kLowA, kLowR, 1, 0},
    {"Video for single-channel ISDN 320x240 (100K)", 320, 240, 100000, kMidA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (250K)", 320, 240, 250000, kMidA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (384K)", 320, 240, 384000, kHiA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (700K)", 320, 240, 700000, kHiA, kCdR, 2, 0},
    {"Video for broadband 640x480 (1M)", 640, 480, 1000000, kHiA, kCdR, 2, 0},
    {"Video for broadband 640x480 (2M)", 640, 480, 2000000, kTopA, kCdR, 2, 0},
    {"Video for broadband 640x480 (700K)", 640, 480, 700000, kHiA, kCdR, 2, 0},
    {"Video for broadband film content 640x480 (1M)", 640, 480, 1000000, kTopA, kCdR, 2, 0},
    {"Audio for voice 22 kHz mono (32K)", 0, 0, 32000, 32000, kLowR, 1, 0},
    {"Audio FM radio quality 44 kHz stereo (48K)", 0, 0, 48000, 48000, kCdR, 2, 0},
    {"Audio near CD quality 44 kHz stereo (64K)", 0, 0, 64000, 64000, kCdR, 2, 0},
    {"Audio CD quality 44 kHz stereo (96K)", 0, 0, 96000, 96000, kCdR, 2, 0},
    {"Audio CD quality 44 kHz stereo (128K)", 0, 0, 128000, 128000, kCdR, 2, 0},
    {"Audio high quality 48 kHz stereo (160K)", 0, 0, 160000, 160000, 48000, 2, 0},
    {"Video for broadband 320x240 (150K)", 320, 240, 150000, kMidA, kCdR, 2, 0},
    {"Video for broadband 352x288 (1M)", 352, 288, 1000000, kHiA, kCdR, 2, 0},
    {"Video for pocket devices 208x160 (225K)", 208, 160, 225000, kMidA, kCdR, 2, 0},
    {"Video for pocket devices 208x160 (150K)", 208, 160, 150000, kMidA, kCdR, 2, 0},
};

// Only this table has rows with a nonzero last field. For those rows, BuildSystemProfile marks the
// video stream as quality-based VBR with that quality, while the total rate still sets its bit
// rate.
const WmSystemProfileEntry kVersion8[] = {
    {"Video for pocket devices 208x160 (225K)", 208, 160, 225000, kMidA, kCdR, 2, 0},
    {"Video for pocket devices 208x160 (150K)", 208, 160, 150000, kMidA, kCdR, 2, 0},
    {"Video for dial-up modems 176x144 (28-56K)", 176, 144, 56000, kLowA, kLowR, 1, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (100-500K)", 320, 240, 500000, kHiA, kCdR, 2, 0},
    {"Video for dial-up modems, LAN or broadband 176x144 (28-100K)", 176, 144, 100000, kMidA, kCdR, 2, 0},
    {"Video for 28.8 dial-up modems 160x120 (28K)", 160, 120, 28000, kLowA, kLowR, 1, 0},
    {"Video for 56K dial-up modems 176x144 (56K)", 176, 144, 56000, kLowA, kLowR, 1, 0},
    {"Video for single-channel ISDN 240x176 (100K)", 240, 176, 100000, kMidA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (256K)", 320, 240, 256000, kMidA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (384K)", 320, 240, 384000, kHiA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (450K)", 320, 240, 450000, kHiA, kCdR, 2, 0},
    {"Video for LAN, cable modem or xDSL 320x240 (700K)", 320, 240, 700000, kHiA, kCdR, 2, 0},
    {"Video for broadband 320x240 (1400K)", 320, 240, 1400000, kTopA, kCdR, 2, 0},
    {"Video for broadband 352x288 (384K)", 352, 288, 384000, kHiA, kCdR, 2, 0},
    {"Video for broadband 352x288 (700K)", 352, 288, 700000, kHiA, kCdR, 2, 0},
    {"Audio for voice 22 kHz mono (32K)", 0, 0, 32000, 32000, kLowR, 1, 0},
    {"Audio FM radio quality 44 kHz stereo (48K)", 0, 0, 48000, 48000, kCdR, 2, 0},
    {"Audio near CD quality 44 kHz stereo (64K)", 0, 0, 64000, 64000, kCdR, 2, 0},
    {"Audio CD quality 44 kHz stereo (96K)", 0, 0, 96000, 96000, kCdR, 2, 0},
    {"Audio CD quality 44 kHz stereo (128K)", 0, 0, 128000, 128000, kCdR, 2, 0},
    {"Video for broadband 640x480 (2M)", 640, 480, 2000000, kTopA, kCdR, 2, 0},
    {"Video for broadband 640x480 (1M)", 640, 480, 1000000, kHiA, kCdR, 2, 0},
    {"Video for 28.8 dial-up modems 176x144 (28K)", 176, 144, 28000, kLowA, kLowR, 1, 0},
    {"Video for 56K dial-up modems 240x176 (56K)", 240, 176, 56000, kLowA, kLowR, 1, 0},
    {"Video quality-based 320x240 (VBR Fair)", 320, 240, 500000, kHiA, kCdR, 2, 50},
    {"Video quality-based 320x240 (VBR High)", 320, 240, 750000, kHiA, kCdR, 2, 75},
    {"Video quality-based 320x240 (VBR Best)", 320, 240, 1000000, kHiA, kCdR, 2, 98},
};
// clang-format on

constexpr REFERENCE_TIME kKeyFrameSpacing = 50000000;  // 5 s
// Buffer windows are in milliseconds, the unit WmStreamConfig::bufferWindow takes; video gets a
// longer window than audio.
constexpr DWORD kVideoWindowMs = 5000;
constexpr DWORD kAudioWindowMs = 3000;

// Returns a newly created profile. Stream numbers are fixed at 1 for audio and 2 for video, so a
// video row yields two streams and an audio row yields one.
IWMProfile* BuildSystemProfile(DWORD version, const WmSystemProfileEntry& e) {
    IWMProfile* p = IWMProfile::Create();
    p->version = version;
    // Each char of the table name is widened to one wchar_t, which leaves these plain ASCII names
    // unchanged.
    p->name.assign(e.name, e.name + std::char_traits<char>::length(e.name));
    WmStreamConfig audio;
    audio.majorType = WMMEDIATYPE_Audio;
    audio.streamNumber = 1;
    audio.name = L"Audio Stream";
    audio.inputName = L"Audio";
    audio.bitrate = e.audioBitrate;
    audio.bufferWindow = kAudioWindowMs;
    // Every system profile uses the same audio format tag; only the bit rate, sample rate and
    // channel count vary by row.
    audio.formatTag = 0x0161;
    audio.sampleRate = e.sampleRate;
    audio.channels = e.channels;
    p->streams.push_back(audio);
    // Audio-only rows stop here with their single audio stream.
    if (e.width == 0) return p;
    WmStreamConfig video;
    video.majorType = WMMEDIATYPE_Video;
    video.streamNumber = 2;
    video.name = L"Video Stream";
    video.inputName = L"Video";
    // Video gets what the audio leaves of the total. Example: 320x240 at 300000 with kMidA 32000
    // gives 268000, and a 28000 row with kLowA 24000 gives 4000. If the audio rate reached or
    // passed the total, video would get half the total instead of zero or a wrapped unsigned
    // value.
    video.bitrate =
        e.totalBitrate > e.audioBitrate ? e.totalBitrate - e.audioBitrate : e.totalBitrate / 2;
    video.bufferWindow = kVideoWindowMs;
    // VBR is on exactly when the row carries a quality. These profiles therefore never ask for
    // bit-rate VBR, which is the case that needs an analysis pass before writing.
    video.vbr = e.vbrQuality != 0;
    video.vbrQuality = e.vbrQuality;
    // The codec depends only on the version, not on the row.
    video.fourcc = WmSystemVideoFourcc(version);
    video.width = e.width;
    video.height = e.height;
    video.keyFrameSpacing = kKeyFrameSpacing;
    // Every system video stream gets the same smoothness/sharpness setting.
    video.quality = 75;
    p->streams.push_back(video);
    return p;
}

}  // namespace

// Any major type other than video or audio maps to Other, which the .prx reader accepts without
// reading a media type.
WmStreamKind WmStreamConfig::Kind() const {
    if (majorType == WMMEDIATYPE_Video) return WmStreamKind::Video;
    if (majorType == WMMEDIATYPE_Audio) return WmStreamKind::Audio;
    return WmStreamKind::Other;
}

// An unknown version yields nullptr with count set to 0, which is how callers tell a supported
// version apart.
const WmSystemProfileEntry* WmSystemProfiles(DWORD version, DWORD* count) {
    switch (version) {
        case WMT_VER_4_0:
            *count = std::size(kVersion4);
            return kVersion4;
        case WMT_VER_7_0:
            *count = std::size(kVersion7);
            return kVersion7;
        case WMT_VER_8_0:
            *count = std::size(kVersion8);
            return kVersion8;
        default:
            *count = 0;
            return nullptr;
    }
}

// Always builds the concrete IWMProfileManager2 behind the base pointer, so QueryInterface on it
// can hand out the derived interface.
HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
    if (!manager) return E_POINTER;
    *manager = new IWMProfileManager2;
    return S_OK;
}

// All three accepted ids return this same object with one more reference. For any other id, *out
// stays null.
HRESULT IWMProfileManager2::QueryInterface(WmInterface iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != WmInterface::Unknown && iid != WmInterface::ProfileManager &&
        iid != WmInterface::ProfileManager2) {
        return E_NOINTERFACE;
    }
    AddRef();
    *out = this;
    return S_OK;
}

// A version without a table is rejected, and the previous version stays in place.
HRESULT IWMProfileManager2::SetSystemProfileVersion(DWORD version) {
    DWORD count = 0;
    if (!WmSystemProfiles(version, &count)) return E_INVALIDARG;
    m_version = version;
    return S_OK;
}

HRESULT IWMProfileManager2::GetSystemProfileCount(DWORD* count) {
    if (!count) return E_POINTER;
    // m_version is only ever set to a version that has a table, so the call's return value can be
    // ignored here; the count is written either way.
    WmSystemProfiles(m_version, count);
    return S_OK;
}

HRESULT IWMProfileManager2::LoadSystemProfile(DWORD index, IWMProfile** profile) {
    if (!profile) return E_POINTER;
    *profile = nullptr;
    DWORD count = 0;
    const WmSystemProfileEntry* table = WmSystemProfiles(m_version, &count);
    // The index is checked against the current version's row count. On failure, *profile stays
    // null.
    if (!table || index >= count) return E_INVALIDARG;
    *profile = BuildSystemProfile(m_version, table[index]);
    return S_OK;
}
