/*
 * Writes to stdout and turns a failure into an OutputError with the errno text.
 */
#include "gate/outputs/standard_output.h"

#include "gate/common/output_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orbelin_gate {

namespace {

[[noreturn]] void failed() { throw OutputError(std::string("cannot write to standard output: ") + std::strerror(errno)); }

}  // namespace

void printLine(const std::string& line) {
    // A short write skips the newline.
    const bool whole = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fputc('\n', stdout) != EOF;
    // ferror also catches an earlier failure still marked on the stream.
    if (!whole || std::fflush(stdout) != 0 || std::ferror(stdout)) failed();
}

void finishOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed();
}

}  // namespace orbelin_gate
