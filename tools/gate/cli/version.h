#pragma once
#include <string>

namespace orbelin_gate {

// The tool's version, and the version and file of the library it runs with,
// which the loader chose and which may differ from the one it was built with.
std::string versionText();

}  // namespace orbelin_gate
