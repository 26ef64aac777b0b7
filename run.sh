#!/usr/bin/env bash
# ./run.sh [utilities|explorer|statistics]: installs what is missing, builds,
# prepares the system data and starts the chosen program (utilities by default).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

case "${1:-utilities}" in
  utilities)  program=sTOMIRAutils ;;
  explorer)   program=sTOMIRAexplorer ;;
  statistics) program=sTOMIRA_SnPM ;;
  *) echo "usage: $0 [utilities|explorer|statistics]" >&2; exit 2 ;;
esac

ensure_packages
# The three programs and the system-data generator; ./test.sh builds the rest.
build_project sTOMIRAutils sTOMIRAexplorer sTOMIRA_SnPM stomira_sysdata
prepare_sysdata

exe="$STOMIRA_BUILD_DIR/../dist/Programs/$program/$program"
[ "${STOMIRA_SANITIZE:-0}" = 1 ] && exe="$STOMIRA_BUILD_DIR/dist/Programs/$program/$program"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting $program under xvfb-run"
  exec xvfb-run -a "$exe"
fi
exec "$exe"
