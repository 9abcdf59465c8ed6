#include "gate/inputs/reference_gates.h"

#include "gate/common/input_error.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/json_value.h"
#include "gate/inputs/reference_gate.h"

#include <cmath>

namespace orbelin_gate {

namespace {

using Type = JsonValue::Type;

[[noreturn]] void reject(const std::string& path, const JsonValue& v, const std::string& what) {
    throw InputError(path + " at " + v.where() + ": " + what);
}

const JsonValue& required(const std::string& path, const JsonValue& entry, const char* key) {
    const JsonValue* v = entry.member(key);
    if (!v) reject(path, entry, std::string("a reference gate needs \"") + key + "\"");
    return *v;
}

// A frame number is a whole number from 1; a path any non-empty string.
std::string frameKey(const std::string& path, const JsonValue& frame) {
    if (frame.type == Type::String && !frame.text.empty()) return frame.text;
    if (const auto n = frame.asInt32(); frame.type == Type::Number && n && *n >= 1) return std::to_string(*n);
    reject(path, frame, "\"frame\" must be a frame's path or a frame number from 1");
}

double coordinate(const std::string& path, const JsonValue& v, const char* what) {
    const auto d = v.type == Type::Number ? v.asDouble() : std::nullopt;
    if (!d || !std::isfinite(*d)) reject(path, v, std::string(what) + " must be a number");
    return *d;
}

}  // namespace

ReferenceGates ReferenceGates::read(const std::string& path) {
    const JsonValue doc = parseJson(readTextFile(path));
    const JsonValue* list = doc.type == Type::Object ? doc.member("reference_gates") : nullptr;
    if (!list || list->type != Type::Array || !list->pairs.empty())
        reject(path, list ? *list : doc, "expected {\"reference_gates\": [{\"frame\": ..., \"x\": ..., \"y\": ...}, ...]}");
    ReferenceGates out;
    out.path_ = path;
    for (const JsonValue& entry : list->items) {
        if (entry.type != Type::Object) reject(path, entry, "a reference gate must be an object");
        const std::string key = frameKey(path, required(path, entry, "frame"));
        const PixelPoint at{coordinate(path, required(path, entry, "x"), "x"),
                            coordinate(path, required(path, entry, "y"), "y")};
        if (!out.gates_.emplace(key, at).second) reject(path, entry, "frame " + key + " has a reference gate already");
    }
    return out;
}

ReferenceMark ReferenceGates::find(const std::string& key, const std::string& named) const {
    ReferenceMark m;
    const auto found = gates_.find(key);
    if (found == gates_.end()) {
        m.whyNone = path_ + " has no reference gate for " + named;
        return m;
    }
    m.at = found->second;
    m.source = "reference file";
    return m;
}

ReferenceMark ReferenceGates::forFile(const std::string& framePath) const {
    return find(framePath, "'" + framePath + "'");
}

ReferenceMark ReferenceGates::forNumber(long frame) const {
    return find(std::to_string(frame), "frame " + std::to_string(frame));
}

ReferenceMark capturedGate(const RegionCalibration* calibration) {
    ReferenceMark m;
    if (!calibration) {
        m.whyNone = "the frame's file stores no gate: it is not DICOM";
        return m;
    }
    try {
        std::string whyNone;
        if (const auto gate = referenceGate(*calibration, whyNone)) {
            m.at = PixelPoint{static_cast<double>(gate->x), static_cast<double>(gate->y)};
            m.source = "capture";
        } else {
            m.whyNone = whyNone;
        }
    } catch (const InputError& e) {
        m.whyNone = e.what();
    }
    return m;
}

}  // namespace orbelin_gate
