#include "archive_plugin/orthanc_archive.h"

#include "gate/inputs/json_value.h"

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

std::string member(const JsonValue& object, const char* key, const std::string& what) {
    const JsonValue* v = object.member(key);
    if (!v || v->type != JsonValue::Type::String) throw ArchiveError(what + ": Orthanc's answer has no " + key);
    return v->text;
}

std::string instanceUri(const std::string& id) {
    return "/instances/" + id;
}

std::string stateUri(const std::string& id) {
    return instanceUri(id) + "/metadata/" + kStateMetadata;
}

std::string existing(const std::optional<std::string>& answer, const std::string& id) {
    if (!answer) throw ArchiveError("instance " + id + " is not in the archive");
    return *answer;
}

}  // namespace

InstanceFacts OrthancArchive::facts(const std::string& id) const {
    return instanceFacts(existing(api_.get(instanceUri(id) + "/simplified-tags"), id));
}

ArchiveInstance OrthancArchive::fetch(const std::string& id) const {
    return {id, std::make_shared<const std::string>(existing(api_.get(instanceUri(id) + "/file"), id))};
}

std::string OrthancArchive::studyOf(const std::string& id) const {
    const std::string study = existing(api_.get(instanceUri(id) + "/study"), id);
    return member(orbelin_gate::parseJson(study), "ID", "GET /instances/" + id + "/study");
}

std::optional<std::string> OrthancArchive::find(const std::string& sopInstanceUid) const {
    const JsonValue found = orbelin_gate::parseJson(api_.post("/tools/lookup", sopInstanceUid));
    for (const JsonValue& resource : found.items) {
        const JsonValue* type = resource.member("Type");
        if (type && type->text == "Instance") return member(resource, "ID", "/tools/lookup");
    }
    return std::nullopt;
}

std::vector<std::string> OrthancArchive::segmentations() const {
    const JsonValue found =
        orbelin_gate::parseJson(api_.post("/tools/find", R"({"Level": "Instance", "Query": {"Modality": "SEG"}})"));
    std::vector<std::string> ids;
    for (const JsonValue& id : found.items)
        if (id.type == JsonValue::Type::String) ids.push_back(id.text);
    return ids;
}

StoredInstance OrthancArchive::store(const std::string& dicomFile) const {
    const JsonValue answer = orbelin_gate::parseJson(api_.post("/instances", dicomFile));
    return {member(answer, "ID", "POST /instances"), member(answer, "ParentStudy", "POST /instances")};
}

void OrthancArchive::remove(const std::string& id) const {
    api_.remove(instanceUri(id));
}

std::optional<std::string> OrthancArchive::state(const std::string& id) const {
    return api_.get(stateUri(id));
}

void OrthancArchive::setState(const std::string& id, const std::string& state) const {
    api_.put(stateUri(id), state);
}

void OrthancArchive::clearState(const std::string& id) const {
    api_.remove(stateUri(id));
}

void OrthancArchive::log(Severity severity, const std::string& message) const {
    switch (severity) {
        case Severity::Info: return api_.info(message);
        case Severity::Warning: return api_.warning(message);
        case Severity::Error: return api_.error(message);
    }
}

}  // namespace orbelin_archive
