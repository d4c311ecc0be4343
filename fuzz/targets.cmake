# The fuzz targets. Each is fuzz/<name>.cpp defining LLVMFuzzerTestOneInput, with its corpus
# in fuzz/corpus/<name>/ and the libraries it needs in TARVO_FUZZ_LIBS_<name>. The test
# suite replays every corpus (tests/fuzz); scripts/fuzz builds and runs them with libFuzzer.
set(TARVO_FUZZ_TARGETS mci_command ini_file wave_file spool_info date_text language_file minisign_format)
set(TARVO_FUZZ_LIBS_mci_command tarvo_platform_mci_logic)
set(TARVO_FUZZ_LIBS_ini_file tarvo_core)
set(TARVO_FUZZ_LIBS_wave_file tarvo_platform_mci_logic)
set(TARVO_FUZZ_LIBS_spool_info tarvo_platform_mci_logic)
set(TARVO_FUZZ_LIBS_date_text tarvo_core)
set(TARVO_FUZZ_LIBS_language_file tarvo_core)
set(TARVO_FUZZ_LIBS_minisign_format tarvo_platform_curl)
