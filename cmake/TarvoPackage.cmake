# The Debian package (scripts/package runs cpack -G DEB on a build configured for /usr).
#   Depends: the shared libraries, found by dpkg-shlibdeps.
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
Any audio file can be converted to MP3, MPEG Layer I or II, Ogg Vorbis or WMA.
Samples reach the disk at least once a second, so a recording survives a crash.
.
The package also holds tarvo-cli, which records and converts from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "lame, vorbis-tools, twolame, fluid-soundfont-gm, pulseaudio | pipewire-pulse, xdg-utils,
    qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
