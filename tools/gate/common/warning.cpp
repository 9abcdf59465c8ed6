#include "gate/common/warning.h"

#include "gate/common/text_format.h"

#include <cstdio>

namespace orbelin_gate {

void warn(const std::string& what) {
    const std::string line = "orbelin-gate: warning: " + terminalText(what) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace orbelin_gate
