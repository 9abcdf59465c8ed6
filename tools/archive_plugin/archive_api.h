#pragma once
// Orthanc's REST API as the plugin calls it from its own threads: answers as
// strings, the SDK's buffers freed on every path, a failure as an exception
// naming the call.
#include "archive_plugin/archive.h"

#include <orthanc/OrthancCPlugin.h>

#include <optional>
#include <string>

namespace orbelin_archive {

class ArchiveApi {
public:
    explicit ArchiveApi(OrthancPluginContext* context) : context_(context) {}

    // Nothing when the resource does not exist; throws ArchiveError on any other failure.
    std::optional<std::string> get(const std::string& uri) const;
    std::string post(const std::string& uri, const std::string& body) const;
    void put(const std::string& uri, const std::string& body) const;
    // Nothing happens when the resource does not exist.
    void remove(const std::string& uri) const;

    void info(const std::string& message) const;
    void warning(const std::string& message) const;
    void error(const std::string& message) const;

    OrthancPluginContext* context() const { return context_; }

private:
    OrthancPluginContext* context_;
};

}  // namespace orbelin_archive
