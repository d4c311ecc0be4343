// The minisign public key and signature readers: the input is the text of either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/curl/minisignformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace tarvo::platform::curl;
    (void)ParseMinisignPublicKey(text);
    if (const auto signature = ParseMinisignSignature(text)) {
        // The trusted comment is one line of the input.
        if (signature->trustedComment.find('\n') != std::string::npos ||
            text.find(signature->trustedComment) == std::string_view::npos)
            __builtin_trap();
    }
    if (const auto bytes = DecodeBase64(text)) {
        // Every four characters give three bytes, less one per padding character.
        const std::size_t padding =
            (size > 0 && text[size - 1] == '=') + (size > 1 && text[size - 2] == '=');
        if (bytes->size() != size / 4 * 3 - padding) __builtin_trap();
    }
    return 0;
}
