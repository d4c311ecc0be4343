#pragma once

#include <string>

#include "encode/encodeoutcome.h"
#include "platform/dialogs.h"

namespace tarvo {

// The program's text for an outcome; empty for Started, Completed and Cancelled, which show
// no message.
std::string EncodeMessageText(const EncodeOutcome& outcome);
// The message box style: the library's error code for WriterNotOpened (so 33 gives OK and
// Cancel with a question icon), MB_OK otherwise.
int EncodeMessageStyle(const EncodeOutcome& outcome);
// Shows the outcome's message, if it has one, in a box titled "Tarvo".
void ShowEncodeOutcome(platform::Dialogs& dialogs, const EncodeOutcome& outcome);
// «44100 Hz, stereo, 128 kbit/s»; the bitrate left out when the file states none.
std::string WrittenFormatText(const WrittenFormat& written);

}  // namespace tarvo
