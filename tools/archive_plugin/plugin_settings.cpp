#include "archive_plugin/plugin_settings.h"

#include "archive_plugin/gate_worker.h"
#include "gate/common/input_error.h"
#include "gate/inputs/json_value.h"

#include <optional>

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

// Far more than a burst of segmentations needs; each waiting entry is an identifier.
constexpr int32_t kMaxQueueCapacity = 1 << 20;

std::string configurationText(OrthancPluginContext* context) {
    char* text = OrthancPluginGetConfiguration(context);
    if (!text) throw ArchiveError("Orthanc gives no configuration");
    std::string copy(text);
    OrthancPluginFreeString(context, text);
    return copy;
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
        const JsonValue* capacity = own->member("QueueCapacity");
        const std::optional<int32_t> n = capacity ? capacity->asInt32() : std::nullopt;
        if (capacity && (!n || *n < 1 || *n > kMaxQueueCapacity))
            s.problem = "\"Orbelin\": \"QueueCapacity\" must be a whole number from 1 to " +
                        std::to_string(kMaxQueueCapacity);
        else if (n)
            s.queueCapacity = static_cast<size_t>(*n);
    }
    return s;
}

}  // namespace orbelin_archive
