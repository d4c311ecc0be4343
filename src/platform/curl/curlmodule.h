#pragma once

#include "platform/internet.h"
#include "platform/signature.h"

namespace tarvo::platform::curl {

// The module tarvo-curl and its entry points: a new CurlInternet (its two time limits in
// seconds) and a new SodiumVerifier, owned by the caller.
inline constexpr const char* kNewInternet = "tarvo_curl_new_internet";
inline constexpr const char* kNewVerifier = "tarvo_curl_new_verifier";
using NewInternet = Internet*(int timeoutSeconds, int requestLimitSeconds);
using NewVerifier = SignatureVerifier*();

}  // namespace tarvo::platform::curl
