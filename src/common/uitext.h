#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

namespace tarvo {

// `english`, one of the program's English texts, in the chosen language: Qt's translation
// call, which the language file's catalogue answers (see LanguageAndFont); English while no
// language file with keyed texts is loaded.
inline QString uiText(const std::string& english) {
    return QCoreApplication::translate("tarvo", english.c_str());
}
inline QString uiText(const char* english) {
    return QCoreApplication::translate("tarvo", english);
}

}  // namespace tarvo
