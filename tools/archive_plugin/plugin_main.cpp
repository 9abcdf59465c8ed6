// The Orthanc plugin: Orthanc's entry points. The storage callback only
// hands the new instance's identifier to the workers, so storing never waits
// for the gate. The workers stop on Orthanc's stop event, while its database
// still answers, so that the segmentations in their hands are finished.
#include "archive_plugin/archive_api.h"
#include "archive_plugin/archive_status.h"
#include "archive_plugin/callback_barrier.h"
#include "archive_plugin/gate_worker.h"
#include "archive_plugin/orthanc_archive.h"
#include "archive_plugin/plugin_settings.h"
#include "archive_plugin/rest_routes.h"
#include "archive_plugin/tool_engine.h"
#include "gate/common/outline_sensitivity.h"
#include "orbelin.h"

#include <opencv2/core/utility.hpp>
#include <orthanc/OrthancCPlugin.h>

#include <exception>
#include <memory>

namespace {

using namespace orbelin_archive;

constexpr char kPluginName[] = "orbelin";

std::unique_ptr<ArchiveApi> api;
std::unique_ptr<OrthancArchive> archive;
std::unique_ptr<ToolEngine> engine;
std::unique_ptr<ArchiveStatus> status;
std::unique_ptr<GateWorker> worker;
std::unique_ptr<RequestThread> requests;
// Requests of POST /orbelin/gate that may wait for their turn.
constexpr size_t kWaitingRequests = 8;

OrthancPluginErrorCode onStored(const OrthancPluginDicomInstance*, const char* instanceId) {
    // Only an allocation can fail here; the instance stays stored, and is
    // looked at again at the next start.
    return guard("an instance not queued", [&] { worker->stored(instanceId); });
}

OrthancPluginErrorCode onChange(OrthancPluginChangeType change, OrthancPluginResourceType, const char*) {
    return guard("Orthanc's change", [&] {
        // The REST API serves once Orthanc has started: then the archive can be looked over.
        if (change == OrthancPluginChangeType_OrthancStarted) worker->lookOverArchive();
        if (change == OrthancPluginChangeType_OrthancStopped) worker->stop();
    });
}

}  // namespace

extern "C" {

ORTHANC_PLUGINS_API int32_t OrthancPluginInitialize(OrthancPluginContext* context) {
    if (!OrthancPluginCheckVersion(context)) {
        OrthancPluginLogError(context, "orbelin: this Orthanc is older than the plugin SDK it was built with");
        return -1;
    }
    try {
        // OpenCV would start a pool of threads, one a core, inside Orthanc
        // the first time the tool's code converts a frame; the plugin's work
        // runs on its own threads alone. Nothing else in Orthanc uses OpenCV.
        cv::setNumThreads(0);
        api = std::make_unique<ArchiveApi>(context);
        archive = std::make_unique<OrthancArchive>(*api);
        installBarrier(*api);
        const PluginSettings settings = readSettings(*api);
        orbelin_gate::CheckSettings checks;
        if (settings.sensitivity) checks.sensitivityLimitMm = orbelin_gate::kDefaultSensitivityLimitMm;
        engine = std::make_unique<ToolEngine>(checks);
        status = std::make_unique<ArchiveStatus>();
        OrthancPluginSetDescription(context, "Places the Doppler sample gate when a segmentation arrives and "
                                             "stores the report and the presentation state in the image's study.");
        requests = std::make_unique<RequestThread>(kWaitingRequests);
        requests->start();
        RouteContext routes{api.get(), archive.get(), engine.get(), status.get(), nullptr, requests.get()};
        if (settings.problem.empty()) {
            worker = std::make_unique<GateWorker>(*archive, *engine, *status, settings.queueCapacity, settings.workers);
            worker->start();
            routes.worker = worker.get();
            OrthancPluginRegisterOnStoredInstanceCallback(context, onStored);
            OrthancPluginRegisterOnChangeCallback(context, onChange);
        } else {
            // The routes still answer; the segmentations are left alone until it is fixed.
            status->problem("", settings.problem);
            api->error("orbelin: " + settings.problem + "; segmentations are not processed as they arrive");
        }
        registerRoutes(routes);
        api->info("orbelin: plugin ready, queue of " + std::to_string(settings.queueCapacity) + " objects, " +
                  std::to_string(settings.workers) + (settings.workers == 1 ? " worker" : " workers") +
                  (settings.sensitivity ? ", outline sensitivity tried" : ""));
    } catch (const std::exception& e) {
        OrthancPluginLogError(context, (std::string("orbelin: cannot start: ") + e.what()).c_str());
        return -1;
    }
    return 0;
}

ORTHANC_PLUGINS_API void OrthancPluginFinalize() {
    if (worker) worker->stop();
    if (requests) requests->stop();
    worker.reset();
    requests.reset();
}

ORTHANC_PLUGINS_API const char* OrthancPluginGetName() {
    return kPluginName;
}

ORTHANC_PLUGINS_API const char* OrthancPluginGetVersion() {
    return ORBELIN_VERSION_STRING;
}

}  // extern "C"
