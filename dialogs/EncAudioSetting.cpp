/*
 * Loads and stores the audio encoding record in the profile section "DATA". Each read uses the
 * member's current value as its default, and WriteProfile writes every field but the volume in one
 * batch and returns whether that batch succeeded.
 */
#include "dialogs/EncAudioSetting.h"

#include "foundation/RegUtil.h"
#include "platform/registry/ProfileBatch.h"

using talvern::settings::RegValue;

namespace {

constexpr wchar_t kSection[] = L"DATA";

// Profile integers are narrowed to int here.
int ReadInt(LPCWSTR key, int def) {
    return static_cast<int>(ProfileGetInt(kSection, key, def));
}

}  // namespace

void CEncAudioSetting::ReadProfile() {
    m_nEncType = ReadInt(L"EncType", m_nEncType);
    m_nCbrBitrate = ReadInt(L"cbr_bps", m_nCbrBitrate);
    m_bVbr = ReadInt(L"vbr", m_bVbr);
    m_nQuality = ReadInt(L"Qual", m_nQuality);
    m_nVbrBitrate = ReadInt(L"vbr_bps", m_nVbrBitrate);
    m_nWma7Bitrate = ReadInt(L"wma7", m_nWma7Bitrate);
    m_nWma4Bitrate = ReadInt(L"wma4", m_nWma4Bitrate);
    m_strPrxFile = ProfileGetString(kSection, L"wmaPRX", m_strPrxFile.c_str());
    m_bTwoPass = ReadInt(L"wma2Pass", m_bTwoPass);
    m_nVersion = ReadInt(L"wmaSelect", m_nVersion);
    // Unlike the other fields, a missing "VOL" resets the volume to 100 instead of keeping the
    // member's value.
    m_nVolume = ReadInt(L"VOL", 100);
}

bool CEncAudioSetting::WriteProfile() const {
    // "VOL" is the output settings' volume: writing this record's copy of it would
    // overwrite what the user set there since this record was read.
    auto num = [](int v) { return RegValue::Dword(static_cast<DWORD>(v)); };
    const ProfileValues values = {
        {L"EncType", num(m_nEncType)},
        {L"cbr_bps", num(m_nCbrBitrate)},
        {L"vbr", num(m_bVbr)},
        {L"Qual", num(m_nQuality)},
        {L"vbr_bps", num(m_nVbrBitrate)},
        {L"wma7", num(m_nWma7Bitrate)},
        {L"wma4", num(m_nWma4Bitrate)},
        {L"wmaPRX", RegValue::String(m_strPrxFile)},
        {L"wma2Pass", num(m_bTwoPass)},
        {L"wmaSelect", num(m_nVersion)},
    };
    return WriteProfileValues(kSection, values) != FALSE;
}
