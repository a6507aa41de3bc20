/*
 * Records the first thread's id during static initialisation so IsUiThread can compare against it;
 * both Fail functions print the caller's function name to stderr and abort.
 */
#include "platform/win32/ThreadRole.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
// Static initialisation runs on the process's first thread, before main.
const std::thread::id g_uiThread = std::this_thread::get_id();
}  // namespace

void NameThisThread(const char* name) {
    char shortName[16] = {};
    // Copies at most 15 characters and keeps the final zero, since pthread thread names hold 16
    // bytes including the terminator.
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

bool IsUiThread() {
    return std::this_thread::get_id() == g_uiThread;
}

void FailOffUiThread(const char* function) {
    std::fprintf(stderr, "%s runs on the UI thread only\n", function);
    std::abort();
}

void FailOnUiThread(const char* function) {
    std::fprintf(stderr, "%s runs off the UI thread only\n", function);
    std::abort();
}
