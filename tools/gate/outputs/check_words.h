#pragma once
// How every output words a frame's checks, the overlay and the video as the
// report and the presentation state: "checks passed" only for a gate none of
// whose checks failed; a frame without a gate says so, and never that its
// checks passed, since there was no gate to check.
#include <string>
#include <vector>

namespace orbelin_gate {

// "checks passed", "checks failed: beam flow angle high, ...", "no gate to
// check" or "no gate to check; warnings: no sector found, ...": the warnings'
// codes spelt as words, in their order.
std::string checksWords(bool placed, const std::vector<std::string>& warningCodes);

}  // namespace orbelin_gate
