#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform::curl {

// A signing public key: base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// A .minisig file: "untrusted comment: ..." line, base64 of the algorithm ("Ed" = the file
// signed, "ED" = its BLAKE2b-512 hash signed), the key id and the 64-byte signature; then
// "trusted comment: TEXT" and base64 of the 64-byte global signature over signature + TEXT.
struct MinisignSignature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;  // TEXT, without the "trusted comment: " prefix
    std::array<std::uint8_t, 64> globalSignature{};
};

// Standard base64 with padding; nothing for any other character or a wrong length.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

// The key from its base64 line, alone or after an "untrusted comment:" line; blanks and
// line ends around it are ignored.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);

// The signature file's four lines (LF or CR LF; anything after the fourth is ignored).
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text);

}  // namespace tarvo::platform::curl
