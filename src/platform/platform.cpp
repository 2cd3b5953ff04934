/*
 * Ends the run, hands out heap blocks and folds ASCII case, keeping the exit hooks and allocation
 * counters in file-level variables.
 */
#include "platform/platform.h"

#include <cstdlib>

namespace platform {

namespace {
ExitHandler Handler = nullptr;
BeforeExit GiveBack = nullptr;
long AllocCalls = 0;
size_t LastBytes = 0;
long FailAt = 0;
}  // namespace

void exitProgram(int status) {
    // A handler that throws leaves from here, so neither GiveBack nor exit runs.
    if (Handler) Handler(status);
    if (GiveBack) GiveBack();
    std::exit(status);
}

void setExitHandler(ExitHandler handler) { Handler = handler; }

void setBeforeExit(BeforeExit giveBack) { GiveBack = giveBack; }

void* allocate(size_t bytes) {
    ++AllocCalls;
    LastBytes = bytes;
    // With FailAt at 2, one call leaves 1 and succeeds, the next reaches 0 and fails; later ones
    // succeed.
    if (FailAt > 0 && --FailAt == 0) return nullptr;
    // malloc(0) may return null, which would pass for a failed allocation.
    return std::malloc(bytes ? bytes : 1);
}

void release(void* block) { std::free(block); }

void failAllocation(long nth) { FailAt = nth; }

long allocationCount() { return AllocCalls; }

size_t lastAllocationSize() { return LastBytes; }

int strnicmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(upper(a[i]));
        auto cb = static_cast<unsigned char>(upper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

// The largest size_t sets no practical limit: the terminator ends the loop.
int stricmp(const char* a, const char* b) { return strnicmp(a, b, static_cast<size_t>(-1)); }

char* strupr(char* s) {
    for (char* p = s; *p; ++p) *p = upper(*p);
    return s;
}

}  // namespace platform
