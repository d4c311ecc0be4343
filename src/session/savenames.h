#pragma once

#include <QDateTime>
#include <string>

#include "settings/datetext.h"
#include "settings/saveformat.h"

namespace tarvo {

// Default name offered after a recording without a MIDI file:
// "From_" + start + "_to_" + stop in the regional form of `dates`, then every ":" replaced by
// "-", every " " by "_" and every "/" by "-"; for example
// «From_2007-5-1_15-30-00_to_2007-5-1_15-45-10».
std::string recordingDefaultName(const QDateTime& start, const QDateTime& stop,
                                 const DateText& dates);

// Default name after a recording with a MIDI file: the MIDI file's path with every "MID"
// (upper case only, anywhere) replaced by "wav"; «song.mid» stays as it is.
std::string midiDefaultName(const std::string& midiFile);

// File name of an automatic save, without folder: "From_" + start + "_to_" + stop, then every
// ":" replaced by ".", every " " by "_" and every "/" by "-", then "." and the format's
// extension; for example «From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.wav» (WAVE) or
// «From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.flac» (FLAC).
std::string automaticSaveName(const QDateTime& start, const QDateTime& stop, const DateText& dates,
                              SaveFormat format = SaveFormat::Wave);

}  // namespace tarvo
