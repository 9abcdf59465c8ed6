#pragma once
// The plugin's REST routes, registered through Orthanc so that its
// authentication and access settings apply to them:
//   POST /orbelin/gate    {"image": ID, "segmentation": ID} -> the command line's JSON
//   POST /orbelin/redo    {"segmentation": ID} -> {"segmentation": ID, "state": ...}:
//                         done again, its report and presentation state replaced
//   GET  /orbelin/status  -> the queue, the counts and the last problems
// None takes a file path: instances are named by Orthanc's identifiers.
#include "archive_plugin/archive.h"
#include "archive_plugin/archive_api.h"
#include "archive_plugin/archive_status.h"
#include "archive_plugin/gate_engine.h"
#include "archive_plugin/gate_worker.h"
#include "archive_plugin/request_thread.h"

namespace orbelin_archive {

// What the routes answer from; set once before they are registered, for the
// life of the plugin.
struct RouteContext {
    const ArchiveApi* api = nullptr;
    const Archive* archive = nullptr;
    const GateEngine* engine = nullptr;
    const ArchiveStatus* status = nullptr;
    GateWorker* worker = nullptr;  // none when automatic processing is off
    RequestThread* requests = nullptr;
};

void registerRoutes(const RouteContext& context);

}  // namespace orbelin_archive
