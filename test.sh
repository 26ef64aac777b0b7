#!/usr/bin/env bash
# ./test.sh: installs what is missing, builds, prepares the system data and
# runs every test. STOMIRA_SANITIZE=1 ./test.sh uses the ASan+UBSan build.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

ensure_packages
build_project
prepare_sysdata

cd "$STOMIRA_BUILD_DIR"
# OpenGL tests need a display; everything else runs on the offscreen platform.
xvfb-run -a ctest --output-on-failure -j "$(nproc)" "$@"
