#pragma once

#include <atomic>
#include <string>

namespace tarvo::platform {

// What checking a detached signature of a file found.
enum class SignatureCheck {
    Good,                 // signed by the key, trusted comment intact
    KeyUnreadable,        // the public key text is not a signing public key
    SignatureUnreadable,  // the signature text is not a signature file
    OtherKey,             // signed by a different key
    Bad,                  // the file or the trusted comment does not match the signature
    FileUnreadable,       // the file could not be read
};

// What a check found, with the signature's trusted comment (the text after "trusted
// comment: ") when the check is Good.
struct SignatureVerdict {
    SignatureCheck check = SignatureCheck::SignatureUnreadable;
    std::string trustedComment;
};

// Checks minisign signatures: `publicKey` is the one-line public key (the base64 line,
// optionally with its "untrusted comment:" line before it); `signature` is the content of
// the .minisig file. Both the legacy form (the file signed) and the prehashed form (its
// BLAKE2b-512 hash signed) are accepted; the trusted comment's global signature is checked.
class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    // True when the text reads as a public key.
    virtual bool isPublicKey(const std::string& publicKey) = 0;
    // `stop`, when given, is looked at while the file is read: once it is set the check
    // gives up soon (FileUnreadable).
    virtual SignatureVerdict verifyFile(const std::string& path, const std::string& signature,
                                        const std::string& publicKey,
                                        const std::atomic<bool>* stop = nullptr) = 0;
};

}  // namespace tarvo::platform
