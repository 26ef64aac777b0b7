#!/usr/bin/env bash
# scripts/make-sysdata.sh <build-dir>: makes the system folder (and the
# Brodmann-area list and the example band file beside the utilities program)
# with the generator of that build. Reruns the generator only when its code,
# its inputs or the CGAL package changed (a stamp in the system folder holds
# their hash); quiet when up to date. After each run ".sysdata-sha256" in the
# system folder lists the SHA-256 of every generated file.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: make-sysdata.sh <build-dir>}" && pwd)"

cache_var() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null; }
sysdir="$(cache_var STOMIRA_SYSDATA_DIR)"
sysdir="${sysdir:-$root/dist/131-SysFiles}"
distdir="$(cache_var STOMIRA_DIST_DIR)"
distdir="${distdir:-$root/dist}"
listdir="$distdir/Programs/sTOMIRAutils"
lists=("!!BrodmannAreasList42Distinct.txt" "!MyBands.txt")
generator="$build/tools/sysdata/stomira_sysdata"
templates=/usr/share/mricron/templates
cache="$root/.cache/sysdata"
elc="$cache/standard_1005.elc"

# The 10-05 electrode positions ship inside Debian's python3-mne; only that
# one data file is taken out of the package, which is neither installed nor run.
fetch_elc() {
  local member=./usr/lib/python3/dist-packages/mne/channels/data/montages/standard_1005.elc
  local sudo="" tmp
  [ "$(id -u)" != 0 ] && sudo=sudo
  mkdir -p "$cache"
  tmp="$(mktemp -d "$cache/deb.XXXXXX")"
  if ! (cd "$tmp" && apt-get download python3-mne >/dev/null 2>&1); then
    # No package lists yet (fresh machine): fetch them, then try again.
    $sudo apt-get update -qq
    (cd "$tmp" && apt-get download python3-mne >/dev/null 2>&1) || {
      echo "make-sysdata: can't download python3-mne" >&2; rm -rf "$tmp"; exit 1; }
  fi
  dpkg-deb --fsys-tarfile "$tmp"/python3-mne_*.deb | tar -x -O "$member" > "$tmp/standard_1005.elc"
  [ -s "$tmp/standard_1005.elc" ] || { echo "make-sysdata: no $member in python3-mne" >&2; rm -rf "$tmp"; exit 1; }
  mv "$tmp/standard_1005.elc" "$elc"
  rm -rf "$tmp"
}

[ -s "$elc" ] || fetch_elc
if [ ! -x "$generator" ]; then
  echo "make-sysdata: $generator is not built" >&2
  exit 1
fi

inputs=("$templates"/ch2.nii.gz "$templates"/ch2bet.nii.gz "$templates"/aal.nii.gz
        "$templates"/aal.nii.txt "$templates"/brodmann.nii.gz "$elc")
code=("$root"/tools/sysdata/* "$root"/core/kit/TextNum.cpp "$root"/core/kit/SafeOutput.cpp
      "$root"/core/kit/NumRound.h "${BASH_SOURCE[0]}")
cgal="$(dpkg-query -W -f='${Version}' libcgal-dev 2>/dev/null || echo none)"
stamp="$( (sha256sum "${inputs[@]}" "${code[@]}" | cut -d' ' -f1; echo "libcgal-dev $cgal") | sha256sum | cut -d' ' -f1)"

outputs=(MNI-BAs-6239-voxels.csv MNI-6239-voxels.sxyz AllExesIn1.res SysLandMarks.sxyz
         QuibMNI-21-electrodes.sxyz QuibMNI-71-electrodes.sxyz QuibMNI-316-electrodes.sxyz
         KavremundSphere-21-electrodes.sxyz KavremundSphere-71-electrodes.sxyz
         KavremundSphere-316-electrodes.sxyz MNI152T1.raw MNI152T2.raw MNI152PD.raw
         Colin27T1.raw Colin27T2.raw Colin27PD.raw MNI305.raw
         LeftColinNormal.asc RightColinNormal.asc LeftColinInflated.asc RightColinInflated.asc
         LeftColinVeryInflated.asc RightColinVeryInflated.asc LeftColinSulcalDepth.asc
         RightColinSulcalDepth.asc InterpolTmx2ColinCortex.bin
         LeftAverageNormal.asc RightAverageNormal.asc LeftAverageInflated.asc RightAverageInflated.asc
         LeftAverageVeryInflated.asc RightAverageVeryInflated.asc LeftAverageSulcalDepth.asc
         RightAverageSulcalDepth.asc InterpolTmx2AverageCortex.bin
         NewSkinT.asc NewFlatSkinT.asc ScalpCurv.txt
         BlueWhiteRed.ColScale CyanBlueBlackRedYellow.ColScale BlackAndWhite.ColScale
         WhiteAndBlack.ColScale Hot.ColScale "ColScaleEEG&TmxList.txt")
# Written only when missing: the MRI colour scale's palette is the user's
# once it exists, so the manifest leaves it out.
user_owned=(AnatPalette.Info)
fresh=1
[ "$(cat "$sysdir/.sysdata-stamp" 2>/dev/null)" = "$stamp" ] || fresh=0
for f in "${lists[@]}"; do [ -s "$cache/$f" ] || fresh=0; done
for f in "${outputs[@]}" "${user_owned[@]}"; do [ -s "$sysdir/$f" ] || fresh=0; done

if [ "$fresh" = 0 ]; then
  echo "Making system data in $sysdir"
  mkdir -p "$sysdir" "$cache"
  rm -f "$sysdir/.sysdata-stamp"
  "$generator" --templates "$templates" --elc "$elc" --sysdir "$sysdir" --listdir "$cache" \
    --threads "$(nproc)"
  (cd "$sysdir" && sha256sum -- "${outputs[@]}") > "$sysdir/.sysdata-sha256"
  (cd "$cache" && sha256sum -- "${lists[@]}") >> "$sysdir/.sysdata-sha256"
  echo "$stamp" > "$sysdir/.sysdata-stamp"
fi

# The Brodmann-area list and the band example live beside the utilities
# program of this build.
mkdir -p "$listdir"
for f in "${lists[@]}"; do
  cmp -s "$cache/$f" "$listdir/$f" || cp "$cache/$f" "$listdir/$f"
done
