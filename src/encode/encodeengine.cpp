/*
 * Runs one encoding at a time on a worker thread. The source is opened as a library channel,
 * PlanEncoding decides the format, and one of three sinks takes the decoded blocks: an external
 * encoder process fed by the library, Layer1Encoder writing to a file stream, or the library's
 * file writer. EncodeFile does every check and opens everything on the calling thread, then hands
 * a Job to startWorker. On the worker, run loops over blocks and finish settles the status;
 * workerDone, queued back to the object's thread, joins the worker and emits finished. Output
 * always goes to a temporary file, which is checked and then committed over the output or
 * discarded.
 */
#include "encode/encodeengine.h"

#include <QMetaObject>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>
#include <vector>

#include "encode/commandline.h"
#include "encode/encodeplan.h"
#include "encode/encoderprograms.h"
#include "encode/layer1/layer1encoder.h"

namespace tarvo {

namespace {

// When both paths exist they are compared by identity, so hard links and different spellings of
// one file match. Otherwise the normalised paths are compared, which catches an output that names
// the source before it exists.
bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// A missing or unreadable file counts as size 0, which verifyOutput treats as an unusable output.
std::uintmax_t fileSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// The codec FFmpeg must find in the output of a type.
std::string expectedCodec(const std::string& type) {
    if (type == "MP3C" || type == "MP3V" || type == "MP3A") return "mp3";
    if (type == "MP2") return "mp2";
    if (type == "MP1") return "mp1";
    if (type == "OGGC" || type == "OGGV") return "vorbis";
    if (type == "WMA") return "wmav2";
    if (type == "FLAC") return "flac";
    if (type == "OPUS") return "opus";
    return {};
}

}  // namespace

// Holds what the worker needs. It is moved into job_ before the thread starts and lives there
// until workerDone resets it; only the members of the chosen kind are used.
struct EncodeEngine::Job {
    EncoderKind kind = EncoderKind::None;
    int sourceRateHz = 0;
    EncodeOutcome outcome;  // the request; finish() fills in how it went
    platform::AudioHandle channel = 0;
    platform::AudioHandle writer = 0;
    std::unique_ptr<Layer1Encoder> layer1;
    std::ofstream layer1File;
    std::string temporary;  // what the encoder writes; renamed over the output once checked
};

EncodeEngine::EncodeEngine(platform::AudioLibrary& library, QObject* parent)
    : QObject(parent), library_(library) {}

// cancel_ is set and the encoder aborted before the join, so the join does not wait for the
// encoding to run to its end.
EncodeEngine::~EncodeEngine() {
    if (worker_.joinable()) {
        cancel_ = true;
        library_.encodeAbort(job_->channel);
        worker_.join();
    }
}

// Preparation common to both paths: the previous channel torn down, the library started
// afresh, the source opened as channel_. Status Started when it is open.
EncodeOutcome EncodeEngine::prepare(const std::string& source, const std::string& output) {
    EncodeOutcome o;
    o.source = source;
    o.output = output;
    // Checked before the teardown below, so a running encoding's channel and library are left
    // alone.
    if (isEncoding()) {
        o.status = EncodeStatus::Busy;
        return o;
    }
    if (channel_ != 0) {
        library_.channelStop(channel_);
        library_.streamFree(channel_);
    }
    // The library is freed and initialised again for every request that is not busy, even one
    // refused below. channel_ is cleared so a stale handle is never stopped a second time.
    library_.free();
    library_.init();
    channel_ = 0;
    if (source.empty()) {
        o.status = EncodeStatus::NoSource;
        return o;
    }
    if (output.empty() || sameFile(source, output)) {
        o.status = EncodeStatus::OutputIsSource;
        return o;
    }
    // Samples handed in by EncodeSamples take the place of the file, whose name then only labels
    // the outcome. samples_ is cleared either way.
    channel_ = samples_ ? library_.streamCreateSamples(std::move(samples_))
                        : library_.streamCreateFile(SafeFileArgument(source));
    samples_.reset();
    if (channel_ == 0) {
        o.status = EncodeStatus::SourceUnopenable;
        o.errorCode = library_.errorGetCode();
        o.detail = library_.errorDetail();
        return o;
    }
    o.status = EncodeStatus::Started;
    return o;
}

EncodeOutcome EncodeEngine::EncodeFile(const std::string& source, const std::string& type,
                                       const std::string& output, const EncodeInputs& inputs) {
    EncodeOutcome o = prepare(source, output);
    // type and wma are set even when preparing failed, so a refusal still names what was asked.
    o.type = type;
    o.wma = type == "WMA";
    if (o.status != EncodeStatus::Started) return o;
    std::string temporary;  // the output's temporary file, once created
    // Every later refusal goes through this lambda. temporary is captured by reference, so a
    // refusal after outputCreate discards the file it made.
    const auto refuse = [&](EncodeStatus status) {
        library_.outputDiscard(temporary);
        o.status = status;
        return o;
    };
    const platform::PcmFormat sourceFormat = library_.channelGetFormat(channel_);
    const EncodePlan plan = PlanEncoding(type, inputs, sourceFormat);
    if (!plan.unusableSetting.empty()) {
        o.setting = plan.unusableSetting;
        o.value = plan.unusableValue;
        return refuse(EncodeStatus::UnusableSetting);
    }
    // Checked after planning, so an unusable setting is reported ahead of an empty source.
    if (library_.streamGetLength(channel_) == 0) return refuse(EncodeStatus::NothingToEncode);
    o.plan = plan;
    // FLAC keeps up to 24 bits of each sample: a deeper source is read as 32-bit samples.
    if (plan.kind == EncoderKind::Writer && plan.codec == platform::FileCodec::Flac) {
        const platform::SourceSamples samples = library_.channelGetSource(channel_);
        o.sourceBits = samples.bits;
        o.sourceFloating = samples.floating;
        // keptBits becomes 24 only when the channel accepted 32-bit samples; otherwise it keeps
        // its value from the outcome.
        if (samples.bits > 16 && library_.channelSetSampleBits(channel_, 32)) o.keptBits = 24;
    }
    // The channel converts only when the plan's rate or channel count differs from the source's. A
    // None plan converts nothing and creates no output.
    if (plan.kind != EncoderKind::None &&
        (plan.format.sampleRateHz != sourceFormat.sampleRateHz ||
         plan.format.channels != sourceFormat.channels) &&
        !library_.channelSetFormat(channel_, plan.format)) {
        o.errorCode = library_.errorGetCode();
        return refuse(EncodeStatus::CannotConvert);
    }
    std::string program;
    if (plan.kind == EncoderKind::Process) {
        program = FindEncoderProgram(plan.program, inputs.programFolder);
        if (program.empty()) {
            o.program = plan.program;
            o.programFolder = inputs.programFolder;
            return refuse(EncodeStatus::EncoderMissing);
        }
    }
    if (plan.kind != EncoderKind::None) {
        // The returned temporary name stands in for the output; the real output is only touched by
        // outputCommit in keepOutput.
        temporary = library_.outputCreate(output);
        if (temporary.empty()) {
            o.errorCode = platform::kAudioErrorCreate;
            return refuse(o.wma ? EncodeStatus::WriterNotOpened : EncodeStatus::OutputNotCreated);
        }
    }
    auto job = std::make_unique<Job>();
    job->kind = plan.kind;
    job->sourceRateHz = sourceFormat.sampleRateHz;
    job->channel = channel_;
    if (plan.kind == EncoderKind::Process) {
        // argv[0] is the program path that was found. The arguments name the temporary file, while
        // the displayed command line names the real output.
        std::vector<std::string> argv{program};
        for (auto& a : EncoderArguments(type, plan.values, temporary)) argv.push_back(a);
        o.commandLine = CommandLineText(type, program, plan.values, output);
        // Plans with rawInput, twolame's raw samples, are sent with no WAVE header.
        if (!library_.encodeStart(
                channel_, argv,
                plan.rawInput ? platform::kEncodeNoHeader : platform::kEncodeWaveHeader)) {
            return refuse(EncodeStatus::EncoderNotStarted);
        }
    } else if (plan.kind == EncoderKind::Layer1) {
        job->layer1 = std::make_unique<Layer1Encoder>(
            Layer1Format{plan.format.sampleRateHz, plan.format.channels, plan.bitrateKbps});
        job->layer1File.open(SafeFileArgument(temporary), std::ios::binary | std::ios::trunc);
        if (!job->layer1File) {
            o.errorCode = platform::kAudioErrorCreate;
            return refuse(EncodeStatus::OutputNotCreated);
        }
    } else if (plan.kind == EncoderKind::Writer) {
        // The writer takes its bitrate in bit/s, so 128 kbps becomes 128000.
        const platform::FileEncoding encoding{plan.codec,
                                              plan.format.sampleRateHz,
                                              plan.format.channels,
                                              plan.bitrateKbps * 1000,
                                              plan.compressionLevel,
                                              o.keptBits};
        job->writer = library_.fileEncodeOpen(encoding, SafeFileArgument(temporary));
        if (job->writer == 0) {
            o.errorCode = library_.errorGetCode();
            return refuse(o.wma ? EncodeStatus::WriterNotOpened : EncodeStatus::OutputNotCreated);
        }
    }
    // Read after any format change, so this length and the progress lengths come from the same,
    // possibly converted, channel.
    const std::int64_t length = library_.streamGetLength(channel_);
    if (o.wma) library_.wmaEncodeSetTag(job->writer, "", "");
    // The job carries the request's outcome; finish starts from this copy.
    job->outcome = o;
    job->temporary = std::move(temporary);
    emit started(length);
    // started is emitted before the worker exists, so it reaches receivers ahead of any progress.
    startWorker(std::move(job));
    return o;
}

EncodeOutcome EncodeEngine::EncodeSamples(std::shared_ptr<const platform::PcmSamples> samples,
                                          const std::string& name, const std::string& type,
                                          const std::string& output, const EncodeInputs& inputs) {
    // prepare, reached through EncodeFile, opens samples_ instead of treating name as a file.
    samples_ = std::move(samples);
    EncodeOutcome o = EncodeFile(name, type, output, inputs);
    samples_.reset();  // when preparing stopped before opening them
    return o;
}

// Runs EncodeFile's early checks without touching the library, in order: busy, no source, then the
// settings planned against an assumed 44100 Hz stereo source. Started here only means nothing was
// refused.
EncodeOutcome EncodeEngine::CheckRequest(const std::string& source, const std::string& type,
                                         const EncodeInputs& inputs) const {
    EncodeOutcome o;
    o.source = source;
    o.type = type;
    o.wma = type == "WMA";
    o.status = EncodeStatus::Started;
    if (isEncoding()) {
        o.status = EncodeStatus::Busy;
    } else if (source.empty()) {
        o.status = EncodeStatus::NoSource;
    } else if (const EncodePlan plan = PlanEncoding(type, inputs, {44100, 2});
               !plan.unusableSetting.empty()) {
        o.status = EncodeStatus::UnusableSetting;
        o.setting = plan.unusableSetting;
        o.value = plan.unusableValue;
    }
    return o;
}

EncodeOutcome EncodeEngine::EncodeWMA(const std::string& source, const std::string& output,
                                      const EncodeInputs& inputs) {
    return EncodeFile(source, "WMA", output, inputs);
}

void EncodeEngine::startWorker(std::unique_ptr<Job> job) {
    // job_ is set before the thread starts, so the worker's *job_ is valid; cancel_ is cleared for
    // the new job.
    job_ = std::move(job);
    cancel_ = false;
    worker_ = std::thread([this] { run(*job_); });
}

void EncodeEngine::run(Job& job) {
    // The buffer holds one block of kBlockBytes as 16-bit samples. channelGetData returns bytes,
    // so a Layer1 encode takes n / 2 samples.
    std::vector<std::int16_t> buffer(kBlockBytes / 2);
    std::vector<std::uint8_t> frames;
    bool readFailed = false;
    bool sinkFailed = false;
    std::int64_t decoded = 0;
    // The loop ends on a cancel, an inactive channel, a read of 0 (the end) or below 0
    // (readFailed), or a failing sink.
    while (!cancel_ && library_.channelIsActive(job.channel)) {
        const std::int64_t n = library_.channelGetData(job.channel, buffer.data(), kBlockBytes);
        if (n <= 0) {
            readFailed = n < 0;
            break;
        }
        decoded += n;
        if (job.kind == EncoderKind::Writer &&
            !library_.fileEncodeWrite(job.writer, buffer.data(), n)) {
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
        // Progress is queued to the object's thread rather than emitted from the worker, so
        // receivers run there.
        QMetaObject::invokeMethod(
            this, [this, position, length] { emit progress(position, length); },
            Qt::QueuedConnection);
    }
    EncodeOutcome outcome = finish(job, readFailed, sinkFailed, decoded);
    // workerDone joins worker_, which only a thread other than the worker can do, so it is queued
    // too.
    QMetaObject::invokeMethod(
        this, [this, outcome] { workerDone(outcome); }, Qt::QueuedConnection);
}

EncodeOutcome EncodeEngine::finish(Job& job, bool readFailed, bool writeFailed,
                                   std::int64_t decoded) {
    EncodeOutcome o = job.outcome;
    // cancel_ is read here and, for a process, read again after encodeStop.
    bool cancelled = cancel_;
    bool failed = false;
    switch (job.kind) {
        case EncoderKind::Process: {
            // After a cancel the process is aborted before encodeStop collects its exit.
            if (cancelled) library_.encodeAbort(job.channel);
            o.exit = library_.encodeStop(job.channel);
            // Exit while the encoder finished its work killed it.
            cancelled = cancel_;
            if (!cancelled && !o.exit.succeeded()) {
                failed = true;
                o.status = EncodeStatus::EncoderFailed;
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
                o.status = EncodeStatus::WriteFailed;
            }
            break;
        }
        case EncoderKind::Writer:
            // The writer is closed even after a failed write. A failing close or write counts as a
            // failure only when the job was not cancelled.
            if (!library_.fileEncodeClose(job.writer) || writeFailed) {
                failed = !cancelled;
                if (failed) o.status = EncodeStatus::WriteFailed;
            }
            library_.channelStop(job.channel);
            break;
        case EncoderKind::None:
            break;
    }
    // The status is chosen in this order: cancelled, then a read failure unless the sink already
    // failed, then nothing decoded, then completed. A sink failure keeps the status set in the
    // switch.
    const bool nothing = !cancelled && !failed && !readFailed && decoded == 0;
    if (cancelled) {
        o.status = EncodeStatus::Cancelled;
    } else if (!failed && readFailed) {
        o.status = EncodeStatus::ReadFailed;
        o.detail = library_.errorDetail();
    } else if (nothing) {
        o.status = EncodeStatus::NothingToEncode;
    } else if (!failed) {
        o.status = EncodeStatus::Completed;
    }
    // The source counts as read to its end only when nothing stopped the loop early and some data
    // came through.
    noteSource(job, o, !cancelled && !readFailed && !writeFailed && decoded > 0);
    library_.streamFree(job.channel);
    if (!o.wma) library_.free();
    keepOutput(job, o);
    return o;
}

// What the source turned out to hold: an end short of what its header states, samples a
// 24-bit FLAC file holds rounded, and its length.
void EncodeEngine::noteSource(Job& job, EncodeOutcome& o, bool readToEnd) {
    // For example, 441000 stated and 220500 decoded frames at 44100 Hz give statedSeconds 10 and
    // presentSeconds 5. A rate of 0 leaves all seconds unset.
    const platform::SourceSamples samples = library_.channelGetSource(job.channel);
    if (job.sourceRateHz <= 0) return;
    const double rate = job.sourceRateHz;
    o.sourceSeconds = static_cast<double>(samples.decodedFrames) / rate;
    if (readToEnd && samples.statedFrames > samples.decodedFrames) {
        o.statedSeconds = static_cast<double>(samples.statedFrames) / rate;
        o.presentSeconds = o.sourceSeconds;
    }
    if (o.keptBits == 24) o.roundedSamples = samples.samplesBeyond24Bits;
}

// A completed encoding, or the part of the source read before a read failed, replaces the
// output once it was checked; anything else is removed and the output stays as it was.
void EncodeEngine::keepOutput(Job& job, EncodeOutcome& o) {
    if (job.kind == EncoderKind::None) return;
    // After a read failure, what was encoded before it is still kept.
    const bool wanted = o.status == EncodeStatus::Completed || o.status == EncodeStatus::ReadFailed;
    if (wanted) verifyOutput(o, job.temporary);
    // verifyOutput leaves written.codec empty for a file that is empty, unreadable or of another
    // codec, and such a file is discarded as well.
    if (!wanted || o.written.codec.empty()) {
        library_.outputDiscard(job.temporary);
        if (o.status == EncodeStatus::Completed) {
            // A completed encoding whose file failed the check is reported as too short when the
            // source lasted under kTooShortSeconds, and as invalid otherwise.
            o.status = o.sourceSeconds < kTooShortSeconds ? EncodeStatus::TooShort
                                                          : EncodeStatus::OutputInvalid;
        }
        return;
    }
    // A failing commit clears the written format, so the outcome does not describe a file that was
    // never placed.
    if (!library_.outputCommit(job.temporary, o.output)) {
        o.written = {};
        o.status = EncodeStatus::WriteFailed;
    }
}

// An encoder that reported success has written a file that decodes as the target's codec;
// what it holds becomes the outcome's written format.
void EncodeEngine::verifyOutput(EncodeOutcome& o, const std::string& file) {
    const platform::AudioFileInfo info = library_.fileInfo(SafeFileArgument(file));
    if (fileSize(file) == 0 || !info.opened || info.codec != expectedCodec(o.type)) return;
    o.written.codec = info.codec;
    o.written.sampleRateHz = info.sampleRateHz;
    o.written.channels = info.channels;
    // Rounds to the nearest kbps: 127600 bit/s plus 500 gives 128.
    o.written.bitrateKbps = static_cast<int>((info.bitrateBps + 500) / 1000);
}

void EncodeEngine::workerDone(const EncodeOutcome& outcome) {
    // job_ is reset only after the join, since the worker uses the Job until run returns.
    if (worker_.joinable()) worker_.join();
    job_.reset();
    last_ = outcome;
    emit finished(outcome.wma, static_cast<int>(outcome.status));
}

void EncodeEngine::Exit() {
    // While encoding, Exit only signals the worker; the worker's finish then frees the channel
    // and, except for WMA, the library. Otherwise Exit stops and frees what prepare left open.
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
