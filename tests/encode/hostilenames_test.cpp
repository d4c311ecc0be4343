#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <set>

#include "audiotools.h"
#include "encode/encodemessages.h"
#include "encode/encoderform.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "shownengine.h"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

// Every entry under a folder, recursively, as raw paths.
std::set<std::string> tree(const std::string& folder) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        entries.insert(e.path().string());
    return entries;
}

std::string codecOf(int k) {
    switch (k) {
        case 2:
        case 3:
            return "vorbis";
        case 4:
            return "wmav2";
        case 7:
            return "mp1";
        case 8:
            return "mp2";
        case EncoderForm::kFlac:
            return "flac";
        case EncoderForm::kOpus:
            return "opus";
        default:
            return "mp3";
    }
}

}  // namespace

// Output names that an encoder could take for options or a shell could act on, relative to
// the working folder (and two absolute), through each of the ten formats: each run writes exactly
// the named file, which decodes as the format's codec, or fails with the encoder-failure
// message and leaves nothing behind; nothing else ever appears.
TEST(HostileOutputNames, WriteExactlyThatFileOrNothing) {
    app();
    QTemporaryDir sources, work;
    ASSERT_TRUE(sources.isValid() && work.isValid());
    const std::string source = sources.path().toStdString() + "/tone.wav";
    ASSERT_TRUE(makeTone(source, 44100, 2, 16, 0.5));
    const std::string root = work.path().toStdString();
    fs::create_directory(root + "/-folder");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));

    const std::vector<std::string> stems{
        "-b8",
        "-mp3-cbr-out",
        "--help",
        "-",
        " blanks  and\ttab ",
        "it's \"quoted\"",
        "$(touch pwned)",
        "`touch pwned2`",
        "new\nline",
        "non-utf8 \xff\xfe\xe9",
        "-folder/-o out",
        "pipe:1",  // a protocol name to FFmpeg's file access
    };
    platform::ffmpeg::FfmpegAudioLibrary library;
    int written = 0;
    for (int k : {0, 1, 2, 3, 4, 6, 7, 8, EncoderForm::kFlac, EncoderForm::kOpus}) {
        EncoderForm form;
        form.chooseFormat(k);
        const std::string ext = "." + EncoderForm::defaultExtension(k);
        std::vector<std::string> names;
        for (const std::string& stem : stems) names.push_back(stem + ext);
        // Absolute names must pass unchanged, also with a "-" at the start of a component.
        names.push_back(root + "/-b8" + ext);
        names.push_back(root + "/-folder/-o out" + ext);
        names.push_back(std::string(255 - ext.size(), 'n') + ext);  // the longest name allowed
        for (const std::string& name : names) {
            SCOPED_TRACE(EncoderForm::typeName(k) + " '" + name + "'");
            const std::set<std::string> entries = tree(root);
            const EncodeOutcome o =
                EncodeToEnd(library, source, EncoderForm::typeName(k), name, form.inputs(""));
            const fs::path target = fs::absolute(name);
            std::set<std::string> added;
            for (const std::string& e : tree(root)) {
                if (!entries.count(e)) added.insert(e);
            }
            if (o.status == EncodeStatus::Completed) {
                ++written;
                EXPECT_EQ(added, std::set<std::string>{target.string()});
                ASSERT_GT(fs::file_size(target), 0u);
                // Probed under a plain name, so that the check does not depend on the name.
                const std::string copy = sources.path().toStdString() + "/check" + ext;
                fs::copy_file(target, copy, fs::copy_options::overwrite_existing);
                EXPECT_EQ(probe(copy).codec, codecOf(k));
                fs::remove(target);
            } else {
                EXPECT_TRUE(added.empty());
                EXPECT_EQ(EncodeMessageText(o).rfind("The encoder failed", 0), 0u)
                    << EncodeMessageText(o);
            }
        }
    }
    QDir::setCurrent(before);
    EXPECT_GT(written, 0);
    RecordProperty("written", written);
    EXPECT_FALSE(fs::exists(root + "/pwned"));
    EXPECT_FALSE(fs::exists(root + "/pwned2"));
}
