#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "encode/encodeinputs.h"
#include "encode/encodeoutcome.h"
#include "platform/audiolibrary.h"

namespace tarvo {

// The encoding engine: decodes a source file through the audio library and feeds a
// command-line encoder, our MPEG Layer I encoder or one of the library's file writers (WMA,
// FLAC, Opus), in blocks of 262,144 bytes. Preparation (opening the source, checking the settings,
// starting the encoder) runs on the caller's thread and returns its outcome; the block loop runs in
// a worker thread that posts progress after every block. Every encoder writes a temporary file
// beside the output (AudioLibrary::outputCreate); an encoding completes only when that file decodes
// as the target's codec, and only then is it synced and renamed over the output, so a failed or
// cancelled encoding never touches an existing output. The outcome of a completed encoding
// holds what the file was read back as; outcomes and command-line texts name the output. The
// engine shows nothing: the caller turns outcomes into texts (encodemessages.h). Signals are
// emitted on the thread that owns the engine. One encoding at a time.
class EncodeEngine : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kBlockBytes = 262144;
    // A source shorter than this whose encoder leaves no file that reads back as the type is
    // too short for it (TooShort), not a broken encoder: an MPEG audio file of one or two
    // frames is not recognised as one.
    static constexpr double kTooShortSeconds = 0.5;

    explicit EncodeEngine(platform::AudioLibrary& library, QObject* parent = nullptr);
    ~EncodeEngine() override;  // cancels a running encoding and waits for its worker

    // Encodes for a type name ("MP3C", "MP3V", "MP3A", "MP1", "MP2", "OGGC", "OGGV", "WMA",
    // "FLAC", "OPUS"; any other name decodes the source with progress and writes nothing).
    // `inputs` are what the encoder dialog hands over; a caller without the dialog uses
    // EncoderForm::defaultInputs(type, programFolder) for a format's defaults.
    // Status Started when the encoding runs (finished() follows); otherwise why it did not
    // start (busy, no source, a source that cannot be opened or holds no audio, output equal
    // to the source, unusable settings, missing encoder), and nothing was written.
    EncodeOutcome EncodeFile(const std::string& source, const std::string& type,
                             const std::string& output, const EncodeInputs& inputs);
    // EncodeFile with samples the program holds as the source (a recording, encoded without
    // a copy on disk); `name` stands for them in the outcome.
    EncodeOutcome EncodeSamples(std::shared_ptr<const platform::PcmSamples> samples,
                                const std::string& name, const std::string& type,
                                const std::string& output, const EncodeInputs& inputs);
    // What EncodeFile would refuse before opening anything: Busy, NoSource, or
    // UnusableSetting (setting, value); Started when none of them applies. Lets a dialog say
    // so before it asks for the output's name.
    EncodeOutcome CheckRequest(const std::string& source, const std::string& type,
                               const EncodeInputs& inputs) const;
    // EncodeFile for "WMA": rate from inputs.rateText, mono when lblSample is
    // "BASS_SAMPLE_MONO", lblBitrate bit/s. A writer that cannot be opened (WriterNotOpened)
    // leaves the source channel open until the next encoding or Exit.
    EncodeOutcome EncodeWMA(const std::string& source, const std::string& output,
                            const EncodeInputs& inputs);
    // The dialog's Exit: cancels a running encoding (the encoder is killed and its temporary
    // file removed, finished(.., Cancelled) follows), otherwise releases what the last
    // encoding left open.
    void Exit();
    bool isEncoding() const { return worker_.joinable(); }
    // The outcome of the encoding that finished() announced last.
    const EncodeOutcome& lastOutcome() const { return last_; }

signals:
    // After preparation: the decoded length in bytes.
    void started(qint64 lengthBytes);
    // After every block: position and length in bytes, both queried afresh.
    void progress(qint64 positionBytes, qint64 lengthBytes);
    // The encoding ended with `status` (an EncodeStatus); lastOutcome() holds the rest.
    void finished(bool wma, int status);

private:
    struct Job;
    EncodeOutcome prepare(const std::string& source, const std::string& output);
    void startWorker(std::unique_ptr<Job> job);
    void run(Job& job);
    EncodeOutcome finish(Job& job, bool readFailed, bool writeFailed, std::int64_t decoded);
    void noteSource(Job& job, EncodeOutcome& outcome, bool readToEnd);
    void keepOutput(Job& job, EncodeOutcome& outcome);
    void verifyOutput(EncodeOutcome& outcome, const std::string& file);
    void workerDone(const EncodeOutcome& outcome);

    platform::AudioLibrary& library_;
    EncodeOutcome last_;
    platform::AudioHandle channel_ = 0;  // the last encoding's source channel
    // EncodeSamples' source, read by prepare() instead of the file named.
    std::shared_ptr<const platform::PcmSamples> samples_;
    std::unique_ptr<Job> job_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
};

}  // namespace tarvo
