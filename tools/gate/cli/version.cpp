#include "gate/cli/version.h"

#include "orbelin.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace orbelin_gate {

namespace {

// The file the loader took OrbelinPostProcess from, links resolved.
std::string libraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OrbelinPostProcess), &info) == 0 || !info.dli_fname)
        return "";
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

// The version in a library file name, liborbelin.so.MAJOR.MINOR.PATCH.
std::string versionInName(const std::string& file) {
    const std::string marker = ".so.";
    const size_t at = file.rfind(marker);
    const size_t slash = file.rfind('/');
    if (at == std::string::npos || (slash != std::string::npos && at < slash)) return "";
    return file.substr(at + marker.size());
}

}  // namespace

std::string versionText() {
    const std::string file = libraryFile();
    const std::string version = versionInName(file);
    return std::string("orbelin-gate ") + ORBELIN_VERSION_STRING + "\nliborbelin " +
           (version.empty() ? "(version not in its file name)" : version) + " (" +
           (file.empty() ? "file not known" : file) + ")\n";
}

}  // namespace orbelin_gate
