#!/usr/bin/env bash
# dist-snapshot.sh record|compare DIST_DIR LIST: the test suite's guard of the
# install tree. "record" writes the SHA-256 of every file under DIST_DIR (the
# system folder followed where it is a link) to LIST; "compare" makes the
# same list again and fails, showing the files added, removed or changed,
# when it differs.
set -euo pipefail
mode=$1 dist=$2 list=$3

snapshot() {
  (cd "$dist" && find -L . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

case "$mode" in
  record)
    snapshot > "$list"
    echo "Recorded $(wc -l < "$list") files of $dist"
    ;;
  compare)
    now="$(mktemp)"
    trap 'rm -f "$now"' EXIT
    snapshot > "$now"
    if ! diff -u "$list" "$now"; then
      echo "Files of the install tree $dist were added, removed or changed by the tests (lines - before, + after)."
      exit 1
    fi
    echo "$dist unchanged"
    ;;
  *)
    echo "usage: $0 record|compare DIST_DIR LIST" >&2
    exit 2
    ;;
esac
