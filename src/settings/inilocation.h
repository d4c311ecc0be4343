#pragma once

#include <string>

#include "platform/filesystem.h"

namespace tarvo {

// Path of the INI file that holds the interface language and font:
//   <programFolder>/Tarvo.ini  when the program runs from a folder of its own, one that holds
//                              its "Language" folder (a build tree, or a copy unpacked into
//                              one folder), and that folder is writable or a writable
//                              Tarvo.ini is already there;
//   <configFolder>/Tarvo.ini   otherwise: an installed program (its files in ../share/tarvo)
//                              keeps one file per user, also when run as root.
// The program's folder is never chosen when it is unknown (empty).
std::string iniFilePath(platform::FileSystem& files);

// Path of the settings store's file: <configFolder>/settings.ini, wherever the INI file is.
std::string settingsStorePath(platform::FileSystem& files);

}  // namespace tarvo
