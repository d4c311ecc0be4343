/*
 * Stands in for the platform wave input so tests can drive recording without a device. open checks
 * the device and PCM format and keeps an Input per handle. A header must pass prepareHeader before
 * addBuffer queues it. A queued block is filled from `signal` and handed to the input's callback
 * with its done flag set, at the moment chosen by `completion`. Each input's frame counter runs on
 * across blocks, so back-to-back blocks continue one signal. reset and close hand back unfilled
 * blocks, and every call lands in `calls` for tests to inspect.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "platform/wavein.h"

namespace tarvo::fakes {

// Wave input that records from a synthetic signal. Every call is logged. Blocks come back
// when added (OnAdd, the default, notification from inside addBuffer), when the test calls
// completeQueued() (Manual), or never (Never: only unprepare, reset and close end them).
class FakeWaveIn : public platform::WaveIn {
public:
    // The signal: a value in [-1, 1] for `channel` (0 left, 1 right) at `frame` (counted
    // from open, at the opened rate). 8-bit samples are 128 + round(127 * v), 16-bit ones
    // round(32767 * v).
    using Signal = std::function<double(std::int64_t frame, int channel)>;

    static Signal silence() {
        return [](std::int64_t, int) { return 0.0; };
    }
    static Signal constant(double value) {
        return [value](std::int64_t, int) { return value; };
    }
    // A sine of `frequencyHz` at `amplitude` starting at `phase` radians, frames counted at
    // `rate` per second.
    static Signal sine(double frequencyHz, double amplitude, double rate, double phase = 0) {
        return [=](std::int64_t frame, int) {
            // Example: 1000 Hz at rate 8000, frame 2 gives 2π·1000·2/8000 = π/2, so the value is
            // `amplitude`.
            return amplitude * std::sin(2 * std::numbers::pi * frequencyHz * frame / rate + phase);
        };
    }

    enum class Completion { OnAdd, Manual, Never };

    Signal signal = silence();
    // Read only when addBuffer queues a block; switching it later does not finish blocks already
    // waiting.
    Completion completion = Completion::OnAdd;
    // Checked before device and format, so an open fails with WAVEIN_ERROR even with valid
    // arguments.
    bool failOpen = false;

    struct Call {
        std::string name;  // "open", "start", "prepare", "add", "unprepare", "reset", "close"
        platform::WaveInHandle handle = 0;
        std::uint32_t lengthBytes = 0;  // prepare, add, unprepare: the header's buffer length
        platform::WaveInResult result = platform::WAVEIN_OK;
    };
    std::vector<Call> calls;
    std::vector<platform::WaveFormat> openedFormats;
    std::vector<std::uint32_t> openedDevices;

    // Names of the calls in order.
    std::vector<std::string> callNames() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.name);
        return out;
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const Call& c) { return c.name == name; }));
    }
    int openInputs() const { return static_cast<int>(inputs_.size()); }
    int queuedBlocks() const {
        int n = 0;
        // Counts blocks of inputs not yet started too.
        for (const auto& [h, in] : inputs_) n += static_cast<int>(in.queue.size());
        return n;
    }

    // Manual: fills and returns every queued block of every open, started input.
    void completeQueued() {
        // An input that is not started keeps its blocks until start and a later completion.
        for (auto& [h, in] : inputs_) {
            while (in.started && !in.queue.empty()) finishFront(in);
        }
    }

    platform::WaveInResult open(platform::WaveInHandle* handle, std::uint32_t deviceId,
                                const platform::WaveFormat& format,
                                BlockDone onBlockDone) override {
        // Recorded before any check, so a refused open still shows what was asked for.
        openedFormats.push_back(format);
        openedDevices.push_back(deviceId);
        *handle = 0;
        // The checks run in order, so a nonzero device reports WAVEIN_BAD_DEVICE even with a bad
        // format. Example: stereo 16-bit at 44100 needs blockAlign 4 and avgBytesPerSec 176400.
        auto result = platform::WAVEIN_OK;
        if (failOpen) {
            result = platform::WAVEIN_ERROR;
        } else if (deviceId != 0) {
            result = platform::WAVEIN_BAD_DEVICE;
        } else if (format.formatTag != platform::kWaveFormatPcm ||
                   (format.channels != 1 && format.channels != 2) ||
                   (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
                   format.blockAlign != format.channels * format.bitsPerSample / 8 ||
                   format.avgBytesPerSec != format.blockAlign * format.samplesPerSec) {
            result = platform::WAVEIN_BAD_FORMAT;
        } else {
            *handle = nextHandle_++;
            // Handles start at 1, so the 0 left by a failed open never names an input; a new input
            // is stopped at frame 0.
            inputs_[*handle] = Input{format, std::move(onBlockDone), false, {}, 0};
        }
        calls.push_back({"open", *handle, 0, result});
        return result;
    }

    platform::WaveInResult start(platform::WaveInHandle handle) override {
        auto* in = find(handle);
        if (in) in->started = true;
        // Only sets the flag. Blocks queued earlier stay queued until completeQueued, or under
        // OnAdd until later addBuffer calls finish them one each.
        return log("start", handle, 0, in ? platform::WAVEIN_OK : platform::WAVEIN_INVALID_HANDLE);
    }

    platform::WaveInResult prepareHeader(platform::WaveInHandle handle,
                                         platform::WaveHeader* header,
                                         std::uint32_t size) override {
        auto result = check(handle, header, size);
        if (result == platform::WAVEIN_OK) header->flags |= platform::kWaveHeaderPrepared;
        // A null header logs length 0.
        return log("prepare", handle, header ? header->bufferLengthBytes : 0, result);
    }

    platform::WaveInResult addBuffer(platform::WaveInHandle handle, platform::WaveHeader* header,
                                     std::uint32_t size) override {
        auto result = check(handle, header, size);
        // An unprepared header is reported before a still-queued one.
        if (result == platform::WAVEIN_OK && !(header->flags & platform::kWaveHeaderPrepared))
            result = platform::WAVEIN_UNPREPARED;
        if (result == platform::WAVEIN_OK && (header->flags & platform::kWaveHeaderInQueue))
            result = platform::WAVEIN_STILL_QUEUED;
        log("add", handle, header ? header->bufferLengthBytes : 0, result);
        if (result != platform::WAVEIN_OK) return result;
        auto& in = inputs_[handle];
        // bytesRecorded is zeroed here, so a block later handed back by reset or close shows
        // nothing recorded.
        header->flags = (header->flags & ~platform::kWaveHeaderDone) | platform::kWaveHeaderInQueue;
        header->bytesRecorded = 0;
        in.queue.push_back(header);
        // Finishes the oldest queued block, which is this one only when nothing was waiting before
        // it.
        if (completion == Completion::OnAdd && in.started) finishFront(in);
        return result;
    }

    platform::WaveInResult unprepareHeader(platform::WaveInHandle handle,
                                           platform::WaveHeader* header,
                                           std::uint32_t size) override {
        auto result = check(handle, header, size);
        if (result == platform::WAVEIN_OK) {
            // A header still in the queue is dropped without its callback running.
            auto& q = inputs_[handle].queue;
            q.erase(std::remove(q.begin(), q.end(), header), q.end());
            header->flags &= ~(platform::kWaveHeaderInQueue | platform::kWaveHeaderPrepared);
        }
        return log("unprepare", handle, header ? header->bufferLengthBytes : 0, result);
    }

    platform::WaveInResult reset(platform::WaveInHandle handle) override {
        auto* in = find(handle);
        // Also clears `started`, so blocks added afterwards wait for another start.
        if (in) returnAll(*in);
        return log("reset", handle, 0, in ? platform::WAVEIN_OK : platform::WAVEIN_INVALID_HANDLE);
    }

    platform::WaveInResult close(platform::WaveInHandle handle) override {
        auto* in = find(handle);
        if (in) {
            // The callback receives every queued block before the input and its callback are
            // erased.
            returnAll(*in);
            inputs_.erase(handle);
        }
        return log("close", handle, 0, in ? platform::WAVEIN_OK : platform::WAVEIN_INVALID_HANDLE);
    }

private:
    struct Input {
        platform::WaveFormat format;
        BlockDone onDone;
        bool started = false;
        std::deque<platform::WaveHeader*> queue;
        std::int64_t frame = 0;  // next frame of the signal
    };

    Input* find(platform::WaveInHandle handle) {
        auto it = inputs_.find(handle);
        return it == inputs_.end() ? nullptr : &it->second;
    }
    platform::WaveInResult check(platform::WaveInHandle handle, const platform::WaveHeader* header,
                                 std::uint32_t size) {
        if (!find(handle)) return platform::WAVEIN_INVALID_HANDLE;
        // Rejects a null header, a size other than the header struct, null data or a zero-length
        // buffer.
        if (!header || size != sizeof(platform::WaveHeader) || !header->data ||
            header->bufferLengthBytes == 0)
            return platform::WAVEIN_INVALID_PARAM;
        return platform::WAVEIN_OK;
    }
    platform::WaveInResult log(const char* name, platform::WaveInHandle handle,
                               std::uint32_t lengthBytes, platform::WaveInResult result) {
        calls.push_back({name, handle, lengthBytes, result});
        return result;
    }

    void finishFront(Input& in) {
        platform::WaveHeader* h = in.queue.front();
        in.queue.pop_front();
        const auto& f = in.format;
        // A partial frame at the end is left unwritten: 1001 bytes at blockAlign 4 give 250 frames
        // and 1000 bytes recorded.
        std::uint32_t frames = h->bufferLengthBytes / f.blockAlign;
        std::uint8_t* out = h->data;
        for (std::uint32_t i = 0; i < frames; ++i, ++in.frame) {
            for (int c = 0; c < f.channels; ++c) {
                // Out-of-range signal values are clamped, so 1.5 writes the same sample as 1.0.
                double v = std::clamp(signal(in.frame, c), -1.0, 1.0);
                // 8-bit maps -1, 0 and 1 to 1, 128 and 255.
                if (f.bitsPerSample == 8) {
                    *out++ = static_cast<std::uint8_t>(128 + std::lround(127 * v));
                } else {
                    // Little-endian, low byte first; -0.5 gives lround(-16383.5) = -16384, that is
                    // 0xC000, written as 0x00 then 0xC0.
                    auto s = static_cast<std::uint16_t>(
                        static_cast<std::int16_t>(std::lround(32767 * v)));
                    *out++ = static_cast<std::uint8_t>(s & 0xff);
                    *out++ = static_cast<std::uint8_t>(s >> 8);
                }
            }
        }
        h->bytesRecorded = frames * f.blockAlign;
        h->flags = (h->flags & ~platform::kWaveHeaderInQueue) | platform::kWaveHeaderDone;
        // The callback sees the header with done set and in-queue cleared.
        if (in.onDone) in.onDone(*h);
    }

    void returnAll(Input& in) {
        // Handed-back blocks do not advance the frame counter and their data is not written.
        in.started = false;
        while (!in.queue.empty()) {
            platform::WaveHeader* h = in.queue.front();
            in.queue.pop_front();
            h->flags = (h->flags & ~platform::kWaveHeaderInQueue) | platform::kWaveHeaderDone;
            if (in.onDone) in.onDone(*h);
        }
    }

    // Ordered by handle, so completeQueued visits inputs in the order they were opened.
    std::map<platform::WaveInHandle, Input> inputs_;
    platform::WaveInHandle nextHandle_ = 1;
};

}  // namespace tarvo::fakes
