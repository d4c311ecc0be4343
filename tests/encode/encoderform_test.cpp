/*
 * Tests EncoderForm, the dialog model for encoder formats. chooseFormat(k) fills the format's
 * lists, selects their defaults, sets whether cmbFreq and cmbMode are enabled, and writes the
 * ValueFields that fields() returns. The select* calls then rewrite only the fields their position
 * reaches. inputs() gathers the selected texts for the encoder. Most cases build a fresh form so
 * that no state carries over; the switching test reuses one form on purpose.
 */
#include <gtest/gtest.h>

#include "encode/encoderform.h"

using namespace tarvo;

// Choosing each format fills its lists, selects their defaults and sets the enabling; the
// value fields follow the selections made in code.
TEST(EncoderForm, ChoosingAFormatSelectsItsDefaults) {
    // k is the format index and count is the expected number of list items. selected is the
    // default position, and field names the ValueFields member that is checked against value.
    struct Case {
        int k;
        std::string list;  // the format's main list
        std::size_t count;
        int selected;
        std::string selectedText;
        std::string field;  // the field the engine reads, and its value
        std::string value;
        int freqEnabled, modeEnabled;  // -1: not changed by this format
    };
    const std::vector<Case> cases{
        {0, "mp3", 17, 11, "128 Kbps", "lblBitrate", "128", 1, 1},
        {1, "mp3", 10, 5, "5 [Medium]", "lblVBRBitrate", "160", 0, 1},
        {2, "ogg", 9, 2, "128 Kbps", "lblBitrate", "128", -1, -1},
        {3, "ogg", 11, 5, "5 [Medium]", "lblVBRBitrate", "160", -1, -1},
        {4, "wma", 14, 8, "128 Kbps", "lblBitrate", "128000", -1, -1},
        {5, "ape", 5, 1, "Normal", "lblBitrate", "-c2000", -1, -1},
        {6, "mp3", 14, 8, "128 Kbps", "lblABRBitrate", "128", 0, 0},
        {7, "mp3", 14, 8, "128 Kbps", "lblMp1", "128", 0, 0},
        {8, "mp3", 13, 8, "80 Kbps", "lblMp2", "80", 0, 0},
    };
    for (const auto& c : cases) {
        EncoderForm form;
        // Both lists start enabled, so an expected 0 can only come from chooseFormat disabling
        // them.
        form.cmbFreq.enabled = form.cmbMode.enabled = true;
        form.chooseFormat(c.k);
        // Any other list name falls through to cmbBitrate, as the "ape" case (k 5) does.
        const FormList& list = c.list == "mp3"   ? form.cmbMP3Bitrate
                               : c.list == "ogg" ? form.cmbOGGBitrate
                               : c.list == "wma" ? form.cmbWMABitrate
                                                 : form.cmbBitrate;
        EXPECT_EQ(form.formatIndex(), c.k);
        EXPECT_EQ(list.items.size(), c.count) << c.k;
        EXPECT_EQ(list.selected, c.selected) << c.k;
        EXPECT_EQ(list.text(), c.selectedText) << c.k;
        const ValueFields& f = form.fields();
        // Any name not matched earlier reads lblMp2.
        const std::string& value = c.field == "lblBitrate"      ? f.lblBitrate
                                   : c.field == "lblVBRBitrate" ? f.lblVBRBitrate
                                   : c.field == "lblABRBitrate" ? f.lblABRBitrate
                                   : c.field == "lblMp1"        ? f.lblMp1
                                                                : f.lblMp2;
        EXPECT_EQ(value, c.value) << c.k;
        // A -1 skips the check, because these formats leave the enabling as it was.
        if (c.freqEnabled >= 0) {
            EXPECT_EQ(form.cmbFreq.enabled, c.freqEnabled == 1) << c.k;
        }
        if (c.modeEnabled >= 0) {
            EXPECT_EQ(form.cmbMode.enabled, c.modeEnabled == 1) << c.k;
        }
    }
}

// MP3 CBR also fills 8 frequencies ("44.1") and 5 modes ("Joint Stereo" -> "j"); WMA fills
// the channels and rates; the inputs carry the shown texts.
TEST(EncoderForm, CompanionListsAndInputs) {
    EncoderForm form;
    form.chooseFormat(0);
    EXPECT_EQ(form.cmbFreq.items.size(), 8u);
    EXPECT_EQ(form.cmbFreq.text(), "44.1");
    EXPECT_EQ(form.cmbMode.items.size(), 5u);
    EXPECT_EQ(form.cmbMode.text(), "Joint Stereo");
    EXPECT_EQ(form.fields().lblMode, "j");
    form.chooseFormat(4);
    EXPECT_EQ(form.cmbSample.items, (std::vector<std::string>{"Stereo", "Mono"}));
    EXPECT_EQ(form.fields().lblSample, "BASS_WMA_ENCODE_TAGS");
    EXPECT_EQ(form.cmbRate.items, (std::vector<std::string>{"48000", "44100", "32000"}));
    // Position 1 is "Mono", which rewrites lblSample to the mono flag name.
    form.selectSample(1);
    EXPECT_EQ(form.fields().lblSample, "BASS_SAMPLE_MONO");
    // frequencyText still reads "44.1", the text the MP3 CBR step selected. rateText is "44100",
    // the second WMA rate.
    const EncodeInputs in = form.inputs("/opt/tarvo/");
    EXPECT_EQ(in.programFolder, "/opt/tarvo/");
    EXPECT_EQ(in.frequencyText, "44.1");
    EXPECT_EQ(in.rateText, "44100");
}

// Selecting position p writes every field whose range reaches p and keeps the others.
TEST(EncoderForm, ValueFieldsFollowTheSelectedPosition) {
    // An empty expected text means that field must equal its value from before the selection.
    struct Case {
        int k, p;
        std::string bitrate, vbr, abr, mp1, mp2;
    };
    // In {0, 16, "320", ...}, position 16 of the 17-item MP3 CBR list writes only lblBitrate. The
    // VBR, ABR and layer ranges stop before 16.
    const std::vector<Case> cases{
        {1, 0, "8", "0", "32", "32", "8"},        // "0 [Highest]"
        {1, 9, "96", "288", "160", "160", "96"},  // "9 [Lowest]"
        {0, 16, "320", "", "", "", ""},           // beyond the other ranges: kept from before
        {0, 13, "192", "", "320", "320", ""},    {6, 13, "192", "", "320", "320", ""},
        {8, 12, "160", "", "256", "256", "160"}, {3, 10, "", "320", "", "", ""},  // "10 [Heigh]"
        {2, 8, "320", "256", "", "", ""},
    };
    for (const auto& c : cases) {
        EncoderForm form;
        form.chooseFormat(c.k);
        // This is a copy, so it still holds the values chooseFormat wrote after the selection
        // changes the form.
        const ValueFields before = form.fields();
        // Formats 2 and 3 use the Ogg list; the others select in the MP3 list.
        if (c.k == 2 || c.k == 3) {
            form.selectOggBitrate(c.p);
        } else {
            form.selectMp3Bitrate(c.p);
        }
        const ValueFields& f = form.fields();
        auto expect = [&](const std::string& want, const std::string& got, const std::string& old,
                          const char* name) {
            EXPECT_EQ(got, want.empty() ? old : want) << c.k << "/" << c.p << " " << name;
        };
        expect(c.bitrate, f.lblBitrate, before.lblBitrate, "lblBitrate");
        expect(c.vbr, f.lblVBRBitrate, before.lblVBRBitrate, "lblVBRBitrate");
        expect(c.abr, f.lblABRBitrate, before.lblABRBitrate, "lblABRBitrate");
        expect(c.mp1, f.lblMp1, before.lblMp1, "lblMp1");
        expect(c.mp2, f.lblMp2, before.lblMp2, "lblMp2");
    }
}

// WMA then MP3 CBR: the refilled list selects its default in code, so lblBitrate is kilobits
// again; mode letters follow the positions.
TEST(EncoderForm, SwitchingFormatsRewritesTheFields) {
    // One form serves the whole test, so each chooseFormat must overwrite what the one before it
    // left. WMA's "320000" becomes "128" after MP3 CBR.
    EncoderForm form;
    form.chooseFormat(4);
    form.selectWmaBitrate(13);
    EXPECT_EQ(form.fields().lblBitrate, "320000");
    form.chooseFormat(0);
    EXPECT_EQ(form.fields().lblBitrate, "128");
    // Mode positions 0 to 4 map to the letters s, j, f, d, m in that order.
    const std::string letters = "sjfdm";
    for (int p = 0; p < 5; ++p) {
        form.selectMode(p);
        EXPECT_EQ(form.fields().lblMode, std::string(1, letters[p]));
    }
    // Going from Ogg CBR (9 items) to Ogg VBR must replace the list, not append to it or keep it.
    form.chooseFormat(2);
    form.chooseFormat(3);
    EXPECT_EQ(form.cmbOGGBitrate.items.size(), 11u);
    EXPECT_EQ(form.cmbOGGBitrate.items.back(), "10 [Heigh]");
    // These static lookups take the format index and need no form.
    EXPECT_EQ(EncoderForm::saveFilter(7), "MPEG Layer I (*.MP1)|*.mp1");
    EXPECT_EQ(EncoderForm::defaultExtension(3), "OGG");
    EXPECT_EQ(EncoderForm::typeName(8), "MP2");
}
