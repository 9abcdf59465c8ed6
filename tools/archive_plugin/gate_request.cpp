#include "archive_plugin/gate_request.h"

#include "gate/common/input_error.h"
#include "gate/inputs/json_value.h"

#include <cctype>

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

// Orthanc's identifiers: five groups of eight hexadecimal digits, joined by dashes.
constexpr size_t kIdLength = 44;

// The identifier under `key`, checked to be one before it goes into a URI.
std::string idIn(const JsonValue& request, const char* key) {
    const JsonValue* v = request.member(key);
    if (!v || v->type != JsonValue::Type::String || !isInstanceId(v->text))
        throw RequestError(std::string("the request needs \"") + key + "\": the Orthanc identifier of an instance");
    return v->text;
}

}  // namespace

bool isInstanceId(const std::string& id) {
    if (id.size() != kIdLength) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i % 9 == 8;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

namespace {

JsonValue requestOf(const std::string& body) {
    if (body.size() > kMaxRequestBytes)
        throw RequestError("the request is larger than " + std::to_string(kMaxRequestBytes) + " bytes");
    JsonValue request;
    try {
        request = orbelin_gate::parseJson(body);
    } catch (const orbelin_gate::InputError& e) {
        throw RequestError(std::string("the request is not JSON: ") + e.what());
    }
    if (request.type != JsonValue::Type::Object) throw RequestError("the request is not a JSON object");
    return request;
}

}  // namespace

GateRequest parseGateRequest(const std::string& body) {
    const JsonValue request = requestOf(body);
    return {idIn(request, "image"), idIn(request, "segmentation")};
}

std::string parseRedoRequest(const std::string& body) {
    return idIn(requestOf(body), "segmentation");
}

}  // namespace orbelin_archive
