#include "settings/saveformat.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// A name chooses its format by the extension of its file name part, in any case; other
// extensions, none, a dot in a folder name and a bare extension choose none.
TEST(SaveFormat, FormatOfName) {
    const std::pair<const char*, std::optional<SaveFormat>> cases[] = {
        {"take.wav", SaveFormat::Wave},
        {"/home/a/take.FLAC", SaveFormat::Flac},
        {"take.Opus", SaveFormat::Opus},
        {"a.b/take.ogg", SaveFormat::OggVorbis},
        {"take.tar.mp3", SaveFormat::Mp3},
        {"take.aac", std::nullopt},
        {"take", std::nullopt},
        {"take.", std::nullopt},
        {"a.flac/take", std::nullopt},
        {".flac", std::nullopt},
        {"/home/a/.mp3", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(SaveFormatOfName(name), want) << name;
}

// The WAVE filter stays as given, first, and the compressed formats follow it in the order
// they are offered, whether or not the WAVE text ends in a separator.
TEST(SaveFormat, CompressedFiltersFollowTheWaveFilter) {
    const std::string added =
        "FLAC Audio (*.FLAC)|*.flac|Ogg Opus Audio (*.OPUS)|*.opus|OGG Vorbis Audio "
        "(*.OGG)|*.ogg|MPEG Layer III (*.MP3)|*.mp3|";
    EXPECT_EQ(WithCompressedFilters("Wave Files (*.WAV)|*.wav|"),
              "Wave Files (*.WAV)|*.wav|" + added);
    EXPECT_EQ(WithCompressedFilters("Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*"),
              "Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*|" + added);
    ASSERT_EQ(SaveFormats().front(), SaveFormat::Wave);
    EXPECT_EQ(SaveFormats().size(), 5u);
}

// The extension of a generated name follows the format; a name without one gets it.
TEST(SaveFormat, WithSaveExtension) {
    EXPECT_EQ(
        WithSaveExtension("From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.wav", SaveFormat::Flac),
        "From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.flac");
    EXPECT_EQ(WithSaveExtension("dir.x/take", SaveFormat::Mp3), "dir.x/take.mp3");
    EXPECT_EQ(WithSaveExtension("take.wav", SaveFormat::Wave), "take.wav");
}

}  // namespace
}  // namespace tarvo
