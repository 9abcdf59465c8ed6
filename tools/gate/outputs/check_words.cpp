#include "gate/outputs/check_words.h"

#include <algorithm>

namespace orbelin_gate {

namespace {

std::string listed(const std::vector<std::string>& codes) {
    std::string text;
    for (std::string words : codes) {
        std::replace(words.begin(), words.end(), '_', ' ');
        text += (text.empty() ? "" : ", ") + words;
    }
    return text;
}

}  // namespace

std::string checksWords(bool placed, const std::vector<std::string>& warningCodes) {
    if (!placed) return warningCodes.empty() ? "no gate to check" : "no gate to check; warnings: " + listed(warningCodes);
    return warningCodes.empty() ? "checks passed" : "checks failed: " + listed(warningCodes);
}

}  // namespace orbelin_gate
