#include "encode/encodeengine.h"

#include <QMetaObject>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>
#include <vector>

#include "encode/audioerrortext.h"
#include "encode/commandline.h"
#include "encode/encodeplan.h"
#include "encode/encoderprograms.h"
#include "encode/layer1/layer1encoder.h"

namespace tarvo {

namespace {

const char* const kTitle = "Tarvo";

bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

struct EncodeEngine::Job {
    EncoderKind kind = EncoderKind::None;
    std::string source;
    std::string output;
    std::string commandLine;  // Process: shown when the encoder fails
    platform::AudioHandle channel = 0;
    platform::AudioHandle writer = 0;
    std::unique_ptr<Layer1Encoder> layer1;
    std::ofstream layer1File;
};

struct EncodeEngine::Result {
    bool wma = false;
    Outcome outcome = Completed;
    std::string message;
};

EncodeEngine::EncodeEngine(platform::AudioLibrary& library, platform::Dialogs& dialogs,
                           QObject* parent)
    : QObject(parent), library_(library), dialogs_(dialogs) {}

EncodeEngine::~EncodeEngine() {
    if (worker_.joinable()) {
        cancel_ = true;
        library_.encodeAbort(job_->channel);
        worker_.join();
    }
}

void EncodeEngine::showMessage(const std::string& text) {
    dialogs_.messageBox(text, platform::MB_OK, kTitle);
}

// Preparation common to both paths: the previous channel torn down, the library started
// afresh, the source opened as channel_.
bool EncodeEngine::prepare(const std::string& source, const std::string& output) {
    if (isEncoding()) {
        showMessage(kAlreadyRunningText);
        return false;
    }
    if (channel_ != 0) {
        library_.channelStop(channel_);
        library_.streamFree(channel_);
    }
    library_.free();
    library_.init();
    channel_ = 0;
    if (source.empty()) {
        showMessage("No source file was chosen. Choose the file to encode with Open file.");
        return false;
    }
    if (output.empty() || sameFile(source, output)) {
        showMessage("The encoded file " + inQuotes(output) +
                    " cannot replace its own source. Choose another name for it.");
        return false;
    }
    channel_ = library_.streamCreateFile(source);
    if (channel_ == 0) {
        const std::int32_t code = library_.errorGetCode();
        showMessage(AudioErrorText(code) + "\r\n\r\n" + inQuotes(source) +
                    (code == platform::kAudioErrorFormat ? " holds no audio that can be decoded."
                                                         : " cannot be opened."));
        return false;
    }
    return true;
}

bool EncodeEngine::EncodeFile(const std::string& source, const std::string& type,
                              const std::string& output, const EncodeInputs& inputs) {
    if (!prepare(source, output)) return false;
    const platform::PcmFormat sourceFormat = library_.channelGetFormat(channel_);
    const EncodePlan plan = PlanEncoding(type, inputs, sourceFormat);
    if (!plan.error.empty()) {
        showMessage(plan.error);
        return false;
    }
    auto job = std::make_unique<Job>();
    job->kind = plan.kind;
    job->source = source;
    job->output = output;
    job->channel = channel_;
    if (plan.kind != EncoderKind::None &&
        (plan.format.sampleRateHz != sourceFormat.sampleRateHz ||
         plan.format.channels != sourceFormat.channels) &&
        !library_.channelSetFormat(channel_, plan.format)) {
        const std::string error = AudioErrorText(library_.errorGetCode());
        showMessage(plan.kind == EncoderKind::Wma
                        ? error
                        : "The audio of " + inQuotes(source) + " cannot be converted to " +
                              DescribePlan(type, plan) + ": " + error);
        return false;
    }
    if (plan.kind == EncoderKind::Process) {
        const std::string path = FindEncoderProgram(plan.program, inputs.programFolder);
        if (path.empty()) {
            showMessage("The encoder program " + inQuotes(plan.program) +
                        " was found neither in the program's folder (" + inputs.programFolder +
                        ") nor on the PATH. Install the Debian package " +
                        inQuotes(EncoderPackage(plan.program)) + " and encode again.");
            return false;
        }
        std::vector<std::string> argv{path};
        for (auto& a : EncoderArguments(type, plan.values, output)) argv.push_back(a);
        job->commandLine = CommandLineText(type, path, plan.values, output);
        if (!library_.encodeStart(
                channel_, argv,
                plan.rawInput ? platform::kEncodeNoHeader : platform::kEncodeWaveHeader)) {
            showMessage("The encoder could not be started:\r\n" + job->commandLine);
            return false;
        }
    } else if (plan.kind == EncoderKind::Layer1) {
        job->layer1 = std::make_unique<Layer1Encoder>(
            Layer1Format{plan.format.sampleRateHz, plan.format.channels, plan.bitrateKbps});
        job->layer1File.open(output, std::ios::binary | std::ios::trunc);
        if (!job->layer1File) {
            showMessage(AudioErrorText(platform::kAudioErrorCreate) + "\r\n\r\n" +
                        inQuotes(output));
            return false;
        }
    } else if (plan.kind == EncoderKind::Wma) {
        job->writer = library_.wmaEncodeOpenFile(plan.format.sampleRateHz, plan.format.channels,
                                                 plan.bitrateKbps * 1000, output);
        if (job->writer == 0) {
            const std::int32_t code = library_.errorGetCode();
            dialogs_.messageBox(AudioErrorText(code), code, kTitle);
            return false;
        }
    }
    const std::int64_t length = library_.streamGetLength(channel_);
    if (plan.kind == EncoderKind::Wma) library_.wmaEncodeSetTag(job->writer, "", "");
    emit started(length, QString::fromStdString(DescribePlan(type, plan)));
    return startWorker(std::move(job));
}

bool EncodeEngine::EncodeWMA(const std::string& source, const std::string& output,
                             const EncodeInputs& inputs) {
    return EncodeFile(source, "WMA", output, inputs);
}

bool EncodeEngine::startWorker(std::unique_ptr<Job> job) {
    job_ = std::move(job);
    cancel_ = false;
    worker_ = std::thread([this] { run(*job_); });
    return true;
}

void EncodeEngine::run(Job& job) {
    std::vector<std::int16_t> buffer(kBlockBytes / 2);
    std::vector<std::uint8_t> frames;
    bool readFailed = false;
    bool sinkFailed = false;
    while (!cancel_ && library_.channelIsActive(job.channel)) {
        const std::int64_t n = library_.channelGetData(job.channel, buffer.data(), kBlockBytes);
        if (n <= 0) {
            readFailed = n < 0;
            break;
        }
        if (job.kind == EncoderKind::Wma &&
            !library_.wmaEncodeWrite(job.writer, buffer.data(), n)) {
            sinkFailed = true;
        } else if (job.kind == EncoderKind::Layer1) {
            job.layer1->encode(std::span<const std::int16_t>(buffer.data(), n / 2), frames);
            job.layer1File.write(reinterpret_cast<const char*>(frames.data()),
                                 static_cast<std::streamsize>(frames.size()));
            frames.clear();
            sinkFailed = !job.layer1File;
        } else if (job.kind == EncoderKind::Process && !library_.encodeIsActive(job.channel)) {
            sinkFailed = true;  // the encoder stopped reading; finish() says why
        }
        if (sinkFailed) break;
        const std::int64_t position = library_.channelGetPosition(job.channel);
        const std::int64_t length = library_.streamGetLength(job.channel);
        QMetaObject::invokeMethod(
            this, [this, position, length] { emit progress(position, length); },
            Qt::QueuedConnection);
    }
    Result result = finish(job, readFailed, sinkFailed);
    QMetaObject::invokeMethod(
        this, [this, result] { workerDone(result); }, Qt::QueuedConnection);
}

EncodeEngine::Result EncodeEngine::finish(Job& job, bool readFailed, bool writeFailed) {
    Result result;
    result.wma = job.kind == EncoderKind::Wma;
    const bool cancelled = cancel_;
    bool failed = false;
    const std::string writeFailure = "Writing " + inQuotes(job.output) + " failed; it was removed.";
    switch (job.kind) {
        case EncoderKind::Process: {
            if (cancelled) library_.encodeAbort(job.channel);
            const platform::EncoderExit exit = library_.encodeStop(job.channel);
            if (!cancelled && !exit.succeeded()) {
                failed = true;
                result.message = "The encoder failed (" +
                                 (exit.exitedNormally ? "exit code " + std::to_string(exit.exitCode)
                                                      : std::string("killed by a signal")) +
                                 "), so " + inQuotes(job.output) + " was not written.\r\n\r\n" +
                                 job.commandLine +
                                 (exit.messages.empty() ? "" : "\r\n\r\n" + exit.messages);
            }
            break;
        }
        case EncoderKind::Layer1: {
            std::vector<std::uint8_t> frames;
            job.layer1->finish(frames);
            job.layer1File.write(reinterpret_cast<const char*>(frames.data()),
                                 static_cast<std::streamsize>(frames.size()));
            job.layer1File.close();
            if (!cancelled && (writeFailed || !job.layer1File)) {
                failed = true;
                result.message = writeFailure;
            }
            break;
        }
        case EncoderKind::Wma:
            if (!library_.wmaEncodeClose(job.writer) || writeFailed) {
                failed = !cancelled;
                if (failed) result.message = writeFailure;
            }
            library_.channelStop(job.channel);
            break;
        case EncoderKind::None:
            break;
    }
    if (!cancelled && !failed && readFailed) {
        result.message = "Reading " + inQuotes(job.source) + " failed before its end; " +
                         inQuotes(job.output) + " holds the audio up to there.";
    }
    library_.streamFree(job.channel);
    if (job.kind != EncoderKind::Wma) library_.free();
    if (job.kind != EncoderKind::None && (cancelled || failed)) removeFile(job.output);
    result.outcome = cancelled ? Cancelled : failed ? Failed : Completed;
    return result;
}

void EncodeEngine::workerDone(const Result& result) {
    if (worker_.joinable()) worker_.join();
    job_.reset();
    if (!result.message.empty()) showMessage(result.message);
    emit finished(result.wma, result.outcome);
}

void EncodeEngine::Exit() {
    if (isEncoding()) {
        cancel_ = true;
        library_.encodeAbort(job_->channel);
        return;
    }
    if (channel_ != 0) {
        library_.encodeStop(channel_);
        library_.streamFree(channel_);
    }
    library_.free();
}

}  // namespace tarvo
