#pragma once

#include <string>
#include <vector>

#include "encode/encodeinputs.h"

namespace tarvo {

// One list of the encoder dialog: its items, the selected position (-1: none) and whether
// it is enabled.
struct FormList {
    std::vector<std::string> items;
    int selected = -1;
    bool enabled = true;
    std::string text() const { return selected >= 0 ? items[selected] : std::string(); }
};

// The encoder dialog's state without widgets: the formats, the lists each fills with their
// default selections, the enabling rules, and the value fields each selection writes. Every
// select* runs the list's selection handler, as a user's selection does. Indexes 0 to 8 are
// the original nine formats; FLAC (9) and Opus (10) follow them.
class EncoderForm {
public:
    static constexpr int kFormatCount = 11;
    static constexpr int kMonkeysAudio = 5;  // exists, but cannot be chosen
    static constexpr int kFlac = 9;
    static constexpr int kOpus = 10;
    // "MPEG Layer III CBR", ... by format index.
    static const std::vector<std::string>& formatCaptions();
    // "MP3C", ..., "MAC" for index 5; the WMA index 4 has "WMA"; "FLAC", "OPUS".
    static std::string typeName(int formatIndex);
    // What the dialog hands the engine for a type name ("MP3C", "OGGV", "FLAC", "OPUS", ...)
    // when the user chose that format and changed none of its lists: the way for a caller
    // without the dialog to encode with the defaults, as in
    // engine.EncodeFile(source, "FLAC", output, EncoderForm::defaultInputs("FLAC", folder)).
    // Empty value fields for a type name that is no format's.
    static EncodeInputs defaultInputs(const std::string& type, const std::string& programFolder);
    // Save-dialog filter ("MPEG Layer III (*.MP3)|*.mp3") and default extension ("MP3").
    static std::string saveFilter(int formatIndex);
    static std::string defaultExtension(int formatIndex);
    // The bitrates (kbit/s) the format's bitrate list offers for a type name ("MP3C", "OGGC",
    // "WMA", ...); empty for the quality targets and for a name without a list.
    static std::vector<int> offeredKbps(const std::string& type);

    // Refills the lists of format k, selects their defaults and sets the enabling; then the
    // format index becomes k.
    void chooseFormat(int k);
    bool formatChosen() const { return formatChosen_; }
    int formatIndex() const { return formatIndex_; }

    void selectMp3Bitrate(int p);
    void selectOggBitrate(int p);
    void selectWmaBitrate(int p);
    void selectMode(int p);
    void selectSample(int p);
    void selectApeLevel(int p);
    void selectFrequency(int p);
    void selectRate(int p);
    void selectFlacLevel(int p);
    void selectOpusBitrate(int p);

    const ValueFields& fields() const { return fields_; }
    // The engine's inputs for the given program folder.
    EncodeInputs inputs(const std::string& programFolder) const;

    FormList cmbMP3Bitrate, cmbMode, cmbFreq, cmbOGGBitrate, cmbBitrate, cmbWMABitrate, cmbRate,
        cmbSample, cmbFLACLevel, cmbOpusBitrate;

private:
    static void fill(FormList& list, const std::vector<std::string>& items);
    ValueFields fields_;
    int formatIndex_ = 0;
    bool formatChosen_ = false;
};

}  // namespace tarvo
