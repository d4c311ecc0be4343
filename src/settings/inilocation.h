#pragma once

#include <string>

#include "platform/filesystem.h"

namespace tarvo {

// Path of the INI file that holds the interface language and font:
//   <programFolder>/Tarvo.ini  when the program's folder is writable (a development build run
//                              from its build tree), or when a Tarvo.ini already exists there
//                              and is itself writable;
//   <configFolder>/Tarvo.ini   otherwise (an installed program: one file per user).
// The program's folder is never chosen when it is unknown (empty).
std::string iniFilePath(platform::FileSystem& files);

// Path of the settings store's file: <configFolder>/settings.ini, wherever the INI file is.
std::string settingsStorePath(platform::FileSystem& files);

}  // namespace tarvo
