#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>

#include "audiotools.h"
#include "encode/encoderdialog.h"
#include "fakes/fake_dialogs.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"

using namespace tarvo;

namespace {

QApplication& guiApp() {
    static int argc = 1;
    static char name[] = "encoderdialog_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The program folder is the test's temporary folder; the rest is the real file system.
class FolderFileSystem : public platform::FileSystem {
public:
    explicit FolderFileSystem(std::string folder) : folder_(std::move(folder)) {}
    bool exists(const std::string& p) override { return std::filesystem::exists(p); }
    bool remove(const std::string& p) override { return std::filesystem::remove(p); }
    bool rename(const std::string& a, const std::string& b) override {
        std::error_code ec;
        std::filesystem::rename(a, b, ec);
        return !ec;
    }
    bool createEmpty(const std::string& p) override {
        return QFile(QString::fromStdString(p)).open(QIODevice::WriteOnly);
    }
    std::string shortPathName(const std::string& p) override {
        return exists(p) ? p : std::string();
    }
    std::string programFolder() override { return folder_; }
    std::string configFolder() override { return folder_; }
    std::string cacheFolder() override { return folder_; }
    bool isWritableFolder(const std::string&) override { return true; }

private:
    std::string folder_;
};

class EncoderDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { guiApp(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tarvo::testing::makeTone(path("take 1.wav"), 22050, 1, 8, 2.0));
    }
    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    template <class T>
    T* child(const char* name) {
        T* w = dialog.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    int pixels(int twips) { return twips * dialog.logicalDpiX() / 1440; }
    // Clicks Encode and waits for the engine to finish.
    bool encodeAndWait() {
        QSignalSpy finished(&dialog.engine(), &EncodeEngine::finished);
        child<QPushButton>("cmdEncode")->click();
        return dialog.engine().isEncoding() && finished.wait(60000);
    }

    QTemporaryDir dir;
    platform::ffmpeg::FfmpegAudioLibrary library;
    fakes::FakeDialogs dialogs;
    FolderFileSystem files{dir.path().toStdString()};
    EncoderDialog dialog{library, dialogs, files};
};

}  // namespace

// A new dialog: named controls, empty lists, no format chosen, Monkey's Audio and its group
// switched off, the program folder ending in a separator.
TEST_F(EncoderDialogTest, StartsEmptyWithNamedControls) {
    for (const char* name : {"cmdOpen", "cmdEncode", "cmdExit"}) child<QPushButton>(name);
    for (const char* name :
         {"frmConvtype", "frmAPE", "frmMp3", "frmOGG", "frmWMA", "frmFLAC", "frmOpus"})
        child<QGroupBox>(name);
    for (const char* name : {"lblPL", "lblPross", "lblPosition", "lblEnc"}) child<QLabel>(name);
    EXPECT_EQ(child<QLabel>("lblPosition")->text(), "0%");
    EXPECT_EQ(child<QLabel>("lblPL")->text(), "0/0 [Position/Length]");
    for (int k = 0; k < 11; ++k) {
        auto* option = child<QRadioButton>(QString("optConvtype%1").arg(k).toUtf8().constData());
        EXPECT_FALSE(option->isChecked());
        EXPECT_EQ(option->isEnabled(), k != 5);
    }
    EXPECT_EQ(child<QRadioButton>("optConvtype7")->text(), "MPEG Layer I");
    EXPECT_EQ(child<QRadioButton>("optConvtype8")->text(), "MPEG Layer II");
    EXPECT_EQ(child<QRadioButton>("optConvtype9")->text(), "FLAC");
    EXPECT_EQ(child<QRadioButton>("optConvtype10")->text(), "Opus");
    EXPECT_FALSE(child<QGroupBox>("frmAPE")->isEnabled());
    EXPECT_EQ(child<QComboBox>("cmbMP3Bitrate")->count(), 0);
    EXPECT_EQ(dialog.programFolder(), dir.path().toStdString() + "/");
    EXPECT_FALSE(dialog.isModal());
}

// Clicking a format fills its lists with their defaults and sets the enabling of the MP3 group.
TEST_F(EncoderDialogTest, FormatOptionsFillTheLists) {
    child<QRadioButton>("optConvtype0")->click();
    auto* bitrate = child<QComboBox>("cmbMP3Bitrate");
    auto* freq = child<QComboBox>("cmbFreq");
    auto* mode = child<QComboBox>("cmbMode");
    EXPECT_EQ(bitrate->count(), 17);
    EXPECT_EQ(bitrate->currentText(), "128 Kbps");
    EXPECT_EQ(freq->currentText(), "44.1");
    EXPECT_EQ(mode->currentText(), "Joint Stereo");
    EXPECT_TRUE(freq->isEnabled());
    child<QRadioButton>("optConvtype1")->click();
    EXPECT_EQ(bitrate->currentText(), "5 [Medium]");
    EXPECT_FALSE(freq->isEnabled());
    EXPECT_TRUE(mode->isEnabled());
    bitrate->setCurrentIndex(9);
    emit bitrate->activated(9);
    EXPECT_EQ(dialog.form().fields().lblVBRBitrate, "288");
    child<QRadioButton>("optConvtype8")->click();
    EXPECT_EQ(bitrate->count(), 13);
    EXPECT_EQ(bitrate->currentText(), "80 Kbps");
    EXPECT_FALSE(mode->isEnabled());
    child<QRadioButton>("optConvtype4")->click();
    EXPECT_EQ(child<QComboBox>("cmbWMABitrate")->currentText(), "128 Kbps");
    EXPECT_EQ(child<QComboBox>("cmbRate")->currentText(), "44100");
    EXPECT_EQ(child<QComboBox>("cmbSample")->currentText(), "Stereo");
    EXPECT_EQ(dialog.form().fields().lblBitrate, "128000");
}

// The two openings: from Save the wide box holds the name and Open file is hidden; from Encode
// File the caption, the narrow box and the button come back, the source unchanged.
TEST_F(EncoderDialogTest, TheTwoOpenings) {
    dialog.showForSave(path("take 1.wav"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>("txtInput")->text().toStdString(), path("take 1.wav"));
    EXPECT_EQ(child<QLineEdit>("txtInput")->width(), pixels(3615));
    EXPECT_TRUE(child<QPushButton>("cmdOpen")->isHidden());
    EXPECT_EQ(dialog.source(), path("take 1.wav"));
    dialog.showForEncodeFile();
    EXPECT_EQ(dialog.windowTitle(), "Encode File...");
    EXPECT_EQ(child<QLineEdit>("txtInput")->width(), pixels(2295));
    EXPECT_FALSE(child<QPushButton>("cmdOpen")->isHidden());
    EXPECT_TRUE(child<QPushButton>("cmdOpen")->isEnabled());
    EXPECT_EQ(dialog.source(), path("take 1.wav"));
}

// Open file asks for one existing file of any type; a cancel changes nothing.
TEST_F(EncoderDialogTest, OpenFileChoosesTheSource) {
    dialog.showForEncodeFile();
    dialogs.fileAnswers = {std::nullopt, path("take 1.wav")};
    child<QPushButton>("cmdOpen")->click();
    EXPECT_EQ(dialog.source(), "");
    child<QPushButton>("cmdOpen")->click();
    EXPECT_EQ(dialog.source(), path("take 1.wav"));
    EXPECT_EQ(child<QLineEdit>("txtInput")->text().toStdString(), path("take 1.wav"));
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    const auto& request = dialogs.fileDialogs[0].request;
    EXPECT_FALSE(dialogs.fileDialogs[0].save);
    EXPECT_EQ(request.filter, "All Files (*.*)|*.*");
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(request.defaultExt, "*.*");
    EXPECT_EQ(request.flags, static_cast<unsigned>(platform::OFN_FILEMUSTEXIST));
}

// Encode asks for the output with the format's filter, runs the engine and shows the final
// progress; before any choice it means MPEG Layer III CBR; a cancelled save does nothing.
TEST_F(EncoderDialogTest, EncodeWritesTheOutputAndShowsProgress) {
    QLocale::setDefault(QLocale::c());
    dialog.showForSave(path("take 1.wav"));
    dialogs.fileAnswers = {std::nullopt};
    child<QPushButton>("cmdEncode")->click();
    EXPECT_FALSE(dialog.engine().isEncoding());
    EXPECT_TRUE(child<QRadioButton>("optConvtype0")->isChecked());

    dialogs.fileAnswers = {path("out put.mp3")};
    ASSERT_TRUE(encodeAndWait());
    const auto& request = dialogs.fileDialogs.back().request;
    EXPECT_TRUE(dialogs.fileDialogs.back().save);
    EXPECT_EQ(request.filter, "MPEG Layer III (*.MP3)|*.mp3");
    EXPECT_EQ(request.defaultExt, "MP3");
    EXPECT_EQ(request.flags, static_cast<unsigned>(platform::OFN_OVERWRITEPROMPT));
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes[0].text;
    EXPECT_EQ(tarvo::testing::probe(path("out put.mp3")).codec, "mp3");
    EXPECT_EQ(child<QLabel>("lblPosition")->text(), "100 % ");
    EXPECT_EQ(child<QLabel>("lblPL")->text(), "176400/176400 [Position/Length]");
    EXPECT_EQ(child<QProgressBar>("ProgEnc")->value(), child<QProgressBar>("ProgEnc")->maximum());
    EXPECT_TRUE(dialog.isVisible());

    // MPEG Layer II from a 22050 Hz mono source at 80 kbit/s: the dialog says what is written.
    child<QRadioButton>("optConvtype8")->click();
    dialogs.fileAnswers = {path("out.mp2")};
    ASSERT_TRUE(encodeAndWait());
    EXPECT_EQ(dialogs.fileDialogs.back().request.filter, "MPEG Layer II (*.MP2)|*.mp2");
    EXPECT_EQ(child<QLabel>("lblUsed")->text(), "Written as: 22050 Hz, mono, 80 kbit/s");
    const auto info = tarvo::testing::probe(path("out.mp2"));
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.channels, 1);
}

// A WMA encoding closes the dialog at its end, in the chosen rate and channels.
TEST_F(EncoderDialogTest, WmaClosesTheDialog) {
    dialog.showForSave(path("take 1.wav"));
    child<QRadioButton>("optConvtype4")->click();
    auto* channels = child<QComboBox>("cmbSample");
    channels->setCurrentIndex(1);
    emit channels->activated(1);
    dialogs.fileAnswers = {path("out.wma")};
    ASSERT_TRUE(encodeAndWait());
    EXPECT_FALSE(dialog.isVisible());
    const auto info = tarvo::testing::probe(path("out.wma"));
    EXPECT_EQ(info.codec, "wmav2");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 1);
}

// Exit during an encoding: the dialog closes, the encoding stops, no partial file remains.
TEST_F(EncoderDialogTest, ExitCancelsTheEncoding) {
    ASSERT_TRUE(tarvo::testing::makeTone(path("long.wav"), 44100, 2, 16, 120.0));
    dialog.showForSave(path("long.wav"));
    child<QRadioButton>("optConvtype2")->click();
    dialogs.fileAnswers = {path("long.ogg")};
    QSignalSpy progress(&dialog.engine(), &EncodeEngine::progress);
    QSignalSpy finished(&dialog.engine(), &EncodeEngine::finished);
    child<QPushButton>("cmdEncode")->click();
    ASSERT_TRUE(progress.wait(60000));
    child<QPushButton>("cmdExit")->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(1).toInt(), static_cast<int>(EncodeStatus::Cancelled));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("long.ogg"))));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// Each opening after a close starts as a new dialog: empty lists and value fields, no format,
// no source, and no "100 % " or position text left from the last encoding; Encode then means
// the first format again, not the one used before.
TEST_F(EncoderDialogTest, EachOpeningStartsAfresh) {
    QLocale::setDefault(QLocale::c());
    dialog.showForSave(path("take 1.wav"));
    child<QRadioButton>("optConvtype8")->click();
    dialogs.fileAnswers = {path("first.mp2")};
    ASSERT_TRUE(encodeAndWait());
    ASSERT_EQ(child<QLabel>("lblPosition")->text(), "100 % ");
    child<QPushButton>("cmdExit")->click();

    dialog.showForEncodeFile();
    EXPECT_EQ(child<QLabel>("lblPosition")->text(), "0%");
    EXPECT_EQ(child<QLabel>("lblPL")->text(), "0/0 [Position/Length]");
    EXPECT_EQ(child<QLabel>("lblUsed")->text(), "");
    EXPECT_EQ(child<QProgressBar>("ProgEnc")->value(), 0);
    EXPECT_EQ(child<QLineEdit>("txtInput")->text(), "");
    EXPECT_EQ(dialog.source(), "");
    EXPECT_FALSE(dialog.form().formatChosen());
    EXPECT_EQ(dialog.form().fields().lblMp2, "");
    EXPECT_EQ(dialog.form().fields().lblBitrate, "");
    for (int k = 0; k < 11; ++k) {
        EXPECT_FALSE(
            child<QRadioButton>(QString("optConvtype%1").arg(k).toUtf8().constData())->isChecked())
            << k;
    }
    for (const char* list :
         {"cmbMP3Bitrate", "cmbMode", "cmbFreq", "cmbOGGBitrate", "cmbWMABitrate", "cmbRate",
          "cmbSample", "cmbBitrate", "cmbFLACLevel", "cmbOpusBitrate"}) {
        EXPECT_EQ(child<QComboBox>(list)->count(), 0) << list;
    }
    dialogs.fileAnswers = {path("take 1.wav"), std::nullopt};
    child<QPushButton>("cmdOpen")->click();
    child<QPushButton>("cmdEncode")->click();
    EXPECT_EQ(dialogs.fileDialogs.back().request.filter, "MPEG Layer III (*.MP3)|*.mp3");

    // The close box and the end of a WMA encoding start the next opening afresh as well.
    child<QRadioButton>("optConvtype2")->click();
    dialog.close();
    dialog.showForEncodeFile();
    EXPECT_FALSE(dialog.form().formatChosen());
    dialog.showForSave(path("take 1.wav"));
    child<QRadioButton>("optConvtype4")->click();
    dialogs.fileAnswers = {path("out.wma")};
    ASSERT_TRUE(encodeAndWait());
    EXPECT_FALSE(dialog.isVisible());
    dialog.showForEncodeFile();
    EXPECT_FALSE(dialog.form().formatChosen());
    EXPECT_EQ(child<QComboBox>("cmbWMABitrate")->count(), 0);
}

// A bitrate picked in another format's list (288 in the Ogg list while MPEG Layer III CBR is
// chosen) never reaches the encoder: the setting is refused and nothing is written.
TEST_F(EncoderDialogTest, BitrateFromAnotherFormatsListIsRefused) {
    dialog.showForSave(path("take 1.wav"));
    child<QRadioButton>("optConvtype2")->click();
    child<QRadioButton>("optConvtype0")->click();
    auto* ogg = child<QComboBox>("cmbOGGBitrate");
    ogg->setCurrentIndex(7);
    emit ogg->activated(7);
    ASSERT_EQ(dialog.form().fields().lblBitrate, "288");
    child<QPushButton>("cmdEncode")->click();
    EXPECT_FALSE(dialog.engine().isEncoding());
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              "The encoder setting bitrate (\"288\") cannot be used. Choose the format and its "
              "settings again.");
    EXPECT_TRUE(dialogs.fileDialogs.empty()) << "said before the output name is asked for";
}

// Encode without a source says so at once, without asking for the output's name.
TEST_F(EncoderDialogTest, MissingSourceIsSaidBeforeTheOutputIsAskedFor) {
    dialog.showForEncodeFile();
    child<QRadioButton>("optConvtype2")->click();
    child<QPushButton>("cmdEncode")->click();
    EXPECT_FALSE(dialog.engine().isEncoding());
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              "No source file was chosen. Choose the file to encode with Open file.");
    EXPECT_TRUE(dialogs.fileDialogs.empty());
}

// The last encoding's "100 % " and "Written as:" go when another format or source is chosen;
// choosing the same format again keeps them.
TEST_F(EncoderDialogTest, ANewFormatOrSourceClearsTheLastResult) {
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(tarvo::testing::makeTone(path("other.wav"), 22050, 1, 16, 0.5));
    dialog.showForEncodeFile();
    dialogs.fileAnswers = {path("take 1.wav")};
    child<QPushButton>("cmdOpen")->click();
    const auto encodeMp2 = [&] {
        child<QRadioButton>("optConvtype8")->click();
        dialogs.fileAnswers = {path("out.mp2")};
        ASSERT_TRUE(encodeAndWait());
        ASSERT_EQ(child<QLabel>("lblPosition")->text(), "100 % ");
        ASSERT_TRUE(child<QLabel>("lblUsed")->text().startsWith("Written as: "));
    };
    const auto cleared = [&] {
        return child<QLabel>("lblPosition")->text() == "0%" &&
               child<QLabel>("lblPL")->text() == "0/0 [Position/Length]" &&
               child<QLabel>("lblUsed")->text().isEmpty() &&
               child<QProgressBar>("ProgEnc")->value() == 0;
    };
    encodeMp2();
    child<QRadioButton>("optConvtype8")->click();
    EXPECT_FALSE(cleared());
    child<QRadioButton>("optConvtype0")->click();
    EXPECT_TRUE(cleared());

    encodeMp2();
    dialogs.fileAnswers = {path("other.wav")};
    child<QPushButton>("cmdOpen")->click();
    EXPECT_TRUE(cleared());

    encodeMp2();
    dialog.showForSave(path("take 1.wav"));
    EXPECT_TRUE(cleared());
}

// A source whose length is unknown (the busy bar) and that holds nothing: after "There is
// nothing to encode" the bar stands still again.
TEST_F(EncoderDialogTest, BusyBarStopsWhenThereIsNothingToEncode) {
    struct UnknownLength : platform::ffmpeg::FfmpegAudioLibrary {
        std::int64_t streamGetLength(platform::AudioHandle) override { return -1; }
    } unknown;
    EncoderDialog unknownDialog{unknown, dialogs, files};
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
    unknownDialog.showForSave(path("empty.wav"));
    dialogs.fileAnswers = {path("out.mp3")};
    QSignalSpy finished(&unknownDialog.engine(), &EncodeEngine::finished);
    unknownDialog.findChild<QPushButton*>("cmdEncode")->click();
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(dialogs.messageBoxes[0].text.find("There is nothing to encode"), std::string::npos);
    auto* bar = unknownDialog.findChild<QProgressBar*>("ProgEnc");
    EXPECT_GT(bar->maximum(), bar->minimum()) << "a bar whose range is empty shows the busy animation";
    EXPECT_EQ(bar->value(), bar->minimum());
}

// FLAC and Opus follow the nine formats: their lists fill with level 5 and 96 kbit/s, Encode
// asks for a name with their own filter, and the dialog says what was written.
TEST_F(EncoderDialogTest, FlacAndOpusEncode) {
    dialog.showForSave(path("take 1.wav"));
    child<QRadioButton>("optConvtype9")->click();
    auto* level = child<QComboBox>("cmbFLACLevel");
    EXPECT_EQ(level->count(), 9);
    EXPECT_EQ(level->currentText(), "5 [Default]");
    level->setCurrentIndex(8);
    emit level->activated(8);
    EXPECT_EQ(dialog.form().fields().flacLevel, "8");
    dialogs.fileAnswers = {path("out.flac")};
    ASSERT_TRUE(encodeAndWait());
    EXPECT_EQ(dialogs.fileDialogs.back().request.filter, "FLAC Audio (*.FLAC)|*.flac");
    EXPECT_EQ(dialogs.fileDialogs.back().request.defaultExt, "FLAC");
    EXPECT_TRUE(child<QLabel>("lblUsed")->text().startsWith("Written as: 22050 Hz, mono, "))
        << child<QLabel>("lblUsed")->text().toStdString();
    EXPECT_EQ(tarvo::testing::probe(path("out.flac")).codec, "flac");

    child<QRadioButton>("optConvtype10")->click();
    auto* bitrate = child<QComboBox>("cmbOpusBitrate");
    EXPECT_EQ(bitrate->currentText(), "96 Kbps");
    EXPECT_EQ(bitrate->itemText(0), "6 Kbps");
    EXPECT_EQ(bitrate->itemText(bitrate->count() - 1), "256 Kbps");
    dialogs.fileAnswers = {path("out.opus")};
    ASSERT_TRUE(encodeAndWait());
    EXPECT_EQ(dialogs.fileDialogs.back().request.filter, "Ogg Opus Audio (*.OPUS)|*.opus");
    EXPECT_TRUE(child<QLabel>("lblUsed")->text().startsWith("Written as: 48000 Hz, mono, "));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes[0].text;
}
