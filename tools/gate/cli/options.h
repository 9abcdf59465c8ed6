#pragma once
// The command line: its words to a run's settings, and the help that lists them.
#include "gate/common/options.h"
#include "gate/common/text_format.h"

#include <exception>
#include <string>

namespace orbelin_gate {

class UsageError : public std::exception {
public:
    // The words given are a stranger's too: kept safe for a terminal.
    explicit UsageError(const std::string& what) : what_(terminalText(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// Throws UsageError for a command line that does not fit the usage.
Options parseOptions(int argc, char** argv);
const char* usageText();

}  // namespace orbelin_gate
