// A module of another version: the loader must refuse it before calling anything in it.
extern "C" __attribute__((visibility("default"))) const char tarvo_module_stamp[] =
    "tarvo-module 0.1";

extern "C" __attribute__((visibility("default"))) void* tarvo_ffmpeg_new_audio_library() {
    __builtin_trap();
}
