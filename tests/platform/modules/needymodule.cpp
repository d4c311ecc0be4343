// A module whose library is missing: loading it fails in the dynamic loader.
extern "C" int tarvo_test_gone();

extern "C" __attribute__((visibility("default"))) const char tarvo_module_stamp[] =
    TARVO_MODULE_STAMP;

extern "C" __attribute__((visibility("default"))) void* tarvo_ffmpeg_new_audio_library() {
    return tarvo_test_gone() ? nullptr : nullptr;
}
