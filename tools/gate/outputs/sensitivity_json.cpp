#include "gate/outputs/sensitivity_json.h"

#include "gate/common/physical_units.h"
#include "gate/common/structure_names.h"
#include "gate/outputs/json_out.h"

namespace orbelin_gate {

namespace {

std::string lostCallJson(const PerturbedCall& c) {
    return JsonObject()
        .add("structure", jsonString(structureName(c.label)))
        .add("label", std::to_string(c.label))
        .add("change", jsonString(outlineChangeName(c.change)))
        .add("outcome", jsonString(c.outcome))
        .add("reason", jsonString(c.reason))
        .str();
}

}  // namespace

std::string sensitivityJson(const OutlineSensitivity& s) {
    std::vector<std::string> lost;
    for (const PerturbedCall& c : s.lost) lost.push_back(lostCallJson(c));
    const std::optional<PerturbedCall>& l = s.largest;
    return JsonObject()
        .add("limit_mm", jsonNumber(s.limitMm))
        .add("calls", std::to_string(s.calls))
        .add("placed", std::to_string(s.placed))
        .add("lost", std::to_string(s.lost.size()))
        .add("largest_displacement_mm", l ? jsonFixed(*l->displacementMm, kMillimetreDecimals) : jsonNull())
        .add("structure", l ? jsonString(structureName(l->label)) : jsonNull())
        .add("label", l ? std::to_string(l->label) : jsonNull())
        .add("change", l ? jsonString(outlineChangeName(l->change)) : jsonNull())
        .add("lost_calls", jsonArray(lost))
        .str();
}

}  // namespace orbelin_gate
