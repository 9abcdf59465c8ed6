#include "gate/common/input_error.h"
#include "gate/common/label_ids.h"
#include "gate/common/physical_units.h"
#include "gate/inputs/json_value.h"
#include "gate/inputs/structures_input.h"

#include <limits>

namespace orbelin_gate {

namespace {

using Type = JsonValue::Type;
constexpr size_t kAuxBytes = sizeof(SegmentRecord::aux);

[[noreturn]] void reject(const JsonValue& v, const std::string& path, const std::string& what) {
    throw InputError(path + " at " + v.where() + ": " + what);
}

int32_t integerAt(const JsonValue& v, const std::string& path, const char* what) {
    const auto i = v.asInt32();
    if (!i) reject(v, path, std::string(what) + " is not a 32-bit integer");
    return *i;
}

void readAux(const JsonValue& aux, const std::string& path, SegmentRecord& record) {
    if (aux.type != Type::Array || !aux.pairs.empty() || aux.items.size() > kAuxBytes)
        reject(aux, path, "aux must be an array of at most 4 bytes");
    for (size_t i = 0; i < aux.items.size(); ++i) {
        const auto byte = aux.items[i].asInt32();
        if (!byte || *byte < 0 || *byte > std::numeric_limits<uint8_t>::max())
            reject(aux.items[i], path + "[" + std::to_string(i) + "]",
                   "an aux entry must be an integer from 0 to 255");
        record.aux[i] = static_cast<uint8_t>(*byte);
    }
}

void readPoints(const JsonValue& points, const std::string& path, FrameStructures& out) {
    if (points.type != Type::Array) reject(points, path, "points must be an array of [x, y] pairs");
    out.points.reserve(out.points.size() + points.pairs.size() + points.items.size());
    for (const auto& [x, y] : points.pairs) out.points.push_back(OutlinePoint{x, y});
    for (size_t i = 0; i < points.items.size(); ++i) {
        const JsonValue& p = points.items[i];
        const std::string at = path + "[" + std::to_string(i) + "]";
        if (p.type != Type::Array || p.items.size() != 2) reject(p, at, "a point is not an [x, y] pair");
        out.points.push_back(OutlinePoint{integerAt(p.items[0], at, "x"), integerAt(p.items[1], at, "y")});
    }
}

void readStructure(const JsonValue& s, const std::string& path, FrameStructures& out) {
    if (s.type != Type::Object) reject(s, path, "a structure must be an object");
    const JsonValue* label = s.member("label");
    if (!label) reject(s, path, "the structure has no label");
    const JsonValue* points = s.member("points");
    if (!points) reject(s, path, "the structure has no points");

    SegmentRecord record{};
    record.label = integerAt(*label, path + ".label", "the label");
    if (!isLabelId(record.label)) out.facts.unknownLabels.insert(record.label);
    if (const JsonValue* aux = s.member("aux")) readAux(*aux, path + ".aux", record);
    const size_t before = out.points.size();
    readPoints(*points, path + ".points", out);
    const size_t count = out.points.size() - before;
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        reject(*points, path + ".points", "more points than a record can count");
    record.pointCount = static_cast<int32_t>(count);
    out.records.push_back(record);
}

}  // namespace

FrameStructures structuresFromJson(const std::string& text, std::optional<double>& declaredSpacing) {
    const JsonValue doc = parseJson(text);
    if (doc.type != Type::Object) reject(doc, "the document", "expected an object");
    FrameStructures out;

    declaredSpacing.reset();
    if (const JsonValue* spacing = doc.member("pixel_spacing")) {
        declaredSpacing = spacing->asDouble();
        if (!declaredSpacing || !validSpacing(*declaredSpacing))
            reject(*spacing, "pixel_spacing", "pixel_spacing must be a positive number of centimetres per pixel");
    }

    const JsonValue* structures = doc.member("structures");
    if (!structures) reject(doc, "the document", "no structures array");
    if (structures->type != Type::Array || !structures->pairs.empty()) reject(*structures, "structures", "structures must be an array");
    for (size_t i = 0; i < structures->items.size(); ++i)
        readStructure(structures->items[i], "structures[" + std::to_string(i) + "]", out);
    return out;
}

}  // namespace orbelin_gate
