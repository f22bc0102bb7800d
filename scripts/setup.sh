#!/usr/bin/env bash
# Installs everything the build needs, idempotently:
#  - Debian bookworm development packages through apt-get;
#  - JUCE 8.0.6 from Debian trixie's architecture-independent source packages, fetched through a
#    private apt configuration (the system's sources are never touched), checked against pinned
#    SHA-256 sums and unpacked into .deps/ (git-ignored);
#  - the fixes to JUCE's Linux web view channel (cmake/FixJuceLinuxWebView.cmake), to its FFTW
#    back end (cmake/FixJuceFftwPlans.cmake), to its Linux dark-mode and display scale detection
#    (cmake/FixJuceLinuxDarkMode.cmake, cmake/FixJuceLinuxDisplayScale.cmake), to how it asks
#    whether a window is hidden (cmake/FixJuceLinuxWindowState.cmake), to the run loop its VST3
#    hosting lends plug-ins (cmake/FixJuceVst3HostRunLoop.cmake, for the tests' host) and to how
#    its thread pool stops its threads (cmake/FixJuceThreadPoolStop.cmake),
#    applied to that unpacked copy (unpacked again when a fix changes).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"
juce_version="8.0.6+ds-2"
juce_data_sha256="ecc4a578b6927a59b7805839a955697242a4848a66fbe9ac99c9405cb7df3b91"
juce_helper_sha256="a57ea8fd7b7c9e213b04737c8f28cee7a4fdb0930fce16dae28f822965a5872e"

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libwebkit2gtk-4.1-dev libasound2-dev libflac-dev libvorbis-dev libfreetype-dev libfontconfig-dev
  libgtest-dev libbenchmark-dev
  # FFTW behind JUCE's FFT: the headers and unversioned name to build the bundle's shim against,
  # and the single-precision runtime the plug-in loads when the machine has it.
  libfftw3-dev libfftw3-single3
  # A virtual X server for the tests that open windows, a window manager to run on it as a desktop
  # does, and the X test extension's client library through which they click.
  xvfb xauth openbox libxtst-dev
  # The X server of Wayland desktops, under a headless Wayland compositor, for the editor's tests
  # there.
  weston xwayland
  # The page's build assets (font subsetting, the plate image) and its browser tests; the CJK and
  # symbol faces are the Linux fallbacks of the page's font stacks.
  python3-fonttools python3-brotli python3-numpy python3-pil
  chromium fonts-noto-cjk fonts-dejavu-core
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The Debian mirror this machine's own apt configuration uses, so that no host is written here.
debian_mirror() {
  local mirror
  mirror="$( { grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' || true
               grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
                 | awk '{for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; break }}' || true; } \
             | grep -m1 -E '/debian/?$' || true)"
  if [ -z "$mirror" ]; then
    echo "setup: no Debian mirror found in the apt configuration" >&2
    exit 1
  fi
  echo "$mirror"
}

check_sha256() { # file expected
  local actual
  actual="$(sha256sum "$1" | cut -d' ' -f1)"
  if [ "$actual" != "$2" ]; then
    echo "setup: checksum mismatch for $(basename "$1"): expected $2, got $actual" >&2
    return 1
  fi
}

# JUCE's two Debian packages, downloaded once into .deps/juce-packages and checked.
fetch_juce_packages() {
  local packages="$deps/juce-packages"
  [ -f "$packages/$juce_version.checked" ] && return 0

  local apt_dir="$deps/apt"
  rm -rf "$apt_dir" "$packages"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$packages"
  local mirror
  mirror="$(debian_mirror)"
  cat > "$apt_dir/trixie.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/trixie.sources" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o APT::Architecture=amd64 -o Debug::NoLocking=1
  )
  echo "setup: fetching JUCE $juce_version from Debian trixie"
  apt-get "${apt_opts[@]}" update -qq
  local served
  served="$(apt-cache "${apt_opts[@]}" madison juce-modules-source-data 2>/dev/null | awk -F'|' '{gsub(/ /,"",$2); print $2}' | sort -u | paste -sd ' ')"
  if ! grep -qw -- "$juce_version" <<<"$served"; then
    echo "setup: Debian trixie no longer serves juce-modules-source-data $juce_version (it serves: ${served:-nothing})." >&2
    echo "setup: update juce_version and the pinned checksums in scripts/setup.sh after checking the new release." >&2
    exit 1
  fi
  (cd "$packages" && apt-get "${apt_opts[@]}" download \
      "juce-modules-source-data=$juce_version" "juce-modules-source=$juce_version" 2>&1 \
      | grep -v 'unsandboxed' || true)
  check_sha256 "$(ls "$packages"/juce-modules-source-data_*.deb)" "$juce_data_sha256"
  check_sha256 "$(ls "$packages"/juce-modules-source_*.deb)" "$juce_helper_sha256"
  rm -rf "$apt_dir"
  touch "$packages/$juce_version.checked"
}

# JUCE unpacked into .deps/juce with the fixes applied. A fix expects JUCE's original text, so the
# copy is unpacked afresh whenever a fix script changed.
unpack_fixed_juce() {
  local fixes=("$root/cmake/JuceSourceFix.cmake" "$root/cmake/FixJuceLinuxWebView.cmake" "$root/cmake/FixJuceFftwPlans.cmake"
              "$root/cmake/FixJuceLinuxDarkMode.cmake" "$root/cmake/FixJuceLinuxDisplayScale.cmake"
              "$root/cmake/FixJuceLinuxWindowState.cmake" "$root/cmake/FixJuceVst3HostRunLoop.cmake"
              "$root/cmake/FixJuceThreadPoolStop.cmake")
  local stamp="$deps/juce.fixed" wanted
  wanted="$juce_version $(cat "${fixes[@]}" | sha256sum | cut -d' ' -f1)"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && return 0

  rm -rf "$deps/juce" "$stamp"
  mkdir -p "$deps/juce"
  for package in "$deps"/juce-packages/*.deb; do
    dpkg -x "$package" "$deps/juce"
  done
  # dpkg gives the files the package's dates: a file that a dropped fix no longer changes would
  # look older than its object file, and an existing build would keep the fixed code.
  find "$deps/juce" -type f -exec touch {} +
  for fix in "${fixes[@]:1}"; do
    cmake -DJUCE_MODULES_DIR="$deps/juce/usr/share/juce/modules" -P "$fix"
  done
  echo "$wanted" > "$stamp"
}

# The npm packages of package-lock.json (the EB Garamond sources and the browser driver of the
# page tests), installed again only when the lockfile changed.
install_node_packages() {
  if ! command -v npm > /dev/null; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  local stamp="$root/node_modules/.lockfile.sha256"
  local wanted
  wanted="$(sha256sum "$root/package-lock.json" | cut -d' ' -f1)"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && return 0
  echo "setup: installing npm packages"
  (cd "$root" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  echo "$wanted" > "$stamp"
}

install_packages
mkdir -p "$deps"
fetch_juce_packages
unpack_fixed_juce
install_node_packages
echo "setup: ready (JUCE modules in $deps/juce/usr/share/juce/modules)"
