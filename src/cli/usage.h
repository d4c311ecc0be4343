#pragma once

#include <QDateTime>
#include <string>

#include "settings/datetext.h"

namespace tarvo::cli {

// The texts of --help: the program's and each command's. The record help shows `now` in the
// regional form of `dates` as an example; the encode help lists every format's values with
// the encoder dialog's defaults in brackets.
std::string ProgramHelp();
std::string RecordHelp(const DateText& dates, const QDateTime& now);
std::string EncodeHelp();
std::string SourcesHelp();
std::string LevelHelp();
std::string RecoverHelp();
std::string UpdateHelp();

}  // namespace tarvo::cli
