# The Debian package (scripts/package runs cpack -G DEB on a build configured for /usr).
#   Depends: the shared libraries, found by dpkg-shlibdeps in the programs and in the modules
#   under usr/lib/<triplet>/tarvo/ (FFmpeg, FluidSynth, libcurl, libsodium).
#   tarvo-dbgsym: the debug symbols of the programs and the modules, split off by CPack
#   (tarvo-dbgsym_<version>_<arch>.ddeb, found by the build ids under usr/lib/debug/).
#   Recommends: the programs Tarvo runs for single features. Recording, playing and saving
#   WAVE files work without them, and each missing one is reported in a message when its
#   feature is used, so a minimal system may leave them out; apt installs them by default.
#     lame (MP3), vorbis-tools (oggenc: Ogg Vorbis), twolame (MPEG Layer II),
#     fluid-soundfont-gm (the General MIDI sounds for playing a MIDI file while recording),
#     a PulseAudio-compatible sound server, xdg-utils (opening the help page and links),
#     qt6-translations-l10n (Qt's own texts, such as file dialogs, in the chosen language).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarvo developers")
set(CPACK_PACKAGE_CONTACT "The Tarvo developers <bugs@tarvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound recorder with visualiser, scheduling and encoding")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvo records whatever reaches the recording input of the sound server: a
microphone, a line input, what the computer plays, or a MIDI file played by a
synthesiser while it records. It shows a live visualiser and statistics, plays
the recording back and saves it as a WAVE file.
.
Recordings can start and stop at programmed times and be saved automatically.
Any audio file can be converted to MP3, MPEG Layer I or II, Ogg Vorbis, WMA,
FLAC or Opus, and recordings can be saved directly in those formats.
A level meter shows the input's level, and sound-activated recording starts
and pauses the recording as the sound rises above or falls below a threshold.
Samples reach the disk at least once a second, so a recording survives a crash.
.
The package also holds tarvo-cli, which records and converts from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The files are installed with their debug information; CPack moves it to tarvo-dbgsym and
# strips the files it packs.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# One line: a control field's value may not continue onto another line.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lame, vorbis-tools, twolame, fluid-soundfont-gm, \
pulseaudio | pipewire-pulse, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
