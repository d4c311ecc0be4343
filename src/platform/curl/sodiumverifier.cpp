/*
 * Checks a file against a minisign signature with libsodium. The key and signature texts are
 * parsed first and their key ids compared; then the Ed25519 signature is checked over either the
 * file's BLAKE2b-512 hash, read in 64 KiB blocks, or the file's mapped bytes. Only when that holds
 * is the global signature checked over the signature bytes followed by the trusted comment. Each
 * failing step returns its own SignatureCheck at once, and only a Good verdict carries the trusted
 * comment.
 */
#include "platform/curl/sodiumverifier.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "platform/curl/minisignformat.h"

namespace tarvo::platform::curl {
namespace {

// The BLAKE2b-512 hash of the file, or nothing when it cannot be read or `stop` was set.
std::optional<std::vector<unsigned char>> HashFile(const std::string& path,
                                                   const std::atomic<bool>* stop) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    crypto_generichash_state state;
    std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
    // Unkeyed, with the 64-byte maximum output: the hash a prehashed signature is made over.
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    std::vector<char> block(1 << 16);
    // stop is polled before each block, so a stop takes effect within one 65536-byte read; the
    // empty result is reported by verifyFile as FileUnreadable.
    while (in) {
        if (stop && stop->load()) return std::nullopt;
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // A short final read sets eof and fail but still reports its bytes through gcount, so the
        // file's tail is hashed before the loop ends.
        const std::streamsize got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(block.data()),
                                      static_cast<unsigned long long>(got));
    }
    // Only a read error sets bad; the eof and fail of a normal end do not.
    if (in.bad()) return std::nullopt;
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

// The file mapped for reading: its pages come from the page cache as they are read and can
// be dropped again, so even a large file takes no memory of the process's own.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        // Only regular files are mapped; a directory or device leaves ok_ false, which verifyFile
        // reports as FileUnreadable.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            size_ = static_cast<std::size_t>(info.st_size);
            // mmap refuses a zero length, so an empty file counts as read without a mapping, and
            // data() then points at empty_ to give a non-null pointer for zero bytes.
            if (size_ == 0) {
                ok_ = true;
            } else {
                // The private read-only mapping stays valid after the descriptor is closed at the
                // end of the constructor.
                void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                if (data != MAP_FAILED) {
                    data_ = static_cast<const unsigned char*>(data);
                    ok_ = true;
                }
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    // Copying is deleted so that two objects never unmap the same range.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return ok_; }
    const unsigned char* data() const { return data_ ? data_ : &empty_; }
    std::size_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
    unsigned char empty_ = 0;
};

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
                                            const std::string& publicKey,
                                            const std::atomic<bool>* stop) {
    const auto key = ParseMinisignPublicKey(publicKey);
    // The key is checked before the signature, so a bad key is reported even when the signature
    // text is unreadable too.
    if (!key) return {SignatureCheck::KeyUnreadable, {}};
    const auto sig = ParseMinisignSignature(signature);
    if (!sig) return {SignatureCheck::SignatureUnreadable, {}};
    // A key id mismatch is reported before any file is opened.
    if (sig->keyId != key->keyId) return {SignatureCheck::OtherKey, {}};

    bool signatureFits = false;
    if (sig->prehashed) {
        const auto hash = HashFile(path, stop);
        if (!hash) return {SignatureCheck::FileUnreadable, {}};
        // For a prehashed signature the signed message is the 64-byte hash, not the file.
        signatureFits = crypto_sign_verify_detached(sig->signature.data(), hash->data(),
                                                    hash->size(), key->key.data()) == 0;
    } else {
        const MappedFile file(path);
        if (!file.ok()) return {SignatureCheck::FileUnreadable, {}};
        signatureFits = crypto_sign_verify_detached(sig->signature.data(), file.data(), file.size(),
                                                    key->key.data()) == 0;
    }
    if (!signatureFits) return {SignatureCheck::Bad, {}};

    // The global signature covers the 64 signature bytes followed by the trusted comment, with no
    // separator, which ties the comment to this signature.
    std::vector<unsigned char> global(sig->signature.begin(), sig->signature.end());
    global.insert(global.end(), sig->trustedComment.begin(), sig->trustedComment.end());
    if (crypto_sign_verify_detached(sig->globalSignature.data(), global.data(), global.size(),
                                    key->key.data()) != 0)
        return {SignatureCheck::Bad, {}};
    return {SignatureCheck::Good, sig->trustedComment};
}

}  // namespace tarvo::platform::curl
