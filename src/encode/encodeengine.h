#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "encode/encodeinputs.h"
#include "platform/audiolibrary.h"
#include "platform/dialogs.h"

namespace tarvo {

// The encoding engine: decodes a source file through the audio library and feeds a
// command-line encoder, our MPEG Layer I encoder or the WMA writer, in blocks of 262,144
// bytes. Preparation (opening the source, checking the settings, starting the encoder) runs
// on the caller's thread and reports every problem in a message box titled "Tarvo"; the
// block loop runs in a worker thread that posts progress after every block. Signals are
// emitted on the thread that owns the engine. One encoding at a time.
class EncodeEngine : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kBlockBytes = 262144;
    // The message shown when an encoding is asked for while one runs.
    static constexpr const char* kAlreadyRunningText =
        "An encoding is already running. Wait until it has finished, or press Exit to stop it.";
    enum Outcome { Completed, Cancelled, Failed };

    EncodeEngine(platform::AudioLibrary& library, platform::Dialogs& dialogs,
                 QObject* parent = nullptr);
    ~EncodeEngine() override;  // cancels a running encoding and waits for its worker

    // Encodes for a type name ("MP3C", "MP3V", "MP3A", "MP1", "MP2", "OGGC", "OGGV", "WMA"; any
    // other name decodes the source with progress and writes nothing).
    // True when the encoding started; false after a message (busy, no source, a source that
    // cannot be opened, output equal to the source, unusable settings, missing encoder).
    bool EncodeFile(const std::string& source, const std::string& type, const std::string& output,
                    const EncodeInputs& inputs);
    // EncodeFile for "WMA": rate from inputs.rateText, mono when lblSample is
    // "BASS_SAMPLE_MONO", lblBitrate bit/s. Audio that cannot be converted to that shows
    // AudioErrorText alone; a writer that cannot be opened shows AudioErrorText(code) with the
    // code as message-box style and leaves the source channel open until the next encoding
    // or Exit.
    bool EncodeWMA(const std::string& source, const std::string& output,
                   const EncodeInputs& inputs);
    // The dialog's Exit: cancels a running encoding (the encoder is killed and the partial
    // output removed, finished(.., Cancelled) follows), otherwise releases what the last
    // encoding left open.
    void Exit();
    bool isEncoding() const { return worker_.joinable(); }

signals:
    // After preparation: the decoded length in bytes and what is written
    // («22050 Hz, stereo, 80 kbit/s»).
    void started(qint64 lengthBytes, const QString& formatText);
    // After every block: position and length in bytes, both queried afresh.
    void progress(qint64 positionBytes, qint64 lengthBytes);
    // The encoding ended; a failure has already been shown.
    void finished(bool wma, int outcome);

private:
    struct Job;
    struct Result;
    bool prepare(const std::string& source, const std::string& output);
    bool startWorker(std::unique_ptr<Job> job);
    void run(Job& job);
    Result finish(Job& job, bool readFailed, bool writeFailed);
    void workerDone(const Result& result);
    void showMessage(const std::string& text);

    platform::AudioLibrary& library_;
    platform::Dialogs& dialogs_;
    platform::AudioHandle channel_ = 0;  // the last encoding's source channel
    std::unique_ptr<Job> job_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
};

}  // namespace tarvo
