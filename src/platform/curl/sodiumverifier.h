#pragma once

#include "platform/signature.h"

namespace tarvo::platform::curl {

// Minisign signatures checked with libsodium's Ed25519 and BLAKE2b. The file is read in
// blocks; for a legacy (non-prehashed) signature, which covers the whole file at once, it is
// mapped rather than read into the process's memory.
class SodiumVerifier : public SignatureVerifier {
public:
    SodiumVerifier();
    bool isPublicKey(const std::string& publicKey) override;
    SignatureVerdict verifyFile(const std::string& path, const std::string& signature,
                                const std::string& publicKey,
                                const std::atomic<bool>* stop = nullptr) override;
};

}  // namespace tarvo::platform::curl
