/*
 * Turns the two entry points into calls on CMciMovie objects. mciSendCommand sends each command to
 * a small handler that checks its flags and parameters before touching a movie. Open movies live
 * in a process-wide table keyed by device id: open adds to it, close takes a movie out of it, and
 * play, stop and seek look their device up in it first. mciGetErrorString turns error codes into
 * text through a table of string ids.
 */
#include "platform/mci/Mci.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "foundation/LangString.h"
#include "platform/mci/MciMovie.h"
#include "platform/mci/MciVideoSurface.h"

namespace {

// Any command may carry these flags, so each handler adds them to the flags it accepts before it
// rejects unknown ones.
constexpr DWORD kEveryCommand = MCI_NOTIFY | MCI_WAIT;

// The open devices. The lock guards the table only: a device's own operations run
// outside it, on the one thread that drives that device.
struct DeviceTable {
    std::mutex lock;
    std::map<MCIDEVICEID, std::unique_ptr<CMciMovie>> devices;
    // The next id to try. AddDevice skips 0 and ids still in use, so after wrapping past the
    // largest UINT it goes on at 1.
    MCIDEVICEID next = 1;
};

// A function-local static, so the table exists before the first command needs it.
DeviceTable& Devices() {
    static DeviceTable table;
    return table;
}

// Null for an unknown id, and always null for MCI_INVALID_DEVICE_ID, which is never added.
CMciMovie* FindDevice(MCIDEVICEID id) {
    DeviceTable& t = Devices();
    std::lock_guard<std::mutex> lock(t.lock);
    const auto it = t.devices.find(id);
    return it == t.devices.end() ? nullptr : it->second.get();
}

MCIDEVICEID AddDevice(std::unique_ptr<CMciMovie> movie) {
    DeviceTable& t = Devices();
    std::lock_guard<std::mutex> lock(t.lock);
    while (t.next == MCI_INVALID_DEVICE_ID || t.devices.count(t.next)) ++t.next;
    const MCIDEVICEID id = t.next++;
    t.devices.emplace(id, std::move(movie));
    return id;
}

// The entry is removed under the lock, so only one caller gets ownership; null when the id is
// already gone.
std::unique_ptr<CMciMovie> TakeDevice(MCIDEVICEID id) {
    DeviceTable& t = Devices();
    std::lock_guard<std::mutex> lock(t.lock);
    const auto it = t.devices.find(id);
    if (it == t.devices.end()) return nullptr;
    std::unique_ptr<CMciMovie> movie = std::move(it->second);
    t.devices.erase(it);
    return movie;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i]))) return false;
    return true;
}

// The checks run in this order, so a call with several faults gets the first one's code: null
// block, unknown flag, missing type, wrong type, then missing file name.
MCIERROR Open(DWORD flags, MCI_DGV_OPEN_PARMSW* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    constexpr DWORD accepted =
        kEveryCommand | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT;
    if (flags & ~accepted) return MCIERR_UNSUPPORTED_FUNCTION;
    if (!(flags & MCI_OPEN_TYPE) || !p->lpstrDeviceType) return MCIERR_DEVICE_TYPE_REQUIRED;
    // The type name matches in any letter case, so "avivideo" is accepted.
    if (!SameNoCase(p->lpstrDeviceType, L"AVIVideo")) return MCIERR_INVALID_DEVICE_NAME;
    if (!(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName || !*p->lpstrElementName)
        return MCIERR_FILENAME_REQUIRED;
    // Without MCI_DGV_OPEN_PARENT, or with a window that has no registered surface, the movie
    // opens without a surface and shows no pictures.
    IMciVideoSurface* surface =
        (flags & MCI_DGV_OPEN_PARENT) ? MciFindVideoSurface(p->hWndParent) : nullptr;
    try {
        auto movie = std::make_unique<CMciMovie>();
        // A failed open returns its code, the unique_ptr frees the movie, and no id is used up.
        if (const MCIERROR rc = movie->Open(p->lpstrElementName, surface)) return rc;
        p->wDeviceID = AddDevice(std::move(movie));
    } catch (const std::bad_alloc&) {
        return MCIERR_OUT_OF_MEMORY;
    }
    return 0;
}

MCIERROR Play(CMciMovie& movie, DWORD flags, const MCI_PLAY_PARMS* p) {
    if (flags & ~(kEveryCommand | MCI_FROM)) return MCIERR_UNSUPPORTED_FUNCTION;
    // Without MCI_FROM the parameter block is never read and may be null.
    if (!(flags & MCI_FROM)) return movie.Resume();
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    // Keeps the cast to int from turning negative; PlayFrom checks the value against the frame
    // count.
    if (p->dwFrom > DWORD(INT_MAX)) return MCIERR_OUTOFRANGE;
    return movie.PlayFrom(int(p->dwFrom));
}

MCIERROR Seek(CMciMovie& movie, DWORD flags) {
    if (flags & ~(kEveryCommand | MCI_SEEK_TO_START | MCI_SEEK_TO_END))
        return MCIERR_UNSUPPORTED_FUNCTION;
    const DWORD where = flags & (MCI_SEEK_TO_START | MCI_SEEK_TO_END);
    if (where == 0) return MCIERR_MISSING_PARAMETER;
    // Reached when both flags are given at once.
    if (where != MCI_SEEK_TO_START && where != MCI_SEEK_TO_END) return MCIERR_FLAGS_NOT_COMPATIBLE;
    // MCI_SEEK_TO_END goes to the last frame, for example frame 99 of a 100-frame movie.
    return movie.SeekTo(where == MCI_SEEK_TO_START ? 0 : movie.GetFrameCount() - 1);
}

MCIERROR Close(MCIDEVICEID id, DWORD flags) {
    // The id is checked before the flags, so an unknown id reports MCIERR_INVALID_DEVICE_ID
    // whatever flags come with it.
    if (!FindDevice(id)) return MCIERR_INVALID_DEVICE_ID;
    if (flags & ~kEveryCommand) return MCIERR_UNSUPPORTED_FUNCTION;
    std::unique_ptr<CMciMovie> movie = TakeDevice(id);
    // The lock is not held between the lookup and the take, so another thread may have closed the
    // device in between.
    if (!movie) return MCIERR_INVALID_DEVICE_ID;
    // Close runs after the entry has left the table, so no new lookup can reach the device while
    // it shuts down.
    movie->Close();
    return 0;
}

struct ErrorText {
    MCIERROR code;
    UINT jpId;  // the English text follows at jpId + 1
};

// Each code owns two adjacent string ids, which is why the ids here step by two.
constexpr ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, 50621},    {MCIERR_UNRECOGNIZED_COMMAND, 50623},
    {MCIERR_INVALID_DEVICE_NAME, 50625},  {MCIERR_OUT_OF_MEMORY, 50627},
    {MCIERR_MISSING_PARAMETER, 50629},    {MCIERR_UNSUPPORTED_FUNCTION, 50631},
    {MCIERR_FILE_NOT_FOUND, 50633},       {MCIERR_OUTOFRANGE, 50635},
    {MCIERR_FLAGS_NOT_COMPATIBLE, 50637}, {MCIERR_DEVICE_TYPE_REQUIRED, 50639},
    {MCIERR_INVALID_FILE, 50641},         {MCIERR_NULL_PARAMETER_BLOCK, 50643},
    {MCIERR_FILENAME_REQUIRED, 50645},
};
constexpr UINT kUnknownErrorText = 50647;

}  // namespace

MCIERROR mciSendCommand(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR params) {
    // Only the low 32 bits of the flags are used.
    const DWORD f = DWORD(flags);
    // Open needs no device and Close looks its device up itself, so both are handled before the
    // lookup below.
    if (message == MCI_OPEN) return Open(f, reinterpret_cast<MCI_DGV_OPEN_PARMSW*>(params));
    if (message == MCI_CLOSE) return Close(id, f);
    if (message != MCI_PLAY && message != MCI_STOP && message != MCI_SEEK)
        return MCIERR_UNRECOGNIZED_COMMAND;
    CMciMovie* movie = FindDevice(id);
    if (!movie) return MCIERR_INVALID_DEVICE_ID;
    if (message == MCI_PLAY)
        return Play(*movie, f, reinterpret_cast<const MCI_PLAY_PARMS*>(params));
    if (message == MCI_SEEK) return Seek(*movie, f);
    // Only MCI_STOP is left at this point.
    if (f & ~kEveryCommand) return MCIERR_UNSUPPORTED_FUNCTION;
    return movie->Stop();
}

BOOL mciGetErrorString(MCIERROR error, LPWSTR text, UINT chars) {
    if (!text || chars == 0) return FALSE;
    UINT id = kUnknownErrorText;
    for (const ErrorText& e : kErrorTexts)
        if (e.code == error) id = e.jpId;
    // The id and the id of its English text, one above it, both go to LoadLangString.
    const std::wstring message = LoadLangString(id, id + 1);
    // One character is kept for the terminating zero: with chars 5 and an 8-character text, 4
    // characters are copied.
    const size_t n = std::min<size_t>(message.size(), chars - 1);
    message.copy(text, n);
    text[n] = L'\0';
    // For an unknown code the general text is still written, but the result is FALSE.
    return id == kUnknownErrorText ? FALSE : TRUE;
}
