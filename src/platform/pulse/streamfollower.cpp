/*
 * Tracks which source one record stream records from, and turns each change into a counted
 * SourceChange. attach() and onMoved() compare the stream's device name with the previous one and
 * with the target. Where the cause of a move is unclear, send() puts a question to the server, and
 * answered() handles the reply from onSource() or onServer(). When the stream belongs on another
 * source, reopenOn() stores a request that the next tick() hands to the owner, who answers with
 * attach() on the new stream or with reopenFailed(). detach() cancels every question still out.
 */
#include "platform/pulse/streamfollower.h"

#include <pulse/pulseaudio.h>

#include "platform/pulse/selectedsource.h"

#include <utility>

namespace tarvo::platform::pulse {

using Clock = std::chrono::steady_clock;

// A question sent to the server; its answer arrives in a callback on the main loop.
struct StreamFollower::Question {
    StreamFollower* self = nullptr;
    Asking what = Asking::Target;
    std::string from;  // OldSource: the source the stream left
    std::string to;    // OldSource: the source it records now
    // Set by onSource() when any source info arrives before the end of the list; still false at
    // the end means there is no such source.
    bool found = false;
    // Filled by onServer() for a Defaults question; stays empty when the server names no default.
    std::string defaultSource;
    // Kept until the answer comes: answered() drops the reference, detach() cancels it.
    pa_operation* operation = nullptr;
};

namespace {

// Empty when there is no stream or the server gives no device name; the callers take empty as
// "unknown" and tell no change for it.
std::string deviceName(pa_stream* stream) {
    const char* name = stream ? pa_stream_get_device_name(stream) : nullptr;
    return name ? name : "";
}

}  // namespace

StreamFollower::StreamFollower(SelectedSource* selected) : selected_(selected) {}

StreamFollower::~StreamFollower() {
    detach();
}

mci::SourceChange StreamFollower::change() const {
    std::lock_guard lock(changeMutex_);
    return change_;
}

void StreamFollower::record(mci::SourceChangeKind kind, const std::string& from,
                            const std::string& to) {
    // Nothing is told when both sides are the same source. Otherwise the count grows by one, so a
    // reader of change() can tell a new change from the last one it saw even when the sources
    // repeat.
    if (from == to) return;
    std::lock_guard lock(changeMutex_);
    change_ = mci::SourceChange{change_.count + 1, kind, from, to};
}

void StreamFollower::attach(pa_context* context, pa_stream* stream, const std::string& wanted) {
    context_ = context;
    stream_ = stream;
    // detach() leaves current_ alone, so this is the source the previous stream recorded, or empty
    // on the first attach.
    const std::string before = current_;
    current_ = deviceName(stream);
    const std::string selected = selected_ ? selected_->name() : "";
    // A selection made while no stream was attached becomes the target here; an emptied selection
    // keeps the old target.
    if (selected != lastSelected_ && !selected.empty()) target_ = selected;
    lastSelected_ = selected;
    // Without any target yet, the source asked for, else whatever the server gave: a first stream
    // on the default makes that source the target.
    if (target_.empty()) target_ = wanted.empty() ? current_ : wanted;
    displaced_ = current_ != target_;
    // Lets the first tick() of a displaced stream ask about the target at once.
    nextLook_ = Clock::now();
    reopenSource_.clear();
    // detach() does not clear reopenReason_, so the stream opened on the follower's request is
    // recognised here.
    if (reopenReason_ != mci::SourceChangeKind::None) {
        // A stream opened on the follower's request.
        const mci::SourceChangeKind reason = reopenReason_;
        reopenReason_ = mci::SourceChangeKind::None;
        if (!displaced_ || reason == mci::SourceChangeKind::Gone) {
            record(reason, reason == mci::SourceChangeKind::Gone ? reopenFrom_ : before, current_);
            return;
        }
    }
    // Back after a loss (the server ended, or the source did) on another source than before:
    // the target again, or a stand-in for it.
    if (before.empty() || current_ == before) return;
    if (displaced_) {
        record(mci::SourceChangeKind::Gone, target_, current_);
    } else {
        record(mci::SourceChangeKind::Back, before, current_);
    }
}

void StreamFollower::detach() {
    // Each pending operation is cancelled, so its callback does not run after its Question is
    // destroyed, and then its reference is dropped.
    for (Question& question : questions_) {
        if (!question.operation) continue;
        pa_operation_cancel(question.operation);
        pa_operation_unref(question.operation);
    }
    questions_.clear();
    context_ = nullptr;
    stream_ = nullptr;
    reopenSource_.clear();
}

void StreamFollower::send(Asking what, const std::string& from, const std::string& to) {
    // Without a connection and a stream nothing is asked; the question is dropped, not queued.
    if (!context_ || !stream_) return;
    // The list element's address is the callback's userdata. std::list keeps it valid while other
    // questions are added or removed.
    Question& sent = questions_.emplace_back();
    sent.self = this;
    sent.what = what;
    sent.from = from;
    sent.to = to;
    switch (sent.what) {
        case Asking::OldSource:
            sent.operation = pa_context_get_source_info_by_name(context_, sent.from.c_str(),
                                                                &StreamFollower::onSource, &sent);
            break;
        case Asking::Target:
            // Asks about target_ as it is now; answered() acts on target_ as it is when the answer
            // comes.
            sent.operation = pa_context_get_source_info_by_name(context_, target_.c_str(),
                                                                &StreamFollower::onSource, &sent);
            break;
        case Asking::Defaults:
            sent.operation = pa_context_get_server_info(context_, &StreamFollower::onServer, &sent);
            break;
    }
    // A request that could not be made leaves no entry, so questions_ holds only operations that
    // will call back or be cancelled.
    if (!sent.operation) questions_.pop_back();
}

void StreamFollower::onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* question = static_cast<Question*>(userdata);
    // An eol of 0 carries one source. A nonzero eol ends the list; a negative one (an error such
    // as no source by that name) leaves found false.
    if (eol == 0) {
        if (info) question->found = true;
        return;
    }
    question->self->answered(question);
}

void StreamFollower::onServer(pa_context*, const pa_server_info* info, void* userdata) {
    auto* question = static_cast<Question*>(userdata);
    if (info && info->default_source_name) question->defaultSource = info->default_source_name;
    question->self->answered(question);
}

void StreamFollower::answered(Question* question) {
    // Copied first, because removing the list element destroys *question.
    const Question answer = *question;
    pa_operation_unref(question->operation);
    questions_.remove_if([question](const Question& q) { return &q == question; });
    switch (answer.what) {
        case Asking::OldSource:
            // A stale answer is dropped and no change is told.
            if (answer.to != current_) return;  // moved again meanwhile
            if (answer.found) {
                // Another program moved the stream: where it put it is what it records.
                target_ = answer.to;
                displaced_ = false;
                record(mci::SourceChangeKind::Moved, answer.from, answer.to);
            } else {
                // The left source is gone, so the server moved the stream. It is displaced unless
                // it happened to land on its target.
                displaced_ = current_ != target_;
                record(mci::SourceChangeKind::Gone, answer.from, answer.to);
            }
            return;
        case Asking::Target:
            if (answer.found) {
                // The target exists again: a stream on it is requested, with reason Back.
                reopenOn(target_, mci::SourceChangeKind::Back);
            } else {
                // The target is still missing; the server's default is checked, so that a changed
                // default is followed.
                send(Asking::Defaults);
            }
            return;
        case Asking::Defaults:
            // Without its target the stream records the server's default as it is now.
            if (!answer.defaultSource.empty() && answer.defaultSource != current_)
                reopenOn(answer.defaultSource, mci::SourceChangeKind::Gone);
            return;
    }
}

void StreamFollower::reopenOn(const std::string& source, mci::SourceChangeKind reason) {
    // A source equal to current_ needs no new stream.
    if (!stream_ || source == current_) return;
    reopenSource_ = source;
    reopenReason_ = reason;
    reopenFrom_ = reason == mci::SourceChangeKind::Gone ? target_ : current_;
}

void StreamFollower::reopenFailed() {
    // Forgets the request and works out displacement again, so that tick() goes back to looking
    // for the target if the stream is off it.
    reopenSource_.clear();
    reopenReason_ = mci::SourceChangeKind::None;
    displaced_ = current_ != target_;
}

void StreamFollower::onMoved() {
    const std::string from = current_;
    current_ = deviceName(stream_);
    // An empty name, or the same source, is no move.
    if (current_.empty() || current_ == from) return;
    // Three cases: it landed on its target; it moved while already displaced; or it left its
    // target, where a question to the server decides between Moved and Gone.
    if (current_ == target_) {
        // The server brought it back by itself.
        displaced_ = false;
        record(mci::SourceChangeKind::Back, from, current_);
        return;
    }
    if (displaced_) {
        // Without its target the server places it as it sees fit (its default source).
        record(mci::SourceChangeKind::Gone, target_, current_);
        return;
    }
    // The server (its source went away) or another program moved it: which one tells
    // whether the source left is still there.
    send(Asking::OldSource, from, current_);
}

std::optional<std::string> StreamFollower::tick() {
    // Without an attached stream nothing is due; a selection changed meanwhile is taken up by
    // attach().
    if (!stream_) return std::nullopt;
    const auto now = Clock::now();
    const std::string selected = selected_ ? selected_->name() : "";
    // An emptied selection is only remembered: the stream stays on its target.
    if (selected != lastSelected_) {
        lastSelected_ = selected;
        if (!selected.empty()) {
            target_ = selected;
            // The chosen source is the target from now on; if the stream already records it,
            // reopenOn() asks for nothing.
            displaced_ = false;
            reopenOn(selected, mci::SourceChangeKind::Chosen);
        }
    }
    // Handed over once, then cleared. reopenReason_ stays set until attach() or reopenFailed(),
    // which holds off the look below.
    if (!reopenSource_.empty()) return std::exchange(reopenSource_, std::string());
    // While displaced, the target is looked up at most once per kLookInterval: with ticks every
    // 100 ms, questions go out at about 0, 500 and 1000 ms, and so on.
    if (displaced_ && reopenReason_ == mci::SourceChangeKind::None && now >= nextLook_) {
        nextLook_ = now + kLookInterval;
        if (!target_.empty()) send(Asking::Target);
    }
    return std::nullopt;
}

}  // namespace tarvo::platform::pulse
