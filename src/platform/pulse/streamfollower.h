#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "platform/mci/audioio.h"

struct pa_context;
struct pa_operation;
struct pa_server_info;
struct pa_source_info;
struct pa_stream;

namespace tarvo::platform::pulse {

class SelectedSource;

// Keeps one record stream on the source it should record from, and says how its source
// changed. The target is the source chosen for the program (SelectedSource) or, without a
// choice, the one the stream first recorded. When the target goes away the stream is
// displaced: it records what the server gives it (its default source, followed as the
// default changes; every such change is told as the target gone) until the target is back.
// A move made by another program while the stream is on its target and that source is still
// there is respected: the new source becomes the target.
//
// The follower never moves the stream: tick() asks its owner to open a new stream on the
// source, by name, and the owner attaches it once ready. A move is what a session manager
// remembers (WirePlumber 0.4 keeps it as the program's routing rule, whatever the stream's
// properties ask), and it would decide where the program's later streams go.
//
// Every call is made with the main loop's lock held and returns at once: questions to the
// server are sent and their answers handled in callbacks. change() may be read from any
// thread.
class StreamFollower {
public:
    explicit StreamFollower(SelectedSource* selected);
    ~StreamFollower();
    StreamFollower(const StreamFollower&) = delete;
    StreamFollower& operator=(const StreamFollower&) = delete;

    // A new stream is ready (its first, or one opened again after a loss or on a new source).
    // `wanted`: the source the stream was asked to record ("" for the server's default).
    void attach(pa_context* context, pa_stream* stream, const std::string& wanted);
    // The stream is gone; questions still out are cancelled.
    void detach();
    // From the stream's moved callback.
    void onMoved();
    // Called by the stream's owner while a stream is attached: the capture's keeper every
    // 100 ms (250 ms when calm), the visualiser's input every 250 ms. The timeouts below are
    // kept on the steady clock; the pace only decides how soon they are seen. A source to
    // open a new stream on, by name, in place of this one (attached once ready), or none.
    std::optional<std::string> tick();
    // The new stream tick() asked for could not be opened: the stream goes on where it is.
    void reopenFailed();

    // The source the stream should record from ("" : the server's default).
    std::string target() const { return target_; }
    // The source recorded from now; empty without a stream.
    std::string current() const { return current_; }
    mci::SourceChange change() const;

    // Nothing under way: no new stream due or awaited, not displaced, no question out, so
    // that tick() has nothing due until the selection changes.
    bool settled() const {
        return reopenSource_.empty() && reopenReason_ == mci::SourceChangeKind::None &&
               !displaced_ && questions_.empty();
    }

    static constexpr auto kLookInterval = std::chrono::milliseconds(500);

private:
    struct Question;
    // Sends a question of this kind (with the sources it is about) to the server.
    enum class Asking { OldSource, Target, Defaults };
    void send(Asking what, const std::string& from = {}, const std::string& to = {});
    void answered(Question* question);
    static void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata);
    static void onServer(pa_context*, const pa_server_info* info, void* userdata);
    void reopenOn(const std::string& source, mci::SourceChangeKind reason);
    void record(mci::SourceChangeKind kind, const std::string& from, const std::string& to);

    SelectedSource* const selected_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string target_;
    std::string current_;
    std::string lastSelected_;
    bool displaced_ = false;
    std::chrono::steady_clock::time_point nextLook_{};
    // A new stream to ask of the owner at the next tick, on this source; then, until it is
    // attached: why, and from which source (for a target gone).
    std::string reopenSource_;
    mci::SourceChangeKind reopenReason_ = mci::SourceChangeKind::None;
    std::string reopenFrom_;
    std::list<Question> questions_;  // sent, not answered yet

    mutable std::mutex changeMutex_;
    mci::SourceChange change_;
};

}  // namespace tarvo::platform::pulse
