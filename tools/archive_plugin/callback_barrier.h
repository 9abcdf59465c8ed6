#pragma once
// The one barrier between Orthanc and the plugin: every callback Orthanc
// calls (the REST routes, the storage and change callbacks) runs inside one
// of these, so that nothing thrown reaches Orthanc. A route's failure is
// answered as {"error": "..."} with the status its kind calls for; a
// callback's is logged.
#include "archive_plugin/archive_api.h"

#include <orthanc/OrthancCPlugin.h>

#include <exception>

namespace orbelin_archive {

// What the barriers answer and log through; set once, before any callback is registered.
void installBarrier(const ArchiveApi& api);

// The failure as its answer: RequestError 400, ArchiveError 404,
// orbelin_gate::InputError 422, BusyError 503, anything else 500.
OrthancPluginErrorCode answerFailure(OrthancPluginRestOutput* output, std::exception_ptr failure) noexcept;
OrthancPluginErrorCode logFailure(const char* where, std::exception_ptr failure) noexcept;

using Route = void (*)(OrthancPluginRestOutput* output, const OrthancPluginHttpRequest& request);

template <Route route>
OrthancPluginErrorCode protect(OrthancPluginRestOutput* output, const char*,
                               const OrthancPluginHttpRequest* request) noexcept {
    try {
        route(output, *request);
        return OrthancPluginErrorCode_Success;
    } catch (...) {
        return answerFailure(output, std::current_exception());
    }
}

// For the storage and change callbacks: `work` returns nothing.
template <typename Work>
OrthancPluginErrorCode guard(const char* where, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        return logFailure(where, std::current_exception());
    }
    return OrthancPluginErrorCode_Success;
}

}  // namespace orbelin_archive
