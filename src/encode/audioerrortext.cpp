/*
 * Maps an audio-library error code to its display text by a linear search of a fixed table of code
 * and text pairs. Any code not in the table gives the empty string, which is not an error text of
 * its own.
 */
#include "encode/audioerrortext.h"

#include <array>
#include <utility>

namespace tarvo {

std::string AudioErrorText(std::int32_t code) {
    // The codes are not contiguous: 26, 28, 30 and 36 have no entry, so those codes fall through
    // to the empty text like any other unknown value. The table holds 36 pairs: 0 to 25, nine
    // higher codes and -1.
    static constexpr std::array<std::pair<std::int32_t, const char*>, 36> kTexts{{
        {0, "All is OK"},
        {1, "Memory Error"},
        {2, "Can't Open the File"},
        {3, "Can't Find a Free Sound Driver"},
        {4, "The Sample Buffer Was Lost - Please Report This!"},
        {5, "Invalid Handle"},
        {6, "Unsupported Format"},
        {7, "Invalid Playback Position"},
        {8, "BASS_Init Has Not Been Successfully Called"},
        {9, "BASS_Start Has Not Been Successfully Called"},
        {10, "Can't Initialize CD"},
        {11, "BASS_CDInit Has Not Been Successfully Called"},
        {12, "No CD in drive"},
        {13, "Can't Play the Selected CD Track"},
        {14, "Already Initialized"},
        {15, "CD Has No Volume Control"},
        {16, "Not Paused"},
        {17, "Not An Audio Track"},
        {18, "Can't Get a Free Channel"},
        {19, "An Illegal Type Was Specified"},
        {20, "An Illegal Parameter Was Specified"},
        {21, "No 3D Support"},
        {22, "No EAX Support"},
        {23, "Illegal Device Number"},
        {24, "Not Playing"},
        {25, "Illegal Sample Rate"},
        {27, "The Stream is Not a File Stream (WAV/MP3)"},
        {29, "No Hardware Voices Available"},
        {31, "The MOD music has no sequence data"},
        {32, "No Internet connection could be opened"},
        {33, "Couldn't create the file"},
        {34, "Effects are not enabled"},
        {35, "The channel is playing"},
        {37, "The requested data is not available"},
        {38, "The channel is a 'decoding channel'"},
        {-1, "Some Other Mystery Error"},
    }};
    // Each code appears once in the table, so the first match is the only match and the order of
    // the entries does not change the result.
    for (const auto& [c, text] : kTexts) {
        if (c == code) return text;
    }
    // An empty std::string, the result for a code without text, such as 26 or 100.
    return {};
}

}  // namespace tarvo
