#include "platform/curl/sodiumverifier.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/curl/minisignformat.h"

namespace tarvo::platform::curl {
namespace {

// The BLAKE2b-512 hash of the file, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> HashFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    crypto_generichash_state state;
    std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    std::vector<char> block(1 << 16);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(block.data()),
                                      static_cast<unsigned long long>(got));
    }
    if (in.bad()) return std::nullopt;
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

std::optional<std::vector<unsigned char>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> data{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return data;
}

}  // namespace

SodiumVerifier::SodiumVerifier() {
    // Safe to call more than once; fails only without a random source, which verifying
    // does not need.
    const int ready = sodium_init();
    (void)ready;
}

bool SodiumVerifier::isPublicKey(const std::string& publicKey) {
    return ParseMinisignPublicKey(publicKey).has_value();
}

SignatureVerdict SodiumVerifier::verifyFile(const std::string& path, const std::string& signature,
                                            const std::string& publicKey) {
    const auto key = ParseMinisignPublicKey(publicKey);
    if (!key) return {SignatureCheck::KeyUnreadable, {}};
    const auto sig = ParseMinisignSignature(signature);
    if (!sig) return {SignatureCheck::SignatureUnreadable, {}};
    if (sig->keyId != key->keyId) return {SignatureCheck::OtherKey, {}};

    const auto message = sig->prehashed ? HashFile(path) : ReadFile(path);
    if (!message) return {SignatureCheck::FileUnreadable, {}};
    if (crypto_sign_verify_detached(sig->signature.data(), message->data(), message->size(),
                                    key->key.data()) != 0)
        return {SignatureCheck::Bad, {}};

    std::vector<unsigned char> global(sig->signature.begin(), sig->signature.end());
    global.insert(global.end(), sig->trustedComment.begin(), sig->trustedComment.end());
    if (crypto_sign_verify_detached(sig->globalSignature.data(), global.data(), global.size(),
                                    key->key.data()) != 0)
        return {SignatureCheck::Bad, {}};
    return {SignatureCheck::Good, sig->trustedComment};
}

}  // namespace tarvo::platform::curl
