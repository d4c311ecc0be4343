/*
 * Widget-free model of the encoder dialog: static tables of bitrates, qualities, modes and rates
 * fill FormLists, and each format index maps to a type name, a save filter and an extension.
 * chooseFormat refills one format's lists, selects their defaults through the same select* methods
 * a user's pick runs, and only then marks the format chosen. Each select* checks the position
 * against its list, stores it and writes derived strings into the shared ValueFields, several of
 * which, lblBitrate above all, are written by more than one format. inputs packages those fields
 * with the frequency and rate texts for the engine.
 */
#include "encode/encoderform.h"

#include <array>

namespace tarvo {

namespace {

// Positions matter: MP3 CBR and Layer II selections look up kbit/s here by list position, so
// reordering shifts every stored value.
constexpr std::array<int, 17> kConstantKbps{8,  16,  24,  32,  40,  48,  56,  64, 80,
                                            96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 14> kAbrKbps{32,  40,  48,  56,  64,  80,  96,
                                       112, 128, 160, 192, 224, 256, 320};
constexpr int kLayer2Count = 13;  // the first 13 constant bitrates, 8 to 160

// Builds "<n> Kbps" items, e.g. 128 gives "128 Kbps"; count must not exceed the array behind
// first.
std::vector<std::string> kbpsItems(const int* first, int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(std::to_string(first[i]) + " Kbps");
    return items;
}

// Function-local statics build each list once, on first use, and return the same vector
// afterwards.
const std::vector<std::string>& constantBitrates() {
    static const auto items = kbpsItems(kConstantKbps.data(), kConstantKbps.size());
    return items;
}
const std::vector<std::string>& abrBitrates() {
    static const auto items = kbpsItems(kAbrKbps.data(), kAbrKbps.size());
    return items;
}
const std::vector<std::string>& layer2Bitrates() {
    static const auto items = kbpsItems(kConstantKbps.data(), kLayer2Count);
    return items;
}
const std::vector<std::string> kMp3Qualities{"0 [Highest]", "1", "2", "3", "4",
                                             "5 [Medium]",  "6", "7", "8", "9 [Lowest]"};
// kHz texts as shown to the user, reaching the engine unchanged through cmbFreq.text(); default
// position 7 is "44.1".
const std::vector<std::string> kFrequencies{"8", "11.025", "12", "16", "22.05", "24", "32", "44.1"};
const std::vector<std::string> kModes{"Stereo", "Joint Stereo", "Forced Joint Stereo",
                                      "Dual Channel", "Mono"};
// Position p stands for 64 + 32·p kbit/s, the rule selectOggBitrate and offeredKbps both use; 9
// items give 64 to 320.
const std::vector<std::string> kOggBitrates{"64 Kbps",  "96 Kbps",  "128 Kbps",
                                            "160 Kbps", "192 Kbps", "224 Kbps",
                                            "256 Kbps", "288 Kbps", "320 Kbps"};
const std::vector<std::string> kOggQualities{"0 [Low]", "1", "2", "3", "4",         "5 [Medium]",
                                             "6",       "7", "8", "9", "10 [Heigh]"};
const std::vector<std::string> kWmaChannels{"Stereo", "Mono"};
// Passed on as text through cmbRate.text(); default position 1 is "44100".
const std::vector<std::string> kWmaRates{"48000", "44100", "32000"};
const std::vector<std::string> kApeLevels{"Fast", "Normal", "High", "Extra High", "Insane"};
const std::vector<std::string> kFlacLevelItems{"0 [Fastest]", "1", "2", "3",           "4",
                                               "5 [Default]", "6", "7", "8 [Smallest]"};
constexpr int kFlacDefault = 5;
constexpr std::array<int, 15> kOpusListKbps{6,  8,  12,  16,  24,  32,  48, 64,
                                            80, 96, 112, 128, 160, 192, 256};
constexpr int kOpusDefault = 9;  // 96 kbit/s

// Rejects negatives and positions past the end, which covers every position of a list not yet
// filled.
bool inList(const FormList& list, int p) {
    return p >= 0 && p < static_cast<int>(list.items.size());
}

}  // namespace

const std::vector<std::string>& EncoderForm::formatCaptions() {
    static const std::vector<std::string> captions{
        "MPEG Layer III CBR", "MPEG Layer III VBR", "OGG Vorbis CBR",
        "OGG Vorbis VBR",     "WMAudio CBR",        "Monkey's Audio",
        "MPEG Layer III ABR", "MPEG Layer I",       "MPEG Layer II",
        "FLAC",               "Opus"};
    return captions;
}

std::string EncoderForm::typeName(int formatIndex) {
    static const std::array<const char*, kFormatCount> names{
        "MP3C", "MP3V", "OGGC", "OGGV", "WMA", "MAC", "MP3A", "MP1", "MP2", "FLAC", "OPUS"};
    // Out-of-range indexes give an empty name.
    return formatIndex >= 0 && formatIndex < kFormatCount ? names[formatIndex] : "";
}

EncodeInputs EncoderForm::defaultInputs(const std::string& type,
                                        const std::string& programFolder) {
    // A throwaway form runs chooseFormat for the matching index, so defaults come from the same
    // code the dialog uses; "MAC" and unknown names match nothing, leaving every field empty and
    // both texts "".
    EncoderForm form;
    for (int k = 0; k < kFormatCount; ++k) {
        if (k != kMonkeysAudio && typeName(k) == type) form.chooseFormat(k);
    }
    return form.inputs(programFolder);
}

std::string EncoderForm::saveFilter(int formatIndex) {
    switch (formatIndex) {
        case 2:
        case 3:
            return "OGG Vorbis Audio (*.OGG)|*.ogg";
        case 4:
            return "Windows Media Audio (*.WMA)|*.wma";
        case 5:
            return "Monkey's Audio (*.APE)|*.ape";
        case 7:
            return "MPEG Layer I (*.MP1)|*.mp1";
        case 8:
            return "MPEG Layer II (*.MP2)|*.mp2";
        case kFlac:
            return "FLAC Audio (*.FLAC)|*.flac";
        case kOpus:
            return "Ogg Opus Audio (*.OPUS)|*.opus";
        // Indexes 0, 1, 6 and any unknown index fall to MP3.
        default:
            return "MPEG Layer III (*.MP3)|*.mp3";
    }
}

std::string EncoderForm::defaultExtension(int formatIndex) {
    switch (formatIndex) {
        case 2:
        case 3:
            return "OGG";
        case 4:
            return "WMA";
        case 5:
            return "APE";
        case 7:
            return "MP1";
        case 8:
            return "MP2";
        case kFlac:
            return "FLAC";
        case kOpus:
            return "OPUS";
        default:
            return "MP3";
    }
}

std::vector<int> EncoderForm::offeredKbps(const std::string& type) {
    if (type == "MP3C") return {kConstantKbps.begin(), kConstantKbps.end()};
    if (type == "MP2") return {kConstantKbps.begin(), kConstantKbps.begin() + kLayer2Count};
    if (type == "MP3A" || type == "MP1" || type == "WMA") return {kAbrKbps.begin(), kAbrKbps.end()};
    if (type == "OPUS") return {kOpusListKbps.begin(), kOpusListKbps.end()};
    // OGGC's list is derived by the 64 + 32·p rule, e.g. position 2 gives 128; MP3V, OGGV, FLAC,
    // MAC and unknown names get an empty vector.
    if (type == "OGGC") {
        std::vector<int> kbps;
        for (int p = 0; p < static_cast<int>(kOggBitrates.size()); ++p) kbps.push_back(64 + 32 * p);
        return kbps;
    }
    return {};
}

void EncoderForm::fill(FormList& list, const std::vector<std::string>& items) {
    list.items = items;
    // The old position may not exist in the new items, so the selection is cleared; enabled is
    // left as it was.
    list.selected = -1;
}

void EncoderForm::chooseFormat(int k) {
    // Defaults, for example: MP3 CBR picks position 11 (128 kbit/s), 44.1 kHz and Joint Stereo;
    // OGG CBR position 2 (128); WMA position 8 (128000) at 44100, Stereo; Layer II position 8
    // (80); FLAC level 5; Opus 96. Frequency and mode enabling is set only by the MP3-family cases
    // and otherwise stays as the last of them left it.
    switch (k) {
        case 0:
            cmbFreq.enabled = true;
            cmbMode.enabled = true;
            fill(cmbMP3Bitrate, constantBitrates());
            selectMp3Bitrate(11);
            fill(cmbFreq, kFrequencies);
            selectFrequency(7);
            fill(cmbMode, kModes);
            selectMode(1);
            break;
        case 1:
            cmbFreq.enabled = false;
            cmbMode.enabled = true;
            fill(cmbMP3Bitrate, kMp3Qualities);
            selectMp3Bitrate(5);
            fill(cmbMode, kModes);
            selectMode(1);
            fill(cmbFreq, kFrequencies);
            selectFrequency(7);
            break;
        case 2:
            fill(cmbOGGBitrate, kOggBitrates);
            selectOggBitrate(2);
            break;
        case 3:
            fill(cmbOGGBitrate, kOggQualities);
            selectOggBitrate(5);
            break;
        case 4:
            fill(cmbWMABitrate, abrBitrates());
            selectWmaBitrate(8);
            fill(cmbSample, kWmaChannels);
            selectSample(0);
            fill(cmbRate, kWmaRates);
            selectRate(1);
            break;
        case 5:
            fill(cmbBitrate, kApeLevels);
            selectApeLevel(1);
            break;
        case 6:
        case 7:
            cmbFreq.enabled = false;
            cmbMode.enabled = false;
            fill(cmbMP3Bitrate, abrBitrates());
            selectMp3Bitrate(8);
            break;
        case 8:
            cmbFreq.enabled = false;
            cmbMode.enabled = false;
            fill(cmbMP3Bitrate, layer2Bitrates());
            selectMp3Bitrate(8);
            break;
        case kFlac:
            fill(cmbFLACLevel, kFlacLevelItems);
            selectFlacLevel(kFlacDefault);
            break;
        case kOpus:
            fill(cmbOpusBitrate, kbpsItems(kOpusListKbps.data(), kOpusListKbps.size()));
            selectOpusBitrate(kOpusDefault);
            break;
        default:
            // An unknown index returns before the format index changes, so formatChosen stays as
            // it was.
            return;
    }
    formatIndex_ = k;
    formatChosen_ = true;
}

void EncoderForm::selectMp3Bitrate(int p) {
    // One position feeds every MP3-family field, each through its own table: p = 8 gives
    // lblBitrate "80", lblVBRBitrate "256", lblABRBitrate and lblMp1 "128", lblMp2 "80"; a field
    // whose table is shorter than p keeps its old value.
    if (!inList(cmbMP3Bitrate, p)) return;
    cmbMP3Bitrate.selected = p;
    if (p < static_cast<int>(kConstantKbps.size())) {
        fields_.lblBitrate = std::to_string(kConstantKbps[p]);
    }
    if (p <= 10) fields_.lblVBRBitrate = std::to_string(32 * p);
    if (p < static_cast<int>(kAbrKbps.size())) {
        fields_.lblABRBitrate = std::to_string(kAbrKbps[p]);
        fields_.lblMp1 = fields_.lblABRBitrate;
    }
    if (p < kLayer2Count) fields_.lblMp2 = std::to_string(kConstantKbps[p]);
}

void EncoderForm::selectOggBitrate(int p) {
    if (!inList(cmbOGGBitrate, p)) return;
    cmbOGGBitrate.selected = p;
    // p = 2 writes lblBitrate "128" and lblVBRBitrate "64", the same fields the MP3 lists write,
    // so the last selection made decides them.
    if (p <= 8) fields_.lblBitrate = std::to_string(64 + 32 * p);
    if (p <= 10) fields_.lblVBRBitrate = std::to_string(32 * p);
}

void EncoderForm::selectWmaBitrate(int p) {
    if (!inList(cmbWMABitrate, p)) return;
    cmbWMABitrate.selected = p;
    if (p < static_cast<int>(kAbrKbps.size())) {
        // Stored in bit/s: position 8 is 128 kbit/s, written as "128000".
        fields_.lblBitrate = std::to_string(kAbrKbps[p] * 1000);
    }
}

void EncoderForm::selectMode(int p) {
    if (!inList(cmbMode, p)) return;
    cmbMode.selected = p;
    static const std::array<const char*, 5> letters{"s", "j", "f", "d", "m"};
    // Letters follow the kModes order, so position 1 (Joint Stereo) gives "j".
    fields_.lblMode = letters[p];
}

void EncoderForm::selectSample(int p) {
    if (!inList(cmbSample, p)) return;
    cmbSample.selected = p;
    // Chosen by item text, not position: only "Mono" gives the mono flag name.
    fields_.lblSample = cmbSample.items[p] == "Mono" ? "BASS_SAMPLE_MONO" : "BASS_WMA_ENCODE_TAGS";
}

void EncoderForm::selectApeLevel(int p) {
    if (!inList(cmbBitrate, p)) return;
    cmbBitrate.selected = p;
    // Levels map to multiples of 1000: position 1 (Normal) gives "-c2000", position 4 (Insane)
    // "-c5000".
    fields_.lblBitrate = "-c" + std::to_string(1000 * (p + 1));
}

void EncoderForm::selectFrequency(int p) {
    // Frequency and rate write no value field; inputs reads their texts directly.
    if (inList(cmbFreq, p)) cmbFreq.selected = p;
}

void EncoderForm::selectRate(int p) {
    if (inList(cmbRate, p)) cmbRate.selected = p;
}

void EncoderForm::selectFlacLevel(int p) {
    if (!inList(cmbFLACLevel, p)) return;
    cmbFLACLevel.selected = p;
    // The level is the list position offset by the first level of kFlacLevels.
    fields_.flacLevel = std::to_string(kFlacLevels.first + p);
}

void EncoderForm::selectOpusBitrate(int p) {
    if (!inList(cmbOpusBitrate, p)) return;
    cmbOpusBitrate.selected = p;
    // The kbit/s at the same position of kOpusListKbps, e.g. 9 gives "96".
    fields_.opusKbps = std::to_string(kOpusListKbps[p]);
}

EncodeInputs EncoderForm::inputs(const std::string& programFolder) const {
    // A list with no selection contributes an empty text.
    return {programFolder, cmbFreq.text(), cmbRate.text(), fields_};
}

}  // namespace tarvo
