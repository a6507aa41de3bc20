// Profile (.prx) text: an XML document with one <profile> element holding one
// <streamconfig> per output stream. The text comes from a file the user picked, so
// every number is range-checked and every failure is a result, never a crash.
#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/win32/WideChar.h"
#include "platform/wmf/WmCodecs.h"
#include "platform/wmf/WmProfile.h"

namespace {

// LoadProfileByData stops scanning at one character past this limit, so an oversized text is
// rejected without reading it to its end.
constexpr size_t kMaxTextChars = 1 << 20;
// A profile with more streamconfig elements than this is rejected as a whole.
constexpr size_t kMaxStreams = 32;
constexpr LONG kMaxFrameSide = 4096;
constexpr int64_t kMaxBitrate = 100000000;
constexpr int64_t kMaxWindowMs = 600000;
// The unit is 100 ns, as for REFERENCE_TIME: 36000 seconds times 10,000,000 per second.
constexpr int64_t kMaxKeySpacing = 36000LL * 10000000;  // ten hours
constexpr int64_t kMaxSampleRate = 192000;
constexpr int64_t kMaxChannels = 8;

// Case folding covers ASCII A-Z only; every other byte, including UTF-8 sequences, must match
// exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Element and attribute names are matched without regard to case: profile files
// written by different tools spell them differently (wFormatTag, wformattag).
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
    // Returns the first matching element child, or a null node when there is none. A null input
    // node has no children, so lookups can be chained without checks in between.
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && EqualsNoCase(c.name(), name)) return c;
    }
    return {};
}

// The first attribute whose name matches without regard to case wins; nullptr when there is none.
const char* Attr(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes()) {
        if (EqualsNoCase(a.name(), name)) return a.value();
    }
    return nullptr;
}

// A decimal integer within [lo, hi]; nullopt when absent. Out of range or not a
// number makes the whole profile invalid.
struct Number {
    // One Number is shared across all reads of a scope and is only ever cleared. A single bad
    // value therefore marks the whole profile invalid, even though Read also returns nullopt for
    // it.
    bool ok = true;
    std::optional<int64_t> Read(pugi::xml_node node, std::string_view name, int64_t lo,
                                int64_t hi) {
        // A null node (a missing parent element) or an empty attribute counts as absent, not as an
        // error.
        const char* text = node ? Attr(node, name) : nullptr;
        if (!text || !*text) return std::nullopt;
        char* end = nullptr;
        // errno is cleared first so that ERANGE from strtoll reports an overflow of this value
        // only.
        errno = 0;
        const long long v = std::strtoll(text, &end, 10);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        if (errno != 0 || !end || *end != '\0' || v < lo || v > hi) {
            ok = false;
            return std::nullopt;
        }
        return v;
    }
};

// Gives the value of a hex digit, or -1 for any other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", braces optional.
bool ParseGuid(std::string_view s, GUID* out) {
    // The braces must come as a pair: a 38-character form has them stripped, and any other input
    // must be exactly 36 characters long.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    uint8_t bytes[16];
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        // The dashes sit at checked fixed positions, so stepping over one when it is met keeps pos
        // on the next hex pair. The 16 pairs and 4 dashes use all 36 characters.
        if (s[pos] == '-') ++pos;
        const int hi = HexValue(s[pos]), lo = HexValue(s[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    // The first three fields are read big-endian in text order, and the last eight bytes are taken
    // in order. Example: "01020304-0506-..." gives Data1 0x01020304 and Data2 0x0506.
    out->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                 (uint32_t(bytes[2]) << 8) | bytes[3];
    out->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    out->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) out->Data4[i] = bytes[8 + i];
    return true;
}

// A video codec is named by four characters ("WMV2") or by its numeric code.
std::optional<FOURCC> ParseFourcc(const char* text) {
    if (!text) return std::nullopt;
    const std::string_view s(text);
    // Text made only of digits is a numeric code, and anything else must be exactly four
    // characters packed with MAKEFOURCC. Example: "1234" is read as the number 1234, not as four
    // characters.
    const bool allDigits =
        !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    if (!allDigits) {
        if (s.size() != 4) return std::nullopt;
        return MAKEFOURCC(s[0], s[1], s[2], s[3]);
    }
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Values that do not fit in 32 bits are rejected.
    if (end == text || *end != '\0' || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<FOURCC>(v);
}

// A missing attribute gives an empty string.
std::wstring WideAttr(pugi::xml_node node, std::string_view name) {
    const char* text = Attr(node, name);
    return text ? Utf8ToWide(text) : std::wstring();
}

// Returns false when the bitmap header or a known codec is missing. Range errors are recorded in
// num instead.
bool ReadVideo(pugi::xml_node config, pugi::xml_node mediaType, WmStreamConfig& s, Number& num) {
    if (pugi::xml_node props = Child(config, "videomediaprops")) {
        // Missing props or attributes leave 0, which WmStreamConfig reads as the encoder default.
        s.keyFrameSpacing = num.Read(props, "maxkeyframespacing", 0, kMaxKeySpacing).value_or(0);
        s.quality = static_cast<DWORD>(num.Read(props, "quality", 0, 100).value_or(0));
    }
    // A missing videoinfoheader gives a null node, so the lookup of bih also gives null and fails
    // the check below.
    pugi::xml_node vih = Child(mediaType, "videoinfoheader");
    pugi::xml_node bih = Child(vih, "bitmapinfoheader");
    if (!bih) return false;
    s.width = static_cast<LONG>(num.Read(bih, "biwidth", 0, kMaxFrameSide).value_or(0));
    // A negative height only says the rows run top-down; the frame size is its magnitude.
    const int64_t h = num.Read(bih, "biheight", -kMaxFrameSide, kMaxFrameSide).value_or(0);
    s.height = static_cast<LONG>(h < 0 ? -h : h);
    // A bicompression attribute always decides, even when it does not parse. The subtype GUID is
    // tried only when the attribute is absent, and only if the GUID has the FOURCC-derived form,
    // whose Data1 is the code.
    const char* compression = Attr(bih, "bicompression");
    std::optional<FOURCC> code = ParseFourcc(compression);
    if (!compression) {
        GUID sub;
        const char* subtype = Attr(mediaType, "subtype");
        if (subtype && ParseGuid(subtype, &sub) && sub == GuidFromFourcc(sub.Data1))
            code = sub.Data1;
    }
    // Only codecs that WmVideoCodecFor maps are accepted.
    if (!code || WmVideoCodecFor(*code) == WmVideoCodec::None) return false;
    s.fourcc = *code;
    return true;
}

// Channels or rate left at 0 mean the input's values are used. The stream is kept only if its
// format tag maps to a known audio codec.
bool ReadAudio(pugi::xml_node mediaType, WmStreamConfig& s, Number& num) {
    pugi::xml_node wfx = Child(mediaType, "waveformatex");
    if (!wfx) return false;
    s.formatTag = static_cast<WORD>(num.Read(wfx, "wformattag", 0, 0xFFFF).value_or(0));
    s.channels = static_cast<WORD>(num.Read(wfx, "nchannels", 0, kMaxChannels).value_or(0));
    s.sampleRate =
        static_cast<DWORD>(num.Read(wfx, "nsamplespersec", 0, kMaxSampleRate).value_or(0));
    return WmAudioCodecFor(s.formatTag) != WmAudioCodec::None;
}

bool ReadStream(pugi::xml_node config, WmStreamConfig& s) {
    Number num;
    const char* major = Attr(config, "majortype");
    // The major type is the only required attribute. Without a GUID that parses, the stream, and
    // so the whole profile, is rejected.
    if (!major || !ParseGuid(major, &s.majorType)) return false;
    // A value out of range, such as 0 or 128, fails the profile; an absent one leaves 0.
    s.streamNumber = static_cast<WORD>(num.Read(config, "streamnumber", 1, 127).value_or(0));
    s.name = WideAttr(config, "streamname");
    s.inputName = WideAttr(config, "inputname");
    s.bitrate = static_cast<DWORD>(num.Read(config, "bitrate", 0, kMaxBitrate).value_or(0));
    // Profiles mark "no limit" with -1.
    const int64_t window = num.Read(config, "bufferwindow", -1, kMaxWindowMs).value_or(0);
    // Only -1 can be negative here, and it is stored as 0.
    s.bufferWindow = window < 0 ? 0 : static_cast<DWORD>(window);
    s.vbr = num.Read(config, "vbrenabled", 0, 1).value_or(0) != 0;
    // vbrquality is read only when VBR is on, so a quality on a constant-rate stream is neither
    // stored nor range-checked. VBR with quality 0 is the bit-rate VBR that needs an analysis
    // pass.
    s.vbrQuality =
        s.vbr ? static_cast<DWORD>(num.Read(config, "vbrquality", 0, 100).value_or(0)) : 0;
    pugi::xml_node mediaType = Child(config, "wmmediatype");
    bool ok = true;
    switch (s.Kind()) {
        case WmStreamKind::Video:
            ok = ReadVideo(config, mediaType, s, num);
            break;
        case WmStreamKind::Audio:
            ok = ReadAudio(mediaType, s, num);
            break;
        // Other streams keep only the common fields and need no media type.
        case WmStreamKind::Other:
            break;
    }
    // Both the kind-specific check and every range check must pass.
    return ok && num.ok;
}

// Returns a new profile or nullptr. On each failure path the partly built profile is released, so
// nothing is left behind.
IWMProfile* ParseProfile(const std::string& utf8) {
    pugi::xml_document doc;
    // No entity expansion beyond the XML builtins, so the document stays bounded by its text.
    if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return nullptr;
    // The profile element must be a direct child of the document; its name is matched without
    // regard to case.
    pugi::xml_node root = Child(doc, "profile");
    if (!root) return nullptr;
    IWMProfile* profile = IWMProfile::Create();
    Number num;
    // The version defaults to 0 when absent, and the name defaults to empty.
    profile->version = static_cast<DWORD>(num.Read(root, "version", 0, 0xFFFFFFFFLL).value_or(0));
    profile->name = WideAttr(root, "name");
    for (pugi::xml_node c : root.children()) {
        // Non-element nodes and elements with other names are skipped.
        if (c.type() != pugi::node_element || !EqualsNoCase(c.name(), "streamconfig")) continue;
        WmStreamConfig s;
        // The limit is checked before each stream is read, so at most kMaxStreams streams are
        // read; one more fails the whole profile.
        if (profile->streams.size() >= kMaxStreams || !ReadStream(c, s)) {
            profile->Release();
            return nullptr;
        }
        profile->streams.push_back(std::move(s));
    }
    // A profile with no streams is refused, as is a bad version value recorded in num.
    if (profile->streams.empty() || !num.ok) {
        profile->Release();
        return nullptr;
    }
    return profile;
}

}  // namespace

// *profile is cleared before any check, so every failure leaves it null.
HRESULT IWMProfileManager::LoadProfileByData(const wchar_t* text, IWMProfile** profile) {
    if (!profile) return E_POINTER;
    *profile = nullptr;
    if (!text) return E_INVALIDARG;
    size_t length = 0;
    while (length <= kMaxTextChars && text[length] != L'\0') ++length;
    // Both empty and oversized text report WMF_E_INVALID_PROFILE rather than E_INVALIDARG.
    if (length == 0 || length > kMaxTextChars) return WMF_E_INVALID_PROFILE;
    *profile = ParseProfile(WideToUtf8(std::wstring(text, length)));
    return *profile ? S_OK : WMF_E_INVALID_PROFILE;
}
