// A library that the needy module needs and that is not installed beside it.
extern "C" __attribute__((visibility("default"))) int tarvo_test_gone() {
    return 1;
}
