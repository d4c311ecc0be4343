#pragma once

#include <string>

#include "capture/captureengine.h"
#include "capture/compressedsaver.h"
#include "encode/encodeengine.h"
#include "encode/encodeoutcome.h"
#include "platform/audiolibrary.h"

namespace tarvo {

// How a save waits for its encoding. follow() returns once `engine` has announced finished(),
// or earlier when every event loop is told to end (the program is ending); meanwhile events
// are processed. A view that offers a way to cancel calls engine.Exit() and goes on waiting
// for finished(). `what` names the save for the user, e.g. «Saving the recording as FLAC to
// /home/a/take.flac».
class EncodingProgress {
public:
    virtual ~EncodingProgress() = default;
    virtual void follow(EncodeEngine& engine, const std::string& what) = 0;
};

// Waits in an event loop of its own and shows nothing.
class QuietEncodingProgress : public EncodingProgress {
public:
    void follow(EncodeEngine& engine, const std::string& what) override;
};

// CompressedSaver over an encoding engine of its own: the engine encodes the recording's
// samples (saveSamples), or a WAVE copy in a hidden temporary file beside the target
// (AudioLibrary::outputCreate; save), into the target
// with the encoder dialog's defaults for the format: FLAC level 5, Opus 96 kbit/s VBR, Ogg
// Vorbis VBR quality 5, MP3 128 kbit/s CBR (44.1 kHz, joint stereo). An encoder program that
// is missing is told before anything is written. `library` serves only this saver (the
// engine restarts it for every encoding); `programFolder` is searched for encoder programs
// before the PATH. One save at a time, on the user-interface thread.
class EncodingSaver : public CompressedSaver {
public:
    EncodingSaver(platform::AudioLibrary& library, EncodingProgress& progress,
                  std::string programFolder);

    CompressedSaveResult save(const WaveWriter& writeWave, SaveFormat format,
                              const std::string& target) override;
    // Encodes straight from the samples (AudioLibrary::streamCreateSamples).
    CompressedSaveResult saveSamples(std::shared_ptr<const platform::PcmSamples> samples,
                                     SaveFormat format, const std::string& target) override;

private:
    // Why a save in `format` cannot begin (busy, encoder program missing); empty when it can.
    std::string refusal(SaveFormat format);
    // The outcome of the engine's encoding, from the WAVE copy `wave` or, with `samples`,
    // from them.
    CompressedSaveResult encode(const std::string& wave,
                                std::shared_ptr<const platform::PcmSamples> samples,
                                SaveFormat format, const std::string& target);

    platform::AudioLibrary& library_;
    EncodingProgress& progress_;
    const std::string programFolder_;
    EncodeEngine engine_;
};

// Saves the recording `wave` holds in a compressed `format` through `saver`: straight from
// its spool (CaptureEngine::RecordingSamples, marked saved once written), else through a
// WAVE copy (CaptureEngine::SaveWaveCopy).
CompressedSaveResult SaveRecordingCompressed(CaptureEngine& wave, CompressedSaver& saver,
                                             SaveFormat format, const std::string& target);

// Why a save's encoding did not complete, for CompressedSaveResult::reason; `target` is the
// file the user asked for (the outcome names the temporary WAVE copy as its source).
std::string SaveEncodingFailure(const EncodeOutcome& outcome, SaveFormat format,
                                const std::string& target);

}  // namespace tarvo
