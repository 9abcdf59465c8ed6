// Peak memory of one OrbelinPostProcess call on each scene, and of the same
// call through the literal reference pipeline, two ways:
//   heap  - this program replaces malloc and its relatives, forwarding to
//           glibc, and keeps the live byte count (malloc_usable_size of each
//           block) and its maximum; the figure is the maximum during the call
//           minus the live bytes before it. Every allocation the library and
//           OpenCV make is seen, to the byte, page and stack use are not.
//   RSS   - the kernel's resident-set high-water mark (VmHWM), reset through
//           /proc/self/clear_refs just before the call after returning free
//           heap to the system; the figure is VmHWM after minus VmRSS before.
//           It includes stack and page rounding.
// The caller's buffers (frame, records, points) exist before the call and
// count in neither.
#include "scenes.h"

#include <opencv2/core/utility.hpp>

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

size_t gLive = 0;
size_t gPeak = 0;
size_t gAllocations = 0;

void* counted(void* p) {
    if (p) {
        gLive += malloc_usable_size(p);
        ++gAllocations;
        if (gLive > gPeak) gPeak = gLive;
    }
    return p;
}

void uncount(void* p) {
    if (p) gLive -= malloc_usable_size(p);
}

}  // namespace

extern "C" {
void* malloc(size_t n) { return counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void* memalign(size_t alignment, size_t n) { return counted(__libc_memalign(alignment, n)); }
void* aligned_alloc(size_t alignment, size_t n) { return counted(__libc_memalign(alignment, n)); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = counted(__libc_memalign(alignment, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* realloc(void* p, size_t n) {
    uncount(p);
    return counted(__libc_realloc(p, n));
}
void free(void* p) {
    uncount(p);
    __libc_free(p);
}
}

namespace {

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line[length] == ':') return std::stol(line.substr(length + 1));
    return -1;
}

bool resetHighWaterMark() {
    // Writing 5 resets VmHWM to the current resident set.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct Measure {
    double heapKiB = 0.0;
    size_t allocations = 0;
    long rssKiB = -1;  // -1 where the high-water mark cannot be reset
};

// One call after a first one has let one-time initialisation (OpenCV's, the
// loader's) happen outside the measured call.
template <typename Call>
Measure measure(Call call) {
    GatePlacement placement{0, 0, 0.0f};
    call(placement);
    malloc_trim(0);
    const long rssBefore = statusKiB("VmRSS");
    const bool reset = resetHighWaterMark();
    const size_t liveBefore = gLive;
    const size_t allocationsBefore = gAllocations;
    gPeak = gLive;
    call(placement);
    Measure m;
    m.heapKiB = static_cast<double>(gPeak - liveBefore) / 1024.0;
    m.allocations = gAllocations - allocationsBefore;
    if (reset) m.rssKiB = statusKiB("VmHWM") - rssBefore;
    return m;
}

void print(const Measure& m) {
    std::printf(" %10.1f %8zu", m.heapKiB, m.allocations);
    if (m.rssKiB >= 0)
        std::printf(" %8ld", m.rssKiB);
    else
        std::printf(" %8s", "n/a");
}

}  // namespace

int main() {
    // As in the timing benchmark: the reference's OpenCV calls on one thread.
    cv::setNumThreads(0);
    std::printf("%-8s %-10s %28s   %28s\n", "", "", "library", "literal reference");
    std::printf("%-8s %-10s %10s %8s %8s   %10s %8s %8s\n", "path", "frame", "heap KiB", "allocs", "RSS KiB",
                "heap KiB", "allocs", "RSS KiB");
    try {
        for (const cv::Size& size : orbelin_bench::allSizes()) {
            for (orbelin_bench::Path path : orbelin_bench::allPaths()) {
                const orbelin_bench::Scene scene = orbelin_bench::makeScene(path, size);
                const Measure library = measure([&scene](GatePlacement& p) { scene.call(p); });
                const Measure reference = measure([&scene](GatePlacement& p) { scene.callReference(p); });
                if (path != orbelin_bench::Path::Refused && (library.allocations == 0 || reference.allocations == 0)) {
                    std::fprintf(stderr, "no allocation seen: malloc is not replaced\n");
                    return 1;
                }
                std::printf("%-8s %4dx%-5d", orbelin_bench::pathName(path).c_str(), size.width, size.height);
                print(library);
                std::printf("  ");
                print(reference);
                std::printf("\n");
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbelin_bench_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}
