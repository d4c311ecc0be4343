/*
 * Builds a compressed save's failure message and capitalises the reason's first letter; an empty
 * reason leaves only the full stop on the second line.
 */
#include "capture/compressedsaver.h"

#include <cctype>

namespace tarvo {

std::string CompressedSaveFailureText(const std::string& name, const std::string& reason) {
    std::string sentence = reason;
    if (!sentence.empty())
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return "Saving file failed, file name was: " + name + "\r\n" + sentence + ".";
}

}  // namespace tarvo
