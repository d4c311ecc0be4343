#pragma once

#include <string>
#include <vector>

#include "encode/encodeoutcome.h"
#include "platform/dialogs.h"

namespace tarvo {

// The program's text for an outcome; empty for Started, Completed and Cancelled, which show
// no message.
std::string EncodeMessageText(const EncodeOutcome& outcome);
// What a completed encoding's source turned out to hold, one text each: an end short of the
// length its header states, samples a FLAC file holds rounded to 24 bits. Empty when neither.
std::vector<std::string> EncodeSourceNotes(const EncodeOutcome& outcome);
// Seconds with up to three decimals and at least one: «1.1», «600.0», «0.07».
std::string SecondsText(double seconds);
// The format a type name stands for in texts: «MP3» for "MP3C", «Ogg Vorbis» for "OGGV",
// «MP2» for "MP2".
std::string TypeName(const std::string& type);
// The message box style: the library's error code for WriterNotOpened (so 33 gives OK and
// Cancel with a question icon), MB_OK otherwise.
int EncodeMessageStyle(const EncodeOutcome& outcome);
// Shows the outcome's message, if it has one, in a box titled "Tarvo"; after a completed
// encoding, its source notes (EncodeSourceNotes), each in a box of its own.
void ShowEncodeOutcome(platform::Dialogs& dialogs, const EncodeOutcome& outcome);
// «44100 Hz, stereo, 128 kbit/s»; the bitrate left out when the file states none.
std::string WrittenFormatText(const WrittenFormat& written);

}  // namespace tarvo
