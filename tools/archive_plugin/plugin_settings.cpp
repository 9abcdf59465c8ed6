#include "archive_plugin/plugin_settings.h"

#include "archive_plugin/orthanc_archive.h"
#include "gate/common/input_error.h"
#include "gate/inputs/json_value.h"

#include <optional>

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

// Far more than a burst of segmentations needs; each waiting entry is an identifier.
constexpr int32_t kMaxQueueCapacity = 1 << 20;
// Each worker holds a loop's frames and DCMTK's objects of it; past the
// cores a machine for an archive has, more only wait for each other.
constexpr int32_t kMaxWorkers = 16;

std::string configurationText(OrthancPluginContext* context) {
    char* text = OrthancPluginGetConfiguration(context);
    if (!text) throw ArchiveError("Orthanc gives no configuration");
    std::string copy(text);
    OrthancPluginFreeString(context, text);
    return copy;
}

// The whole number under `key`, from 1 to `max`; nothing when it is not
// there, or when it is not such a number, which `problem` then says.
std::optional<int32_t> setting(const JsonValue& own, const char* key, int32_t max, std::string& problem) {
    const JsonValue* v = own.member(key);
    if (!v) return std::nullopt;
    const std::optional<int32_t> n = v->asInt32();
    if (n && *n >= 1 && *n <= max) return n;
    problem = std::string("\"Orbelin\": \"") + key + "\" must be a whole number from 1 to " + std::to_string(max);
    return std::nullopt;
}

// true or false under `key`; nothing when it is not there, or when it is
// something else, which `problem` then says.
std::optional<bool> flag(const JsonValue& own, const char* key, std::string& problem) {
    const JsonValue* v = own.member(key);
    if (!v) return std::nullopt;
    if (v->type == JsonValue::Type::Bool) return v->boolean;
    problem = std::string("\"Orbelin\": \"") + key + "\" must be true or false";
    return std::nullopt;
}

}  // namespace

PluginSettings readSettings(const ArchiveApi& api) {
    PluginSettings s;
    JsonValue configuration;
    try {
        configuration = orbelin_gate::parseJson(configurationText(api.context()));
    } catch (const orbelin_gate::InputError& e) {
        throw ArchiveError(std::string("Orthanc's configuration cannot be read: ") + e.what());
    }
    const JsonValue* metadata = configuration.member("UserMetadata");
    if (!metadata || !metadata->member(kStateMetadata))
        s.problem = std::string("the configuration's \"UserMetadata\" does not declare \"") + kStateMetadata +
                    "\", where the plugin records what it did with each segmentation";
    if (const JsonValue* own = configuration.member("Orbelin")) {
        if (const std::optional<int32_t> n = setting(*own, "QueueCapacity", kMaxQueueCapacity, s.problem))
            s.queueCapacity = static_cast<size_t>(*n);
        if (const std::optional<int32_t> n = setting(*own, "Workers", kMaxWorkers, s.problem))
            s.workers = static_cast<unsigned>(*n);
        if (const std::optional<bool> on = flag(*own, "Sensitivity", s.problem)) s.sensitivity = *on;
    }
    return s;
}

}  // namespace orbelin_archive
