#include "gate/inputs/segment_map.h"

#include "gate/common/input_error.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/json_value.h"
#include "gate/outputs/structure_names.h"
#include "orbelin.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orbelin_gate {

namespace {

constexpr int kFirstStructure = ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM;
constexpr int kLastStructure = ORBELIN_LABEL_MITRAL_VALVE;

struct Alias {
    const char* label;
    int structure;
};

// Besides each structure's own name (as the overlay's legend gives it),
// the short names segmentation models commonly write.
const std::array<Alias, 9> kAliases = {{
    {"interventricular septum", ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM},
    {"ivs", ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM},
    {"aml", ORBELIN_LABEL_ANTERIOR_MITRAL_LEAFLET},
    {"lvot", ORBELIN_LABEL_LV_OUTFLOW_TRACT},
    {"left ventricular outflow tract", ORBELIN_LABEL_LV_OUTFLOW_TRACT},
    {"left ventricle outflow tract", ORBELIN_LABEL_LV_OUTFLOW_TRACT},
    {"ias", ORBELIN_LABEL_INTERATRIAL_SEPTUM},
    {"mv", ORBELIN_LABEL_MITRAL_VALVE},
    {"aortic sinus", ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL},
}};

struct Code {
    const char* value;
    int structure;
};

// SNOMED CT anatomy codes (scheme SCT) that name one of the structures, or
// the anatomy that holds it: the septum's and the sinus's codes stand for
// the basal septum and the sinus's outer wall the view shows. The anterior
// mitral leaflet, the basal anterior septum and the LV and LA walls have no
// code of their own there; they are found by label only.
const std::array<Code, 5> kCodes = {{
    {"589001", ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM},  // Interventricular septum
    {"13418002", ORBELIN_LABEL_LV_OUTFLOW_TRACT},              // Left ventricle outflow tract
    {"81128002", ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL},       // Sinus of Valsalva
    {"58095006", ORBELIN_LABEL_INTERATRIAL_SEPTUM},            // Interatrial septum
    {"91134007", ORBELIN_LABEL_MITRAL_VALVE},                  // Mitral valve
}};
const char* const kSnomed = "SCT";

// Lower case, surrounding spaces gone: DICOM pads strings with spaces.
std::string key(const std::string& label) {
    const auto first = label.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    std::string k = label.substr(first, label.find_last_not_of(' ') - first + 1);
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

std::optional<int> byDefaultLabel(const std::string& k) {
    for (int s = kFirstStructure; s <= kLastStructure; ++s)
        if (key(structureName(s)) == k) return s;
    for (const Alias& a : kAliases)
        if (k == a.label) return a.structure;
    return std::nullopt;
}

}  // namespace

SegmentMap SegmentMap::fromFile(const std::string& path) {
    const std::string where = "segment map '" + path + "'";
    JsonValue doc;
    try {
        doc = parseJson(readTextFile(path));
    } catch (const InputError& e) {
        throw InputError(where + ": " + e.what());
    }
    if (doc.type != JsonValue::Type::Object)
        throw InputError(where + " must be a JSON object from segment label to structure label (1 to 9) or null");
    SegmentMap map;
    for (const auto& [label, value] : doc.members) {
        const std::string at = where + " at " + value.where();
        if (key(label).empty()) throw InputError(at + ": a segment label cannot be empty");
        std::optional<int> structure;
        if (value.type != JsonValue::Type::Null) {
            const auto id = value.asInt32();
            if (!id || *id < kFirstStructure || *id > kLastStructure)
                throw InputError(at + ": \"" + label + "\" must map to a structure label 1 to 9, or null to leave it out");
            structure = *id;
        }
        if (!map.overrides_.emplace(key(label), structure).second)
            throw InputError(at + ": \"" + label + "\" is mapped twice");
    }
    return map;
}

SegmentMap SegmentMap::load(const std::optional<std::string>& path) { return path ? fromFile(*path) : SegmentMap(); }

SegmentMap::Choice SegmentMap::structureFor(const SegmentIdentity& segment) const {
    const std::string k = key(segment.label);
    if (const auto o = overrides_.find(k); o != overrides_.end()) return {o->second, true};
    if (const auto s = byDefaultLabel(k)) return {s, false};
    if (key(segment.codeScheme) == key(kSnomed))
        for (const Code& c : kCodes)
            if (key(segment.codeValue) == c.value) return {c.structure, false};
    return {std::nullopt, false};
}

}  // namespace orbelin_gate
