/*
 * Keeps a locked, process-wide map from windows to the surfaces that show their movie pictures;
 * registering a null surface removes the window.
 */
#include "platform/mci/MciVideoSurface.h"

#include <map>
#include <mutex>

namespace {

struct SurfaceTable {
    std::mutex lock;
    std::map<HWND, IMciVideoSurface*> surfaces;
};

SurfaceTable& Table() {
    static SurfaceTable table;
    return table;
}

}  // namespace

void MciRegisterVideoSurface(HWND window, IMciVideoSurface* surface) {
    SurfaceTable& t = Table();
    std::lock_guard<std::mutex> lock(t.lock);
    if (surface)
        t.surfaces[window] = surface;
    else
        t.surfaces.erase(window);
}

void MciUnregisterVideoSurface(HWND window) {
    MciRegisterVideoSurface(window, nullptr);
}

// Null when the window has no surface; a movie opened for it then shows no pictures.
IMciVideoSurface* MciFindVideoSurface(HWND window) {
    SurfaceTable& t = Table();
    std::lock_guard<std::mutex> lock(t.lock);
    const auto it = t.surfaces.find(window);
    return it == t.surfaces.end() ? nullptr : it->second;
}
