#include "archive_plugin/rest_routes.h"

#include "archive_plugin/callback_barrier.h"
#include "archive_plugin/gate_request.h"
#include "gate/outputs/json_out.h"

namespace orbelin_archive {

namespace {

RouteContext routes;

void answerJson(OrthancPluginRestOutput* output, const std::string& json) {
    OrthancPluginAnswerBuffer(routes.api->context(), output, json.data(), static_cast<uint32_t>(json.size()),
                              "application/json");
}

bool allowed(OrthancPluginRestOutput* output, const OrthancPluginHttpRequest& request,
             OrthancPluginHttpMethod method, const char* name) {
    if (request.method == method) return true;
    OrthancPluginSendMethodNotAllowed(routes.api->context(), output, name);
    return false;
}

// The body as bytes: it is read on the request thread, never on Orthanc's.
std::string bodyOf(const OrthancPluginHttpRequest& request) {
    if (request.bodySize > kMaxRequestBytes)
        throw RequestError("the request is larger than " + std::to_string(kMaxRequestBytes) + " bytes");
    return std::string(static_cast<const char*>(request.body), request.bodySize);
}

void gate(OrthancPluginRestOutput* output, const OrthancPluginHttpRequest& request) {
    if (!allowed(output, request, OrthancPluginHttpMethod_Post, "POST")) return;
    const std::string body = bodyOf(request);
    answerJson(output, routes.requests->run<std::string>([&] {
        const GateRequest ids = parseGateRequest(body);
        return routes.engine->run(routes.archive->fetch(ids.image), routes.archive->fetch(ids.segmentation), nullptr)
            .json;
    }));
}

void redo(OrthancPluginRestOutput* output, const OrthancPluginHttpRequest& request) {
    if (!allowed(output, request, OrthancPluginHttpMethod_Post, "POST")) return;
    if (!routes.worker) throw BusyError("segmentations are not processed: see the plugin's problem in its status");
    const std::string body = bodyOf(request);
    answerJson(output, routes.requests->run<std::string>([&] {
        const std::string id = parseRedoRequest(body);
        const std::optional<std::string> state = routes.worker->redo(id);
        return orbelin_gate::JsonObject()
            .add("segmentation", orbelin_gate::jsonString(id))
            .add("state", state ? orbelin_gate::jsonString(*state) : orbelin_gate::jsonNull())
            .str();
    }));
}

void status(OrthancPluginRestOutput* output, const OrthancPluginHttpRequest& request) {
    if (!allowed(output, request, OrthancPluginHttpMethod_Get, "GET")) return;
    const size_t length = routes.worker ? routes.worker->queueLength() : 0;
    const size_t capacity = routes.worker ? routes.worker->queueCapacity() : 0;
    const size_t inHand = routes.worker ? routes.worker->inHand() : 0;
    answerJson(output, routes.status->json(length, capacity, inHand));
}

}  // namespace

void registerRoutes(const RouteContext& context) {
    routes = context;
    // Without Orthanc's REST lock: a loop takes a while, and other requests go on meanwhile.
    OrthancPluginRegisterRestCallbackNoLock(context.api->context(), "/orbelin/gate", protect<gate>);
    OrthancPluginRegisterRestCallbackNoLock(context.api->context(), "/orbelin/redo", protect<redo>);
    OrthancPluginRegisterRestCallbackNoLock(context.api->context(), "/orbelin/status", protect<status>);
}

}  // namespace orbelin_archive
