#include "assess/structure_set.h"

#include "entry/structure_table.h"

#include <algorithm>
#include <set>

namespace orbelin_assess {

namespace {

constexpr int32_t kBackground = 0;
constexpr int32_t kFirstLabelId = 1;
constexpr int32_t kLastLabelId = 9;

struct View {
    const char* method;
    const char* name;
    std::set<int32_t> labels;
};

const View& viewOf(const std::string& method) {
    using namespace orbelin;
    static const View kFiveChamber{"A",
                                   "apical five-chamber",
                                   {kBasalSeptum, kMitralLeafletAnterior, kOutflowTract, kAorticSinusWall,
                                    kInteratrialSeptum, kAtrialAnteriorWall, kMitralValve}};
    static const View kLongAxis{"B",
                                "apical long-axis",
                                {kMitralLeafletAnterior, kOutflowTract, kAorticSinusWall, kBasalAnteriorSeptum,
                                 kAtrialAnteriorWall, kMitralValve}};
    return method == kFiveChamber.method ? kFiveChamber : kLongAxis;
}

}  // namespace

std::optional<Warning> shiftedLabelsCheck(const std::vector<int32_t>& recordLabels) {
    const bool background = std::find(recordLabels.begin(), recordLabels.end(), kBackground) != recordLabels.end();
    const bool belowIds = std::all_of(recordLabels.begin(), recordLabels.end(),
                                      [](int32_t l) { return l >= kBackground && l < kLastLabelId; });
    if (!background || !belowIds) return std::nullopt;
    std::set<int32_t> asIds;
    for (const int32_t l : recordLabels) asIds.insert(l + 1);
    return shiftedLabelsWarning(asIds);
}

std::optional<Warning> unrelatedStructuresCheck(const std::string& method, const std::vector<int32_t>& recordLabels) {
    if (method != "A" && method != "B") return std::nullopt;
    const View& view = viewOf(method);
    std::set<int32_t> unrelated;
    for (const int32_t l : recordLabels)
        if (l >= kFirstLabelId && l <= kLastLabelId && !view.labels.count(l)) unrelated.insert(l);
    if (unrelated.empty()) return std::nullopt;
    return unrelatedStructuresWarning(unrelated, view.method, view.name, view.labels);
}

}  // namespace orbelin_assess
