/*
 * Tests that the encode engine refuses or fails bad encodings without touching existing files, and
 * that completed, cancelled and progress-reporting runs behave as their messages say. A fixture
 * writes a short tone into a temporary folder and drives a ShownEngine over the real ffmpeg
 * library, with fake dialogs that record every message box. Runs refused up front return false
 * from EncodeFile; started runs are awaited through QSignalSpy on the inner engine's started,
 * progress and finished signals. FakeEncoders puts shell scripts named like the command-line
 * encoders first on PATH, so their exit code and output can be controlled.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <optional>

#include "audiotools.h"
#include "encode/audioerrortext.h"
#include "encode/encodeengine.h"
#include "encode/encodemessages.h"
#include "encode/encoderform.h"
#include "fakes/fake_dialogs.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "shownengine.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

class EncodeEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        // Writes take.wav as 22050 Hz mono 16-bit for 1.0 s (rate, channels, bits, seconds, as the
        // length check in the progress test confirms); most cases use it as their source.
        ASSERT_TRUE(makeTone(path("take.wav"), 22050, 1, 16, 1.0));
    }
    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    static bool exists(const std::string& p) { return QFile::exists(QString::fromStdString(p)); }
    // Builds encoder settings as the form would after option k is chosen, with that format's
    // default list values; k is the format option index.
    static EncodeInputs inputsFor(int k) {
        EncoderForm form;
        form.chooseFormat(k);
        return form.inputs("");
    }
    // Returns an empty string when no box was shown, so the find() checks fail instead of reading
    // past an empty vector.
    std::string lastMessage() const {
        return dialogs.messageBoxes.empty() ? std::string() : dialogs.messageBoxes.back().text;
    }

    QTemporaryDir dir;
    platform::ffmpeg::FfmpegAudioLibrary library;
    fakes::FakeDialogs dialogs;
    // Declared after library and dialogs, so it is constructed after them and destroyed before
    // them.
    ShownEngine engine{library, dialogs};
};

}  // namespace

// Sources that cannot be encoded and outputs that cannot be written: a message that names the
// file (or the program and its package), nothing started, nothing written.
TEST_F(EncodeEngineTest, RefusedEncodingsSayWhyAndWriteNothing) {
    {
        // notes.wav exists but holds text, so the "not audio" case reaches the decoder rather than
        // the missing-file check; the scope closes the file before encoding.
        QFile notes(QString::fromStdString(path("notes.wav")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a sound\n");
    }
    // An empty folder: pointing PATH at it hides lame, oggenc and twolame, so the missing-program
    // messages are produced.
    QTemporaryDir emptyPath;
    struct Case {
        const char* label;
        std::string source, type, output;
        bool hidePrograms;
        std::vector<std::string> expected;  // pieces of the message
    };
    const std::vector<Case> cases{
        {"missing source",
         path("missing.wav"),
         "MP3C",
         path("o.mp3"),
         false,
         {"Can't Open the File", path("missing.wav")}},
        {"not audio",
         path("notes.wav"),
         "OGGV",
         path("o.ogg"),
         false,
         {"Can't Open the File", path("notes.wav")}},
        {"no source", "", "MP3C", path("o.mp3"), false, {"No source file", "Open file"}},
        {"output is source",
         path("take.wav"),
         "MP3C",
         path("take.wav"),
         false,
         {"cannot replace its own source", path("take.wav")}},
        {"no lame",
         path("take.wav"),
         "MP3A",
         path("o.mp3"),
         true,
         {"\"lame\"", "Debian package \"lame\""}},
        {"no oggenc",
         path("take.wav"),
         "OGGC",
         path("o.ogg"),
         true,
         {"\"oggenc\"", "Debian package \"vorbis-tools\""}},
        {"no twolame",
         path("take.wav"),
         "MP2",
         path("o.mp2"),
         true,
         {"Debian package \"twolame\""}},
    };
    // PATH is restored right after each call, before the ASSERT below can return early and leave
    // the programs hidden for later tests.
    const QByteArray path0 = qgetenv("PATH");
    for (const Case& c : cases) {
        dialogs.messageBoxes.clear();
        if (c.hidePrograms) qputenv("PATH", emptyPath.path().toUtf8());
        // The source's size is taken per case so that even the "output is source" case proves
        // take.wav was not rewritten.
        const std::int64_t sizeBefore = QFile(QString::fromStdString(path("take.wav"))).size();
        // Option indexes match the type names: MP2 gives 8, OGGC 2, OGGV 3, MP3A 6, and anything
        // else (MP3C) 0.
        const bool started = engine.EncodeFile(c.source, c.type, c.output,
                                               inputsFor(c.type == "MP2"    ? 8
                                                         : c.type == "OGGC" ? 2
                                                         : c.type == "OGGV" ? 3
                                                         : c.type == "MP3A" ? 6
                                                                            : 0));
        qputenv("PATH", path0);
        EXPECT_FALSE(started) << c.label;
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u) << c.label;
        EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");
        for (const auto& piece : c.expected) {
            EXPECT_NE(lastMessage().find(piece), std::string::npos)
                << c.label << ": " << lastMessage();
        }
        // In the "output is source" case the output is take.wav itself, which must still exist;
        // the size check below covers it instead.
        if (c.output != path("take.wav")) {
            EXPECT_FALSE(exists(c.output)) << c.label;
        }
        EXPECT_EQ(QFile(QString::fromStdString(path("take.wav"))).size(), sizeBefore);
    }
}

// Audio that cannot be converted to the format to write: the WMA path shows the library's
// text alone, the others name the source and the format.
TEST_F(EncodeEngineTest, ConversionFailureMessages) {
    // Setting the channel format always fails and the error code is always illegal-parameter, so
    // both encode paths reach their conversion-failure branch with a known code.
    struct RefusingConversion : platform::ffmpeg::FfmpegAudioLibrary {
        bool channelSetFormat(platform::AudioHandle, platform::PcmFormat) override { return false; }
        std::int32_t errorGetCode() const override { return platform::kAudioErrorIllegalParam; }
    } refusing;
    ShownEngine refused{refusing, dialogs};
    EXPECT_FALSE(refused.EncodeWMA(path("take.wav"), path("o.wma"), inputsFor(4)));
    EXPECT_FALSE(refused.EncodeFile(path("take.wav"), "MP3C", path("o.mp3"), inputsFor(0)));
    // The expected text comes from AudioErrorText, so it follows the same wording the engine uses
    // for that code.
    const std::string error = AudioErrorText(platform::kAudioErrorIllegalParam);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, error);
    EXPECT_EQ(dialogs.messageBoxes[0].style, platform::MB_OK);
    // The non-WMA message quotes the source, then the settings it was being converted to, then the
    // library's error text.
    EXPECT_EQ(dialogs.messageBoxes[1].text, "The audio of \"" + path("take.wav") +
                                                "\" cannot be converted to 44100 Hz, mono, 128 "
                                                "kbit/s, mode j: " +
                                                error);
    EXPECT_FALSE(exists(path("o.wma")));
    EXPECT_FALSE(exists(path("o.mp3")));
}

// A WMA file that cannot be created: the error text with the code as style (33: OK/Cancel and
// a question icon); the next encoding starts cleanly and the dialog's Exit frees what is left.
TEST_F(EncodeEngineTest, WmaCreateFailureShowsTheLibraryText) {
    // no/folder does not exist inside the temporary folder, so creating o.wma fails.
    EXPECT_FALSE(engine.EncodeWMA(path("take.wav"), path("no/folder/o.wma"), inputsFor(4)));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Couldn't create the file");
    EXPECT_EQ(dialogs.messageBoxes[0].style, 33);
    EXPECT_EQ(dialogs.messageBoxes[0].style & platform::MB_BUTTONS_MASK, platform::MB_OKCANCEL);
    EXPECT_EQ(dialogs.messageBoxes[0].style & platform::MB_ICON_MASK, platform::MB_ICONQUESTION);
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");

    // The spy is attached before the call so a finished signal emitted during the run is not
    // missed; argument 0 is success and argument 1 the status.
    QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
    ASSERT_TRUE(engine.EncodeWMA(path("take.wav"), path("o.wma"), inputsFor(4)));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    EXPECT_EQ(finished.at(0).at(1).toInt(), statusOf(EncodeStatus::Completed));
    EXPECT_EQ(probe(path("o.wma")).codec, "wmav2");
    // Exit after a completed run must add no message; the count stays at the one failure box.
    engine.Exit();
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
}

// Fake encoder programs put first on PATH: each logs its output argument, writes a few bytes
// into that file and ends as told.
class FakeEncoders {
public:
    // Each script walks its arguments, takes the one after -o, or else the last one (for "-o X Y"
    // it logs X, for "A B" it logs B), logs it, writes "partial" into it and then runs the given
    // last line.
    explicit FakeEncoders(const std::string& script) : path0_(qgetenv("PATH")) {
        for (const char* name : {"lame", "oggenc", "twolame"}) {
            QFile file(dir_.path() + "/" + name);
            file.open(QIODevice::WriteOnly);
            // The output is the argument after -o (oggenc), otherwise the last one.
            file.write(("#!/bin/sh\nout=\nprev=\nfor a; do\n"
                        "  if [ \"$prev\" = -o ]; then out=$a; fi; prev=$a; last=$a\ndone\n"
                        "[ -n \"$out\" ] || out=$last\n"
                        "printf '%s\\n' \"$out\" > \"" +
                        log() + "\"\nprintf 'partial' > \"$out\"\n" + script + "\n")
                           .c_str());
            file.close();
            // Owner execute permission lets the shell find and run the script by name through
            // PATH.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Prepending makes these names win over any installed encoder; the saved PATH is the one
        // in force at construction.
        qputenv("PATH", dir_.path().toUtf8() + ":" + path0_);
    }
    ~FakeEncoders() { qputenv("PATH", path0_); }
    std::string log() const { return dir_.path().toStdString() + "/arguments"; }
    // The output argument the last run was given.
    std::string lastOutputArgument() const {
        QFile file(QString::fromStdString(log()));
        file.open(QIODevice::ReadOnly);
        // trimmed() drops the newline printf wrote; if no run happened the file is missing, open
        // fails and an empty string comes back.
        return file.readAll().trimmed().toStdString();
    }

private:
    QTemporaryDir dir_;
    QByteArray path0_;
};

QByteArray contentOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // The "<missing>" marker makes a deleted output fail the content comparison with a readable
    // value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Files in the folder whose names mark a temporary output.
QStringList temporaryFiles(const QTemporaryDir& dir) {
    // QDir::Hidden is needed because temporary outputs start with a dot (".old." below), which
    // QDir otherwise skips.
    return QDir(dir.path()).entryList({"*.tarvo-*"}, QDir::Files | QDir::Hidden);
}

// An encoding that fails or is refused leaves an existing output byte for byte as it was and
// no temporary file behind: an encoder that exits 1 (its message shown), one that exits 0
// without a decodable file, and a source with no samples.
TEST_F(EncodeEngineTest, FailedEncodingKeepsTheExistingOutput) {
    {
        // RIFF header of 16-bit stereo 44100 Hz with a data chunk of 0 bytes.
        const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                          'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                          2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                          0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
        QFile empty(QString::fromStdString(path("empty.wav")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    struct Case {
        const char* label;
        std::string script;  // the fake encoders' last line; empty: the real ones
        std::string source;
        int k;
        EncodeStatus status;
        std::string message;  // a piece of the message shown
    };
    const std::vector<Case> cases{
        {"lame exits 1", "echo 'lame: cannot go on' >&2; exit 1", path("take.wav"), 0,
         EncodeStatus::EncoderFailed, "The encoder failed (exit code 1)"},
        {"oggenc exits 0 with no audio", "cat > /dev/null; exit 0", path("take.wav"), 3,
         EncodeStatus::OutputInvalid, "left no decodable file"},
        {"twolame exits 1", "exit 1", path("take.wav"), 8, EncodeStatus::EncoderFailed,
         "The encoder failed"},
        {"empty source", "", path("empty.wav"), 0, EncodeStatus::NothingToEncode,
         "nothing to encode"},
        {"empty source, WMA", "", path("empty.wav"), 4, EncodeStatus::NothingToEncode,
         "nothing to encode"},
        {"empty source, Layer I", "", path("empty.wav"), 7, EncodeStatus::NothingToEncode,
         "nothing to encode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.messageBoxes.clear();
        // Each case's output is pre-filled with known text, so any overwrite or deletion shows in
        // contentOf.
        const std::string output = path("old." + EncoderForm::defaultExtension(c.k));
        {
            QFile old(QString::fromStdString(output));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the file the user had\n");
        }
        // Held in an optional so fake encoders exist only for script cases, and their destructor
        // restores PATH at the end of each iteration.
        std::optional<FakeEncoders> fakes;
        if (!c.script.empty()) fakes.emplace(c.script);
        QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
        const bool started =
            engine.EncodeFile(c.source, EncoderForm::typeName(c.k), output, inputsFor(c.k));
        // A started run is awaited; a refused one already showed its message synchronously.
        if (started) {
            ASSERT_TRUE(finished.wait(60000));
        }
        // For a refused run the inner engine is asked directly for the outcome; it shows no box,
        // which the count of one below relies on.
        const EncodeOutcome outcome =
            started ? engine.engine.lastOutcome() : engine.engine.EncodeFile(
                                                        c.source, EncoderForm::typeName(c.k),
                                                        output, inputsFor(c.k));
        EXPECT_EQ(statusOf(outcome.status), statusOf(c.status));
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_NE(lastMessage().find(c.message), std::string::npos) << lastMessage();
        EXPECT_EQ(contentOf(output), "the file the user had\n");
        EXPECT_TRUE(temporaryFiles(dir).isEmpty()) << temporaryFiles(dir).join(' ').toStdString();
        // Only fake-encoder runs write the argument log, so only they can show where the encoder
        // was told to write.
        if (fakes && started) {
            // The encoder wrote a temporary file beside the output, never the output itself.
            EXPECT_NE(lastMessage().find("\"" + output + "\""), std::string::npos)
                << "the message names the output: " << lastMessage();
            const std::string written = fakes->lastOutputArgument();
            EXPECT_NE(written, output);
            EXPECT_EQ(QFileInfo(QString::fromStdString(written)).absolutePath(), dir.path());
            EXPECT_TRUE(QFileInfo(QString::fromStdString(written)).fileName().startsWith(".old."))
                << written;
        }
    }
}

// A completed encoding replaces an existing output and leaves no temporary file; an output
// whose folder is missing is refused before anything runs.
TEST_F(EncodeEngineTest, CompletedEncodingReplacesTheOutput) {
    // Option 0 is MPEG Layer III CBR, 4 WMA and 7 MPEG Layer I.
    for (int k : {0, 4, 7}) {
        SCOPED_TRACE(k);
        const std::string output = path("old." + EncoderForm::defaultExtension(k));
        {
            QFile old(QString::fromStdString(output));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the file the user had\n");
        }
        const EncodeOutcome outcome =
            EncodeToEnd(library, path("take.wav"), EncoderForm::typeName(k), output, inputsFor(k));
        EXPECT_TRUE(outcome.succeeded()) << EncodeMessageText(outcome);
        // The output now decodes as the written codec, so the old text was replaced.
        EXPECT_EQ(probe(output).codec, outcome.written.codec);
        EXPECT_TRUE(temporaryFiles(dir).isEmpty());
    }
    dialogs.messageBoxes.clear();
    EXPECT_FALSE(engine.EncodeFile(path("take.wav"), "MP3C", path("no/folder/o.mp3"), inputsFor(0)));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    // The create failure reads the text, a blank line in CRLF form, then the quoted output path.
    EXPECT_EQ(lastMessage(), "Couldn't create the file\r\n\r\n\"" + path("no/folder/o.mp3") + "\"");
}

// Progress after every 262,144-byte block with fresh position and length, ending at 100 %; a
// type name without an encoder decodes the source and writes nothing.
TEST_F(EncodeEngineTest, ProgressPerBlockAndTypesWithoutEncoder) {
    ASSERT_TRUE(makeTone(path("long.wav"), 44100, 2, 16, 4.0));
    // 44100 frames per second × 4 bytes per frame (2 channels × 16 bits) × 4 s = 705,600 bytes.
    const std::int64_t length = 44100LL * 4 * 4;
    // "MAC" has no encoder: the source is still decoded with progress and a Completed status, but
    // no output file appears.
    for (const std::string type : {"MP3C", "MAC"}) {
        QSignalSpy started(&engine.engine, &EncodeEngine::started);
        QSignalSpy progress(&engine.engine, &EncodeEngine::progress);
        QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
        const std::string output = path("p_" + type + ".mp3");
        ASSERT_TRUE(engine.EncodeFile(path("long.wav"), type, output, inputsFor(0)));
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.at(0).at(1).toInt(), statusOf(EncodeStatus::Completed));
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started.at(0).at(0).toLongLong(), length);
        // Rounded up: (705600 + 262143) / 262144 = 3 signals, reporting 262144, 524288 and then
        // 705600, where the last is clamped to the length.
        ASSERT_EQ(progress.size(), (length + 262143) / 262144) << type;
        for (int i = 0; i < progress.size(); ++i) {
            EXPECT_EQ(progress.at(i).at(0).toLongLong(),
                      std::min<std::int64_t>((i + 1) * 262144LL, length));
            EXPECT_EQ(progress.at(i).at(1).toLongLong(), length);
        }
        EXPECT_EQ(exists(output), type == "MP3C");
    }
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << lastMessage();
}

// Exit during an encoding kills the encoder, removes its temporary file and leaves an existing
// output as it was; a second Encode while one runs is refused.
TEST_F(EncodeEngineTest, ExitCancelsAndASecondEncodeIsRefused) {
    // 120 s of 44100 Hz stereo 16-bit is 21,168,000 bytes, about 80.75 blocks of 262,144, so a
    // full run would emit 81 progress signals.
    ASSERT_TRUE(makeTone(path("long.wav"), 44100, 2, 16, 120.0));
    // WMA (4) goes through EncodeWMA; 0 and 7 go through EncodeFile with their type names.
    for (int k : {0, 7, 4}) {
        dialogs.messageBoxes.clear();
        QSignalSpy progress(&engine.engine, &EncodeEngine::progress);
        QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
        const std::string output = path("cancelled." + EncoderForm::defaultExtension(k));
        {
            QFile old(QString::fromStdString(output));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the file the user had\n");
        }
        const bool started = k == 4 ? engine.EncodeWMA(path("long.wav"), output, inputsFor(k))
                                    : engine.EncodeFile(path("long.wav"), EncoderForm::typeName(k),
                                                        output, inputsFor(k));
        ASSERT_TRUE(started);
        EXPECT_TRUE(engine.isEncoding());
        // A second encoding while one runs is refused with one "already running" box and never
        // creates second.mp3.
        EXPECT_FALSE(engine.EncodeFile(path("long.wav"), "MP3C", path("second.mp3"), inputsFor(0)));
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_NE(lastMessage().find("already running"), std::string::npos);
        // Waiting for the first progress makes sure Exit lands during the encoding, not before it
        // starts.
        ASSERT_TRUE(progress.wait(60000));
        engine.Exit();
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.at(0).at(1).toInt(), statusOf(EncodeStatus::Cancelled)) << k;
        EXPECT_LT(progress.size(), 80);  // stopped well before the 81st block
        EXPECT_EQ(contentOf(output), "the file the user had\n") << k;
        EXPECT_TRUE(temporaryFiles(dir).isEmpty()) << k;
        EXPECT_FALSE(exists(path("second.mp3")));
        // Cancelling through Exit adds no message beyond the refusal shown earlier.
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u) << lastMessage();
    }
}
