#pragma once

#include <QDateTime>
#include <functional>
#include <string>

#include "settings/datetext.h"

namespace tarvo {

// Names of the takes of a sound-activated recording that makes one file per take.
//
// The numbered file of a take: `base` without its save-format extension (".wav", ".flac",
// ".opus", ".ogg", ".mp3", any case), "-", the number with at least three digits, and that
// extension (".wav" when it had none): «/rec/birds.wav», 1 gives «/rec/birds-001.wav»;
// «/rec/birds.FLAC» gives «/rec/birds-001.FLAC»; «/rec/birds» gives «/rec/birds-001.wav».
std::string NumberedTakePath(const std::string& base, int number);

// The first number after `last` whose file does not exist (`exists` says), so an earlier
// take is never overwritten.
int NextFreeTakeNumber(const std::string& base, int last,
                       const std::function<bool(const std::string&)>& exists);

// The base name of the window's takes when no file name was typed: "Takes_From_" and the
// time the wait began, written as in automatic-save names (":" to ".", " " to "_", "/" to
// "-"), then ".wav": «Takes_From_2007-5-1_15.30.00.wav». With a typed name, its file name
// (no folder), ".wav" added when it has none.
std::string TakesBaseName(const QDateTime& armed, const DateText& dates,
                          const std::string& typedName);

}  // namespace tarvo
