/*
 * Exports two C entry points, found by the names in curlmodule.h, each returning a new object the
 * caller owns.
 */
#include "platform/curl/curlmodule.h"

#include "platform/curl/curlinternet.h"
#include "platform/curl/sodiumverifier.h"

extern "C" __attribute__((visibility("default"))) tarvo::platform::Internet*
tarvo_curl_new_internet(int timeoutSeconds, int requestLimitSeconds) {
    return new tarvo::platform::curl::CurlInternet(timeoutSeconds, requestLimitSeconds);
}

extern "C" __attribute__((visibility("default"))) tarvo::platform::SignatureVerifier*
tarvo_curl_new_verifier() {
    return new tarvo::platform::curl::SodiumVerifier;
}
