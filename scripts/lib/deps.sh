# Debian packages Tarvo needs to build, test and run; sourced by scripts/run and scripts/test.

TARVO_PACKAGES=(
    # build
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev libgl-dev
    libpulse-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libfluidsynth-dev
    libcurl4-openssl-dev libsodium-dev
    libgtest-dev googletest
    # run: sound server, synthesiser sounds, encoders, desktop helpers
    pulseaudio pulseaudio-utils
    pipewire pipewire-pulse wireplumber dbus-daemon
    fluid-soundfont-gm
    lame vorbis-tools twolame ffmpeg
    xdg-utils fonts-dejavu-core
    # run: Qt's own texts (file dialogs, standard buttons) in the chosen language
    qt6-translations-l10n
    # tests: signal tools, speech fixtures, virtual display and input, fuzzing compiler,
    # MPEG audio decoder, FLAC and Opus checkers, signature tool, a logind stand-in on a
    # private system bus, a TLS server with a certificate nobody vouches for
    sox espeak-ng xvfb xauth xdotool clang libclang-rt-dev
    mpg123 flac opus-tools minisign python3-dbusmock dbus-daemon openssl
    # installing and packaging: icon renders, manual pages, the package's library
    # dependencies, and the checks of desktop entry and AppStream data
    librsvg2-bin man-db groff-base dpkg-dev file desktop-file-utils appstream strace
    # benchmarks: CPU hogs beside a soak recording; the start-up bench's window watcher
    stress-ng libx11-dev
)

# Installs the packages that are missing, non-interactively, through sudo when not root.
tarvo_install_deps() {
    local missing=() pkg
    for pkg in "${TARVO_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "tarvo: installing ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "tarvo: need root or sudo to install ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" || return 1
}

# Configures $1 (extra CMake arguments follow) unless it is configured with them already.
tarvo_configure() {
    local build_dir=$1
    shift
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$TARVO_ROOT" -B "$build_dir" "${generator[@]}" "$@"
    elif [ $# -gt 0 ]; then
        cmake "$build_dir" "$@" >/dev/null
    fi
}

# Builds the given targets (all when none) in $1.
tarvo_compile() {
    local build_dir=$1
    shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
}
