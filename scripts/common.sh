# Shared steps of run.sh and test.sh: install what is missing, build, prepare
# the system data. Sourced, not run.

STOMIRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

STOMIRA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev zlib1g-dev libnifti2-dev libniftiio-dev libznz-dev mricron-data libcgal-dev
  xvfb xauth fonts-dejavu-core fonts-dejavu-extra locales-all dpkg-dev libopenblas-dev
)

# Installs the packages that are not installed yet; quiet when none is missing.
ensure_packages() {
  local missing=() p
  for p in "${STOMIRA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# build_project [TARGET...]: configures and builds the targets given (every
# target when none is); STOMIRA_SANITIZE=1 selects the ASan+UBSan build in
# build-asan/ with its own install tree, STOMIRA_FUZZ=1 the clang build of
# the core and the libFuzzer targets in build-fuzz/.
build_project() {
  if [ "${STOMIRA_FUZZ:-0}" = 1 ]; then
    STOMIRA_BUILD_DIR="$STOMIRA_ROOT/build-fuzz"
    local extra=(-DSTOMIRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    if command -v ccache >/dev/null; then
      extra+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
  elif [ "${STOMIRA_SANITIZE:-0}" = 1 ]; then
    STOMIRA_BUILD_DIR="$STOMIRA_ROOT/build-asan"
    local extra=(-DSTOMIRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
                 "-DSTOMIRA_DIST_DIR=$STOMIRA_BUILD_DIR/dist")
  else
    STOMIRA_BUILD_DIR="$STOMIRA_ROOT/build"
    local extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  fi
  if [ ! -f "$STOMIRA_BUILD_DIR/build.ninja" ]; then
    cmake -S "$STOMIRA_ROOT" -B "$STOMIRA_BUILD_DIR" -G Ninja "${extra[@]}" >/dev/null
  fi
  cmake --build "$STOMIRA_BUILD_DIR" ${STOMIRA_BUILD_JOBS:+-j "$STOMIRA_BUILD_JOBS"} ${1:+--target "$@"}
}

# prepare_sysdata: makes dist/131-SysFiles with the project's generator when
# the generator exists (scripts/make-sysdata.sh); the sanitizer build links
# its install tree's system folder to the same data.
prepare_sysdata() {
  if [ -x "$STOMIRA_ROOT/scripts/make-sysdata.sh" ]; then
    "$STOMIRA_ROOT/scripts/make-sysdata.sh" "$STOMIRA_BUILD_DIR"
  fi
  if [ "${STOMIRA_SANITIZE:-0}" = 1 ]; then
    local link="$STOMIRA_BUILD_DIR/dist/131-SysFiles"
    if [ ! -L "$link" ]; then
      rm -rf "$link"
      mkdir -p "$STOMIRA_BUILD_DIR/dist"
      ln -s "$STOMIRA_ROOT/dist/131-SysFiles" "$link"
    fi
  fi
}
