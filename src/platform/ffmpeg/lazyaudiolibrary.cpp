/*
 * Forwards every AudioLibrary call to a library made by a factory function that is looked up in a
 * dynamically loaded module, so the module is loaded only at the first call. library() does the
 * lookup once under std::call_once. It keeps the made library in library_, or the reason the
 * lookup failed in loadError_. Each method then either delegates or returns a fixed failure value:
 * false, 0, -1, an empty value, or kAudioErrorModule from errorGetCode(). errorDetail() falls back
 * to loadError_, so the cause of a failed load stays readable after every other call has failed.
 */
#include "platform/ffmpeg/lazyaudiolibrary.h"

#include "platform/dl/backendmodule.h"
#include "platform/ffmpeg/ffmpegmodule.h"

// The module, described by the build (tarvo_backend_module).
extern const tarvo::platform::dl::Module tarvo_module_ffmpeg;

namespace tarvo::platform::ffmpeg {
namespace {
// Refers to the module description the build provides, so that library() can hand it to
// dl::moduleFunction.
const dl::Module& kModule = ::tarvo_module_ffmpeg;
}  // namespace

LazyAudioLibrary::LazyAudioLibrary() = default;
// Destroying library_ deletes the library that the module's factory made.
LazyAudioLibrary::~LazyAudioLibrary() = default;

// The lookup is attempted exactly once, even with concurrent callers. A failed lookup is never
// retried, so every later call sees the same null result and the same loadError_. library_ owns
// the raw pointer the factory returns.
AudioLibrary* LazyAudioLibrary::library() const {
    std::call_once(made_, [this] {
        if (auto* make =
                dl::moduleFunction<NewAudioLibrary>(kModule, kNewAudioLibrary, &loadError_))
            library_.reset(make());
    });
    // Null when the factory function was not found; every caller tests it before delegating.
    return library_.get();
}

// Fails both when the module did not load and when the made library's own init() fails.
bool LazyAudioLibrary::init() {
    auto* l = library();
    return l && l->init();
}

void LazyAudioLibrary::free() {
    if (auto* l = library()) l->free();
}

std::int32_t LazyAudioLibrary::errorGetCode() const {
    auto* l = library();
    // kAudioErrorModule tells a load failure apart from the error codes of the made library.
    return l ? l->errorGetCode() : kAudioErrorModule;
}

std::string LazyAudioLibrary::errorDetail() const {
    auto* l = library();
    // loadError_ was filled by moduleFunction when the lookup failed.
    return l ? l->errorDetail() : loadError_;
}

AudioFileInfo LazyAudioLibrary::fileInfo(const std::string& path) {
    auto* l = library();
    return l ? l->fileInfo(path) : AudioFileInfo{};
}

std::string LazyAudioLibrary::outputCreate(const std::string& target) {
    auto* l = library();
    return l ? l->outputCreate(target) : std::string();
}

bool LazyAudioLibrary::outputCommit(const std::string& temporary, const std::string& target) {
    auto* l = library();
    return l && l->outputCommit(temporary, target);
}

void LazyAudioLibrary::outputDiscard(const std::string& temporary) {
    if (auto* l = library()) l->outputDiscard(temporary);
}

AudioHandle LazyAudioLibrary::streamCreateFile(const std::string& path) {
    auto* l = library();
    // The fallbacks follow one pattern: 0 for handles, -1 for lengths, positions and data counts,
    // false for actions, and a default-built value for structures.
    return l ? l->streamCreateFile(path) : 0;
}

AudioHandle LazyAudioLibrary::streamCreateSamples(std::shared_ptr<const PcmSamples> samples) {
    auto* l = library();
    return l ? l->streamCreateSamples(std::move(samples)) : 0;
}

PcmFormat LazyAudioLibrary::channelGetFormat(AudioHandle channel) {
    auto* l = library();
    return l ? l->channelGetFormat(channel) : PcmFormat{};
}

bool LazyAudioLibrary::channelSetFormat(AudioHandle channel, PcmFormat format) {
    auto* l = library();
    return l && l->channelSetFormat(channel, format);
}

SourceSamples LazyAudioLibrary::channelGetSource(AudioHandle channel) {
    auto* l = library();
    return l ? l->channelGetSource(channel) : SourceSamples{};
}

bool LazyAudioLibrary::channelSetSampleBits(AudioHandle channel, int bits) {
    auto* l = library();
    return l && l->channelSetSampleBits(channel, bits);
}

std::int64_t LazyAudioLibrary::streamGetLength(AudioHandle channel) {
    auto* l = library();
    return l ? l->streamGetLength(channel) : -1;
}

bool LazyAudioLibrary::channelIsActive(AudioHandle channel) {
    auto* l = library();
    return l && l->channelIsActive(channel);
}

std::int64_t LazyAudioLibrary::channelGetData(AudioHandle channel, void* buffer,
                                              std::int64_t maxBytes) {
    auto* l = library();
    return l ? l->channelGetData(channel, buffer, maxBytes) : -1;
}

std::int64_t LazyAudioLibrary::channelGetPosition(AudioHandle channel) {
    auto* l = library();
    return l ? l->channelGetPosition(channel) : -1;
}

bool LazyAudioLibrary::channelStop(AudioHandle channel) {
    auto* l = library();
    return l && l->channelStop(channel);
}

bool LazyAudioLibrary::streamFree(AudioHandle channel) {
    auto* l = library();
    return l && l->streamFree(channel);
}

bool LazyAudioLibrary::encodeStart(AudioHandle channel, const std::vector<std::string>& argv,
                                   unsigned flags) {
    auto* l = library();
    return l && l->encodeStart(channel, argv, flags);
}

bool LazyAudioLibrary::encodeIsActive(AudioHandle channel) {
    auto* l = library();
    return l && l->encodeIsActive(channel);
}

EncoderExit LazyAudioLibrary::encodeStop(AudioHandle channel) {
    auto* l = library();
    return l ? l->encodeStop(channel) : EncoderExit{};
}

void LazyAudioLibrary::encodeAbort(AudioHandle channel) {
    if (auto* l = library()) l->encodeAbort(channel);
}

// The handle returned here is what fileEncodeWrite, fileEncodeClose and wmaEncodeSetTag take as
// `writer`.
AudioHandle LazyAudioLibrary::fileEncodeOpen(const FileEncoding& encoding,
                                             const std::string& path) {
    auto* l = library();
    return l ? l->fileEncodeOpen(encoding, path) : 0;
}

bool LazyAudioLibrary::fileEncodeWrite(AudioHandle writer, const void* pcm,
                                       std::int64_t lengthBytes) {
    auto* l = library();
    return l && l->fileEncodeWrite(writer, pcm, lengthBytes);
}

bool LazyAudioLibrary::fileEncodeClose(AudioHandle writer) {
    auto* l = library();
    return l && l->fileEncodeClose(writer);
}

bool LazyAudioLibrary::wmaEncodeSetTag(AudioHandle writer, const std::string& tag,
                                       const std::string& text) {
    auto* l = library();
    return l && l->wmaEncodeSetTag(writer, tag, text);
}

}  // namespace tarvo::platform::ffmpeg
