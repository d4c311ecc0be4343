#include "platform/pulse/pulsesources.h"

#include <pulse/pulseaudio.h>

#include "platform/pulse/pulsecontext.h"

namespace tarvo::platform::pulse {
namespace {

// What the introspection callbacks fill in; they run on the main loop's thread.
struct Query {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<SourceInfo> sources;
    std::string defaultSource;
    bool sourcesDone = false;
    bool serverDone = false;
    bool failed = false;
};

void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto& query = *static_cast<Query*>(userdata);
    if (eol < 0) query.failed = true;
    if (eol != 0) {
        query.sourcesDone = true;
        pa_threaded_mainloop_signal(query.loop, 0);
        return;
    }
    SourceInfo source;
    source.name = info->name ? info->name : "";
    source.description = info->description ? info->description : "";
    source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    query.sources.push_back(std::move(source));
}

void onServer(pa_context*, const pa_server_info* info, void* userdata) {
    auto& query = *static_cast<Query*>(userdata);
    if (info == nullptr) {
        query.failed = true;
    } else if (info->default_source_name) {
        query.defaultSource = info->default_source_name;
    }
    query.serverDone = true;
    pa_threaded_mainloop_signal(query.loop, 0);
}

// Waits for an operation while the context stays usable; false when it broke off.
bool wait(pa_context* context, pa_threaded_mainloop* loop, pa_operation* operation,
          const bool& done) {
    if (operation == nullptr) return false;
    while (!done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        pa_threaded_mainloop_wait(loop);
    }
    pa_operation_unref(operation);
    return done;
}

}  // namespace

std::optional<std::vector<SourceInfo>> listSources(const std::string& clientName) {
    PulseContext connection(clientName);
    PulseContext::Lock lock(connection);
    pa_context* context = connection.connected();
    if (context == nullptr) return std::nullopt;
    Query query;
    query.loop = connection.mainloop();
    if (!wait(context, query.loop, pa_context_get_server_info(context, onServer, &query),
              query.serverDone) ||
        !wait(context, query.loop, pa_context_get_source_info_list(context, onSource, &query),
              query.sourcesDone) ||
        query.failed) {
        return std::nullopt;
    }
    for (SourceInfo& source : query.sources) source.isDefault = source.name == query.defaultSource;
    return query.sources;
}

}  // namespace tarvo::platform::pulse
