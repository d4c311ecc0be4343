#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "audiotools.h"
#include "encode/audioerrortext.h"
#include "encode/encodeengine.h"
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
        ASSERT_TRUE(makeTone(path("take.wav"), 22050, 1, 16, 1.0));
    }
    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    static bool exists(const std::string& p) { return QFile::exists(QString::fromStdString(p)); }
    static EncodeInputs inputsFor(int k) {
        EncoderForm form;
        form.chooseFormat(k);
        return form.inputs("");
    }
    std::string lastMessage() const {
        return dialogs.messageBoxes.empty() ? std::string() : dialogs.messageBoxes.back().text;
    }

    QTemporaryDir dir;
    platform::ffmpeg::FfmpegAudioLibrary library;
    fakes::FakeDialogs dialogs;
    ShownEngine engine{library, dialogs};
};

}  // namespace

// Sources that cannot be encoded and outputs that cannot be written: a message that names the
// file (or the program and its package), nothing started, nothing written.
TEST_F(EncodeEngineTest, RefusedEncodingsSayWhyAndWriteNothing) {
    {
        QFile notes(QString::fromStdString(path("notes.wav")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a sound\n");
    }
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
    const QByteArray path0 = qgetenv("PATH");
    for (const Case& c : cases) {
        dialogs.messageBoxes.clear();
        if (c.hidePrograms) qputenv("PATH", emptyPath.path().toUtf8());
        const std::int64_t sizeBefore = QFile(QString::fromStdString(path("take.wav"))).size();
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
        if (c.output != path("take.wav")) {
            EXPECT_FALSE(exists(c.output)) << c.label;
        }
        EXPECT_EQ(QFile(QString::fromStdString(path("take.wav"))).size(), sizeBefore);
    }
}

// Audio that cannot be converted to the format to write: the WMA path shows the library's
// text alone, the others name the source and the format.
TEST_F(EncodeEngineTest, ConversionFailureMessages) {
    struct RefusingConversion : platform::ffmpeg::FfmpegAudioLibrary {
        bool channelSetFormat(platform::AudioHandle, platform::PcmFormat) override { return false; }
        std::int32_t errorGetCode() const override { return platform::kAudioErrorIllegalParam; }
    } refusing;
    ShownEngine refused{refusing, dialogs};
    EXPECT_FALSE(refused.EncodeWMA(path("take.wav"), path("o.wma"), inputsFor(4)));
    EXPECT_FALSE(refused.EncodeFile(path("take.wav"), "MP3C", path("o.mp3"), inputsFor(0)));
    const std::string error = AudioErrorText(platform::kAudioErrorIllegalParam);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, error);
    EXPECT_EQ(dialogs.messageBoxes[0].style, platform::MB_OK);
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
    EXPECT_FALSE(engine.EncodeWMA(path("take.wav"), path("no/folder/o.wma"), inputsFor(4)));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Couldn't create the file");
    EXPECT_EQ(dialogs.messageBoxes[0].style, 33);
    EXPECT_EQ(dialogs.messageBoxes[0].style & platform::MB_BUTTONS_MASK, platform::MB_OKCANCEL);
    EXPECT_EQ(dialogs.messageBoxes[0].style & platform::MB_ICON_MASK, platform::MB_ICONQUESTION);
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");

    QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
    ASSERT_TRUE(engine.EncodeWMA(path("take.wav"), path("o.wma"), inputsFor(4)));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    EXPECT_EQ(finished.at(0).at(1).toInt(), statusOf(EncodeStatus::Completed));
    EXPECT_EQ(probe(path("o.wma")).codec, "wmav2");
    engine.Exit();
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
}

// An encoder that fails (lame cannot create its output): its exit code and messages are shown
// and nothing is left behind.
TEST_F(EncodeEngineTest, FailingEncoderIsReported) {
    QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
    const std::string output = path("no/folder/o.mp3");
    ASSERT_TRUE(engine.EncodeFile(path("take.wav"), "MP3C", output, inputsFor(0)));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(1).toInt(), statusOf(EncodeStatus::EncoderFailed));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(lastMessage().find("The encoder failed (exit code"), std::string::npos)
        << lastMessage();
    EXPECT_NE(lastMessage().find(" -s 44.1 -m j -b 128 - \"" + output + "\""), std::string::npos);
    EXPECT_FALSE(exists(output));
}

// Progress after every 262,144-byte block with fresh position and length, ending at 100 %; a
// type name without an encoder decodes the source and writes nothing.
TEST_F(EncodeEngineTest, ProgressPerBlockAndTypesWithoutEncoder) {
    ASSERT_TRUE(makeTone(path("long.wav"), 44100, 2, 16, 4.0));
    const std::int64_t length = 44100LL * 4 * 4;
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

// Exit during an encoding kills the encoder and removes the partial output; a second Encode
// while one runs is refused.
TEST_F(EncodeEngineTest, ExitCancelsAndASecondEncodeIsRefused) {
    ASSERT_TRUE(makeTone(path("long.wav"), 44100, 2, 16, 120.0));
    for (int k : {0, 7, 4}) {
        dialogs.messageBoxes.clear();
        QSignalSpy progress(&engine.engine, &EncodeEngine::progress);
        QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
        const std::string output = path("cancelled." + EncoderForm::defaultExtension(k));
        const bool started = k == 4 ? engine.EncodeWMA(path("long.wav"), output, inputsFor(k))
                                    : engine.EncodeFile(path("long.wav"), EncoderForm::typeName(k),
                                                        output, inputsFor(k));
        ASSERT_TRUE(started);
        EXPECT_TRUE(engine.isEncoding());
        EXPECT_FALSE(engine.EncodeFile(path("long.wav"), "MP3C", path("second.mp3"), inputsFor(0)));
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_NE(lastMessage().find("already running"), std::string::npos);
        ASSERT_TRUE(progress.wait(60000));
        engine.Exit();
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.at(0).at(1).toInt(), statusOf(EncodeStatus::Cancelled)) << k;
        EXPECT_LT(progress.size(), 80);  // stopped well before the 81st block
        EXPECT_FALSE(exists(output)) << k;
        EXPECT_FALSE(exists(path("second.mp3")));
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u) << lastMessage();
    }
}
