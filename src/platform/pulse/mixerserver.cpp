/*
 * Turns the mixer's queries, volume changes and port changes into asynchronous requests to the
 * sound server, and waits for their callbacks with the connection's lock held. Each public method
 * takes the lock and gets a connected context; with none it fails. It then starts its operations
 * with a stack Reply as userdata and calls wait. wait counts the replies, bounds the wait by
 * kReplyTimeoutUs and cancels whatever is still running. A timeout sets silent_, which takeSilence
 * hands on and clears. The volume setters make two rounds: a read of the current volume, then a
 * set built from it.
 */
#include "platform/pulse/mixerserver.h"

#include <pulse/pulseaudio.h>

#include "platform/pulse/pulsecontext.h"

#include <utility>

namespace tarvo::platform::pulse {
namespace {

// What the callbacks of one request fill in; they run on the main loop's thread.
struct Reply {
    // pending starts at the number of operations the caller is about to send, and done() counts it
    // down to zero.
    Reply(pa_threaded_mainloop* mainloop, int replies) : loop(mainloop), pending(replies) {}

    pa_threaded_mainloop* loop = nullptr;
    int pending = 0;  // replies still to come
    bool failed = false;
    ServerState state;
    // The current volume of the sink or source being set.
    std::optional<pa_cvolume> volume;

    // Called once per operation, by its final callback (the list end or the result), so pending
    // reaches zero only after every operation has ended; the signal wakes the thread blocked in
    // waitUntil.
    void done() {
        --pending;
        pa_threaded_mainloop_signal(loop, 0);
    }
};

// Copies only the channels in use: a stereo volume gives two values.
std::vector<std::uint32_t> values(const pa_cvolume& volume) {
    return {volume.values, volume.values + volume.channels};
}

std::string text(const char* value) {
    return value ? value : "";
}

// A null info marks the query failed, but done() still counts the reply so the wait can end.
void onServer(pa_context*, const pa_server_info* info, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    if (info) {
        reply.state.defaultSink = text(info->default_sink_name);
        reply.state.defaultSource = text(info->default_source_name);
    } else {
        reply.failed = true;
    }
    reply.done();
}

// A list callback runs once per item with eol 0, then once more with eol nonzero; only that last
// call counts as the reply, and a negative eol marks failure. Each item also stores its volume in
// reply.volume, so a by-name query leaves the found sink's volume there and leaves it empty when
// no sink matched.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    if (eol != 0) {
        if (eol < 0) reply.failed = true;
        reply.done();
        return;
    }
    reply.state.sinks.push_back({text(info->name), text(info->description),
                                 text(info->monitor_source_name), values(info->volume)});
    reply.volume = info->volume;
}

void onSource(pa_context* context, const pa_source_info* info, int eol, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    if (eol != 0) {
        if (eol < 0) reply.failed = true;
        reply.done();
        return;
    }
    SourceState source;
    source.index = info->index;
    source.name = text(info->name);
    source.description = text(info->description);
    source.monitorOf = text(info->monitor_of_sink_name);
    // When the server gives a monitor sink index but no name, that index in decimal fills
    // monitorOf, so a monitor source never has it empty.
    if (info->monitor_of_sink != PA_INVALID_INDEX && source.monitorOf.empty())
        source.monitorOf = std::to_string(info->monitor_of_sink);
    source.formFactor = text(pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR));
    // The port type is read only from protocol version 34 on; older servers give
    // PA_DEVICE_PORT_TYPE_UNKNOWN, which matches PortState's 0.
    const bool typed = pa_context_get_server_protocol_version(context) >= 34;
    // The loop stops at n_ports, and also at a null ports array or a null entry.
    for (std::uint32_t i = 0; i < info->n_ports && info->ports && info->ports[i]; ++i) {
        const pa_source_port_info* port = info->ports[i];
        source.ports.push_back({text(port->name), text(port->description),
                                typed ? port->type : std::uint32_t{PA_DEVICE_PORT_TYPE_UNKNOWN},
                                port->available == PA_PORT_AVAILABLE_NO});
    }
    if (info->active_port) source.activePort = text(info->active_port->name);
    source.volume = values(info->volume);
    reply.state.sources.push_back(std::move(source));
    reply.volume = info->volume;
}

void onRecordStream(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    if (eol != 0) {
        if (eol < 0) reply.failed = true;
        reply.done();
        return;
    }
    reply.state.recordStreams.push_back({info->index, info->source});
}

// A zero success marks the request failed; the reply is counted either way.
void onSuccess(pa_context*, int success, void* userdata) {
    auto& reply = *static_cast<Reply*>(userdata);
    if (!success) reply.failed = true;
    reply.done();
}

// Waits, with the lock held, for the replies counted in `reply.pending`; an operation
// that could not be sent counts as failed. Operations still running at the timeout are
// cancelled, so that no callback reaches `reply` afterwards.
bool wait(PulseContext& context, Reply& reply, std::initializer_list<pa_operation*> operations,
          bool& silent) {
    // A null operation was never sent and gets no callback, so its reply is taken off pending here
    // and the result is false. Example: state() starts with pending 4; if one query fails to send,
    // wait looks for the other three.
    bool sent = true;
    for (pa_operation* operation : operations) {
        if (!operation) {
            sent = false;
            --reply.pending;
        }
    }
    const bool answered =
        context.waitUntil([&reply] { return reply.pending <= 0; }, MixerServer::kReplyTimeoutUs);
    // silent is set only by a timeout, never by a failed reply; the caller reads it through
    // takeSilence.
    if (!answered) silent = true;
    for (pa_operation* operation : operations) {
        if (!operation) continue;
        // Cancelling the running operations keeps their callbacks away from reply, which lives on
        // the caller's stack; each operation is then unreferenced, whether it ended or was
        // cancelled.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    return sent && answered && !reply.failed;
}

// With keepBalance, pa_cvolume_scale gives the loudest channel the first value and scales the
// others in proportion: current 0x8000/0x4000 with 0x10000 gives 0x10000/0x8000. Otherwise each
// channel that has a new value takes it, extra values are ignored, and channels without one keep
// their level.
pa_cvolume target(const pa_cvolume& current, const std::vector<std::uint32_t>& volume,
                  bool keepBalance) {
    pa_cvolume result = current;
    if (keepBalance && !volume.empty()) {
        pa_cvolume_scale(&result, volume.front());
        return result;
    }
    for (std::uint8_t c = 0; c < result.channels && c < volume.size(); ++c)
        result.values[c] = volume[c];
    return result;
}

}  // namespace

MixerServer::MixerServer(PulseContext& context) : context_(context) {}

// The four queries share one Reply, so any failure or timeout gives nullopt rather than a partial
// state.
std::optional<ServerState> MixerServer::state() {
    PulseContext::Lock lock(context_);
    pa_context* context = context_.connected();
    if (!context) return std::nullopt;
    Reply reply{context_.mainloop(), 4};
    if (!wait(context_, reply,
              {pa_context_get_server_info(context, onServer, &reply),
               pa_context_get_sink_info_list(context, onSink, &reply),
               pa_context_get_source_info_list(context, onSource, &reply),
               pa_context_get_source_output_info_list(context, onRecordStream, &reply)},
              silent_))
        return std::nullopt;
    return reply.state;
}

bool MixerServer::setSinkVolume(const std::string& sink, const std::vector<std::uint32_t>& volume,
                                bool keepBalance) {
    PulseContext::Lock lock(context_);
    pa_context* context = context_.connected();
    if (!context) return false;
    // The current volume is read first so target keeps the channel count and, with keepBalance,
    // the balance. A sink that is not found leaves current.volume empty, and the call fails
    // without setting anything.
    Reply current{context_.mainloop(), 1};
    if (!wait(context_, current,
              {pa_context_get_sink_info_by_name(context, sink.c_str(), onSink, &current)},
              silent_) ||
        !current.volume)
        return false;
    const pa_cvolume wanted = target(*current.volume, volume, keepBalance);
    Reply set{context_.mainloop(), 1};
    return wait(
        context_, set,
        {pa_context_set_sink_volume_by_name(context, sink.c_str(), &wanted, onSuccess, &set)},
        silent_);
}

bool MixerServer::setSourceVolume(const std::string& source,
                                  const std::vector<std::uint32_t>& volume, bool keepBalance) {
    PulseContext::Lock lock(context_);
    pa_context* context = context_.connected();
    if (!context) return false;
    Reply current{context_.mainloop(), 1};
    if (!wait(context_, current,
              {pa_context_get_source_info_by_name(context, source.c_str(), onSource, &current)},
              silent_) ||
        !current.volume)
        return false;
    const pa_cvolume wanted = target(*current.volume, volume, keepBalance);
    Reply set{context_.mainloop(), 1};
    return wait(
        context_, set,
        {pa_context_set_source_volume_by_name(context, source.c_str(), &wanted, onSuccess, &set)},
        silent_);
}

// One round: the port switch itself, with its success reply.
bool MixerServer::setSourcePort(const std::string& source, const std::string& port) {
    PulseContext::Lock lock(context_);
    pa_context* context = context_.connected();
    if (!context) return false;
    Reply reply{context_.mainloop(), 1};
    return wait(context_, reply,
                {pa_context_set_source_port_by_name(context, source.c_str(), port.c_str(),
                                                    onSuccess, &reply)},
                silent_);
}

// Reports whether any wait timed out since the last call, and clears the flag.
bool MixerServer::takeSilence() {
    return std::exchange(silent_, false);
}

}  // namespace tarvo::platform::pulse
