#include "archive_plugin/archive_objects.h"

#include "gate/inputs/json_value.h"

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

std::string member(const JsonValue& object, const char* key, const std::string& what) {
    const JsonValue* v = object.member(key);
    if (!v || v->type != JsonValue::Type::String) throw ArchiveError(what + ": Orthanc's answer has no " + key);
    return v->text;
}

}  // namespace

ArchiveInstance fetchInstance(const ArchiveApi& api, const std::string& id) {
    std::optional<std::string> bytes = api.get("/instances/" + id + "/file");
    if (!bytes) throw ArchiveError("instance " + id + " is not in the archive");
    return {id, std::make_shared<const std::string>(std::move(*bytes))};
}

InstanceFacts fetchFacts(const ArchiveApi& api, const std::string& id) {
    const std::optional<std::string> tags = api.get("/instances/" + id + "/simplified-tags");
    if (!tags) throw ArchiveError("instance " + id + " is not in the archive");
    return instanceFacts(*tags);
}

std::optional<std::string> findInstance(const ArchiveApi& api, const std::string& sopInstanceUid) {
    const JsonValue found = orbelin_gate::parseJson(api.post("/tools/lookup", sopInstanceUid));
    for (const JsonValue& resource : found.items) {
        const JsonValue* type = resource.member("Type");
        if (type && type->text == "Instance") return member(resource, "ID", "/tools/lookup");
    }
    return std::nullopt;
}

StoredInstance storeInstance(const ArchiveApi& api, const std::string& dicomFile) {
    const JsonValue answer = orbelin_gate::parseJson(api.post("/instances", dicomFile));
    return {member(answer, "ID", "POST /instances"), member(answer, "ParentStudy", "POST /instances")};
}

std::string studyOf(const ArchiveApi& api, const std::string& id) {
    const std::optional<std::string> instance = api.get("/instances/" + id + "/study");
    if (!instance) throw ArchiveError("instance " + id + " is not in the archive");
    return member(orbelin_gate::parseJson(*instance), "ID", "GET /instances/" + id + "/study");
}

}  // namespace orbelin_archive
