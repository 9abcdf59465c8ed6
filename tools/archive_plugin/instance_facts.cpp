#include "archive_plugin/instance_facts.h"

#include "gate/common/input_error.h"
#include "gate/inputs/json_value.h"

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

constexpr char kSegmentationStorage[] = "1.2.840.10008.5.1.4.1.1.66.4";

std::string text(const JsonValue& object, const char* key) {
    const JsonValue* v = object.member(key);
    return v && v->type == JsonValue::Type::String ? v->text : std::string();
}

// The items of a sequence; none when the tag is missing or not a sequence.
const std::vector<JsonValue>& items(const JsonValue& object, const char* key) {
    static const std::vector<JsonValue> none;
    const JsonValue* v = object.member(key);
    return v && v->type == JsonValue::Type::Array ? v->items : none;
}

// Per frame, the images it was derived from (the Derivation Image functional
// group, shared or per frame); else the instances the object names as its
// references.
std::set<std::string> segmentedImages(const JsonValue& tags) {
    std::set<std::string> found;
    const auto addDerivations = [&](const JsonValue& group) {
        for (const JsonValue& derivation : items(group, "DerivationImageSequence"))
            for (const JsonValue& source : items(derivation, "SourceImageSequence"))
                if (const std::string uid = text(source, "ReferencedSOPInstanceUID"); !uid.empty()) found.insert(uid);
    };
    for (const JsonValue& group : items(tags, "PerFrameFunctionalGroupsSequence")) addDerivations(group);
    for (const JsonValue& group : items(tags, "SharedFunctionalGroupsSequence")) addDerivations(group);
    if (!found.empty()) return found;
    for (const JsonValue& series : items(tags, "ReferencedSeriesSequence"))
        for (const JsonValue& instance : items(series, "ReferencedInstanceSequence"))
            if (const std::string uid = text(instance, "ReferencedSOPInstanceUID"); !uid.empty()) found.insert(uid);
    return found;
}

}  // namespace

InstanceFacts instanceFacts(const std::string& simplifiedTagsJson) {
    const JsonValue tags = orbelin_gate::parseJson(simplifiedTagsJson);
    if (tags.type != JsonValue::Type::Object) throw orbelin_gate::InputError("the instance's tags are not an object");
    InstanceFacts f;
    f.sopClassUid = text(tags, "SOPClassUID");
    f.sopInstanceUid = text(tags, "SOPInstanceUID");
    f.manufacturer = text(tags, "Manufacturer");
    f.modelName = text(tags, "ManufacturerModelName");
    f.segmentation = f.sopClassUid == kSegmentationStorage;
    if (f.segmentation) f.segmentedImages = segmentedImages(tags);
    return f;
}

}  // namespace orbelin_archive
