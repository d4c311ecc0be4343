/*
 * Turns a recording into a compressed file by driving an EncodeEngine from in-memory samples or
 * from a WAVE copy written beside the target, and turns each engine outcome into a sentence for
 * the user. Both save paths first ask refusal() whether the format can start. encode() then starts
 * the engine, hands it to the EncodingProgress to wait, and reads lastOutcome().
 * SaveRecordingCompressed tries the samples path first and falls back to the WAVE copy.
 */
#include "session/encodingsaver.h"

#include <QEventLoop>
#include <filesystem>

#include "encode/audioerrortext.h"
#include "encode/commandline.h"
#include "encode/encoderform.h"
#include "encode/encoderprograms.h"
#include "platform/audiolibrary.h"
#include "platform/mci.h"

namespace tarvo {
namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The folder a file goes to, as the user would name it.
std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, so "take.flac" gives "." rather than an empty
    // folder in the message.
    return folder.empty() ? std::string(".") : folder;
}

std::string missingProgram(const std::string& program, const std::string& programFolder) {
    return "the encoder program " + quoted(program) + " was found neither in " + programFolder +
           " nor on the PATH; install the Debian package " + quoted(EncoderPackage(program)) +
           ", or save as WAVE or FLAC";
}

// Why the WAVE copy could not be written, from the capture device's MciError code.
std::string waveCopyFailure(std::uint32_t code, const std::string& target) {
    const std::string folder = quoted(folderOf(target));
    // Only the full-disk and cannot-create codes get their own advice; every other code gets the
    // general message.
    switch (code) {
        case platform::MCIERR_DISK_FULL:
            return "the disk of " + folder +
                   " is full: the WAVE copy the encoder reads does not fit there; make room, or "
                   "save to another disk";
        case platform::MCIERR_FILE_NOT_SAVED:
            return "no file can be created in " + folder +
                   "; check that the folder exists and is writable";
        default:
            return "writing a WAVE copy of the recording in " + folder +
                   " failed; check the free space and the folder's permissions";
    }
}

CompressedSaveResult failed(std::string reason) {
    return {CompressedSaveResult::Status::Failed, std::move(reason)};
}

}  // namespace

// Connecting before asking isEncoding() means an engine that has already finished never leaves
// exec() waiting for a signal that already came. exec() also returns when the application's loops
// are told to end, which encode() detects because isEncoding() is still true.
void QuietEncodingProgress::follow(EncodeEngine& engine, const std::string&) {
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&engine, &EncodeEngine::finished, &loop, [&loop] { loop.quit(); });
    if (engine.isEncoding()) loop.exec();
    // The connection is dropped before the local loop it quits goes out of scope.
    QObject::disconnect(done);
}

EncodingSaver::EncodingSaver(platform::AudioLibrary& library, EncodingProgress& progress,
                             std::string programFolder)
    : library_(library),
      progress_(progress),
      programFolder_(WithTrailingSeparator(std::move(programFolder))),
      engine_(library) {}

std::string EncodingSaver::refusal(SaveFormat format) {
    // An empty encode type marks WAVE, which this saver never encodes.
    const std::string type = SaveEncodeType(format);
    if (type.empty()) return "WAVE needs no encoding";
    if (engine_.isEncoding())
        return "another save is still being encoded; wait until it has finished";
    // An empty program name skips the search, so only formats that use an encoder program can be
    // refused as missing.
    const std::string program = EncoderProgramName(type);
    if (!program.empty() && FindEncoderProgram(program, programFolder_).empty())
        return missingProgram(program, programFolder_);
    return {};
}

CompressedSaveResult EncodingSaver::saveSamples(std::shared_ptr<const platform::PcmSamples> samples,
                                                SaveFormat format, const std::string& target) {
    if (std::string why = refusal(format); !why.empty()) return failed(std::move(why));
    // The error_code overload keeps a missing or unreadable folder from throwing; is_directory
    // then returns false and the save fails with a reason, since no WAVE copy is created here to
    // reveal the problem.
    std::error_code ec;
    if (!std::filesystem::is_directory(folderOf(target), ec)) {
        return failed("no file can be created in " + quoted(folderOf(target)) +
                      "; check that the folder exists and is writable");
    }
    // An empty WAVE path: encode() reads the samples instead.
    return encode({}, std::move(samples), format, target);
}

CompressedSaveResult EncodingSaver::save(const WaveWriter& writeWave, SaveFormat format,
                                         const std::string& target) {
    if (std::string why = refusal(format); !why.empty()) return failed(std::move(why));
    // The copy is named after the target, so that a copy left by a crash says whose it was.
    const std::string wave = library_.outputCreate(WithSaveExtension(target, SaveFormat::Wave));
    // outputCreate returns an empty path when it cannot create the copy.
    if (wave.empty()) {
        return failed("no file can be created in " + quoted(folderOf(target)) +
                      "; check that the folder exists, is writable and has free space");
    }
    // writeWave returns 0 on success, else an MCI error code such as MCIERR_DISK_FULL; the
    // half-written copy is removed before the reason is built.
    if (const std::uint32_t code = writeWave(wave); code != 0) {
        library_.outputDiscard(wave);
        return failed(waveCopyFailure(code, target));
    }
    CompressedSaveResult result = encode(wave, nullptr, format, target);
    // An encoding cut short by the program's end may still read the copy: the open file stays
    // readable after its name is gone.
    library_.outputDiscard(wave);
    return result;
}

CompressedSaveResult EncodingSaver::encode(const std::string& wave,
                                           std::shared_ptr<const platform::PcmSamples> samples,
                                           SaveFormat format, const std::string& target) {
    const std::string type = SaveEncodeType(format);
    // The samples pointer is moved into the engine below, so whether they were given is taken
    // first and kept for the lambda.
    const bool fromSamples = samples != nullptr;
    // What failed reading, as the reason says it.
    const auto why = [&](const EncodeOutcome& o) {
        // SaveEncodingFailure speaks of a WAVE copy, so only a read failure from samples gets its
        // own text; a non-empty written codec means part of the target was already written.
        if (!fromSamples || o.status != EncodeStatus::ReadFailed)
            return SaveEncodingFailure(o, format, target);
        return "reading the recording failed before its end" +
               (o.written.codec.empty()
                    ? std::string("; nothing was written")
                    : "; " + quoted(target) + " holds the recording only up to there");
    };
    // The encoder dialog's default settings for the type, with encoder programs searched in
    // programFolder_.
    const EncodeInputs inputs = EncoderForm::defaultInputs(type, programFolder_);
    const EncodeOutcome start =
        fromSamples
            ? engine_.EncodeSamples(std::move(samples), "the recording", type, target, inputs)
            : engine_.EncodeFile(wave, type, target, inputs);
    // Any status other than Started means nothing is running, so there is nothing to wait for.
    if (start.status != EncodeStatus::Started) return failed(why(start));
    // Blocks in an event loop until finished() or until the program's loops are told to end.
    progress_.follow(engine_,
                     "Saving the recording as " + SaveFormatName(format) + " to " + target);
    if (engine_.isEncoding()) {
        // The wait ended without the encoding (the program is ending): it stops and removes
        // what it wrote.
        engine_.Exit();
        return {CompressedSaveResult::Status::Cancelled, {}};
    }
    const EncodeOutcome& outcome = engine_.lastOutcome();
    // A cancel, for example from a progress view calling Exit(), is not reported as a failure, so
    // it carries no reason.
    if (outcome.succeeded()) return {CompressedSaveResult::Status::Saved, {}};
    if (outcome.status == EncodeStatus::Cancelled)
        return {CompressedSaveResult::Status::Cancelled, {}};
    return failed(why(outcome));
}

CompressedSaveResult SaveRecordingCompressed(CaptureEngine& wave, CompressedSaver& saver,
                                             SaveFormat format, const std::string& target) {
    const CaptureEngine::HeldSamples held = wave.RecordingSamples();
    // Without held samples, or when the saver answers Failed with an empty reason, the recording
    // goes through a WAVE copy instead.
    if (held.samples) {
        CompressedSaveResult result = saver.saveSamples(held.samples, format, target);
        // Only a completed save marks the spool saved; a cancel or failure leaves it as it was.
        if (result.saved()) held.markSaved();
        // An empty reason: the saver cannot read samples so.
        if (result.status != CompressedSaveResult::Status::Failed || !result.reason.empty())
            return result;
    }
    // The writer gets the path of the hidden copy that save() created; its MCI code decides
    // whether encoding goes on.
    return saver.save([&wave](const std::string& wavePath) { return wave.SaveWaveCopy(wavePath); },
                      format, target);
}

std::string SaveEncodingFailure(const EncodeOutcome& o, SaveFormat format,
                                const std::string& target) {
    const std::string name = SaveFormatName(format);
    // The audio library itself is missing: its reason names what to install.
    if (o.errorCode == platform::kAudioErrorModule && !o.detail.empty())
        return "the recording cannot be encoded as " + name + ": " + o.detail;
    switch (o.status) {
        case EncodeStatus::Started:
        case EncodeStatus::Completed:
            // A started or completed encoding has no failure to tell.
            return {};
        case EncodeStatus::Cancelled:
            return "the save was cancelled";
        case EncodeStatus::Busy:
            return "another save is still being encoded; wait until it has finished";
        case EncodeStatus::NothingToEncode:
            return "the recording holds no sound yet, so there is nothing to encode as " + name;
        case EncodeStatus::EncoderMissing:
            return missingProgram(o.program, o.programFolder);
        case EncodeStatus::EncoderNotStarted:
            return "the encoder program could not be started (" + o.commandLine +
                   "); install it again, or save as WAVE";
        case EncodeStatus::EncoderFailed: {
            // exitedNormally chooses between the exit code, e.g. "exit code 2", and "killed by a
            // signal".
            const std::string how = o.exit.exitedNormally
                                        ? "exit code " + std::to_string(o.exit.exitCode)
                                        : std::string("killed by a signal");
            std::string words = o.exit.messages;
            // Line breaks in the encoder's messages become spaces so the reason stays on one line:
            // "bad\r\nrate" gives "bad  rate".
            for (char& c : words)
                if (c == '\r' || c == '\n') c = ' ';
            return "the encoder failed (" + how + (words.empty() ? "" : ": " + words) +
                   "); save as WAVE instead";
        }
        case EncodeStatus::OutputNotCreated:
        case EncodeStatus::WriterNotOpened:
            // Here kAudioErrorNotAvailable means the library lacks an encoder for the format;
            // other codes get the folder advice.
            if (o.errorCode == platform::kAudioErrorNotAvailable) {
                return "the installed FFmpeg has no " + name +
                       " encoder; install the full libavcodec of your distribution, or save "
                       "in another format";
            }
            return "no file can be created beside " + quoted(target) +
                   "; check that its folder is writable and has free space";
        case EncodeStatus::OutputInvalid:
            return "the encoder reported success but left no file that decodes as " + name +
                   "; install it again, or save in another format";
        case EncodeStatus::WriteFailed:
            return "writing " + quoted(target) +
                   " failed; check the free space and the folder's permissions";
        case EncodeStatus::ReadFailed:
            return "reading the WAVE copy of the recording failed before its end" +
                   (o.written.codec.empty()
                        ? std::string()
                        : "; " + quoted(target) + " holds the recording only up to there");
        case EncodeStatus::TooShort:
            return "the recording is too short to be encoded as " + name + "; save as WAVE instead";
        case EncodeStatus::NoSource:
        case EncodeStatus::OutputIsSource:
        case EncodeStatus::SourceUnopenable:
        case EncodeStatus::UnusableSetting:
        case EncodeStatus::CannotConvert: {
            // AudioErrorText may give nothing for a code; the parenthesis is then left out.
            const std::string why = AudioErrorText(o.errorCode);
            return "the recording cannot be encoded as " + name +
                   (why.empty() ? std::string() : " (" + why + ")") + "; save as WAVE instead";
        }
    }
    // Reached only for a status value outside the listed cases.
    return {};
}

}  // namespace tarvo
