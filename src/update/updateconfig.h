#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/settingsstore.h"

namespace tarvo {

// Where updates come from, kept in the settings store's INI file (settings.ini in the user's
// configuration folder) as
//   [Tarvo]
//   Update\Server=https://updates.example.org:8443
//   Update\PublicKey=RWQ...   (minisign's one-line public key)
// Neither has a default: a fresh install reaches no server until one is set.
inline constexpr const char* kUpdateApplication = "Tarvo";
inline constexpr const char* kUpdateSection = "Update";
inline constexpr const char* kUpdateServerKey = "Server";
inline constexpr const char* kUpdatePublicKeyKey = "PublicKey";

struct UpdateConfig {
    std::string server;     // as stored; see UpdateServerBase
    std::string publicKey;  // as stored
};

UpdateConfig LoadUpdateConfig(platform::SettingsStore& store);

// The paths on the update server.
inline constexpr const char* kVersionPath = "/Update/Tarvo.txt";
inline constexpr const char* kProgramPath = "/Update/Tarvo.exe";
inline constexpr const char* kSignaturePath = "/Update/Tarvo.exe.minisig";

// The most each may hold, in bytes: the version text, the signature file, and the program
// (well above a real build; its Content-Length must not be more).
inline constexpr std::size_t kVersionTextLimit = 8 * 1024;
inline constexpr std::size_t kSignatureLimit = 64 * 1024;
inline constexpr std::int64_t kProgramLimit = 256 * 1024 * 1024;

// The server's base URL, leading and trailing blanks and a trailing "/" removed, when it is
// "http://" or "https://" (either case), a host name or address (IPv6 in brackets), and
// optionally ":" and a port 1-65535; nothing for anything else (paths, user names, queries).
std::optional<std::string> UpdateServerBase(const std::string& server);

}  // namespace tarvo
