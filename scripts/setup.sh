#!/usr/bin/env bash
# Installs the Debian 12 packages a command needs and the machine lacks:
#   scripts/setup.sh run    to build the library and the tools, run a sample and the Python package
#   scripts/setup.sh test   that, and every test's toolchain and interpreter packages,
#                           and the npm packages of tests/dicom_js and tests/viewer (npm ci)
# Does nothing when everything is there. apt-get's output goes to
# build/setup.log; one line on stderr says what is being installed.
#
# As root it runs apt-get itself; as another user it runs it through sudo
# (which may ask for a password); without sudo it names the missing packages
# and stops, so that someone who can install them does. While another
# apt-get holds the package lock it waits, up to ORBELIN_SETUP_LOCK_WAIT
# seconds (600 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."

# Building the library, its companion and orbelin-gate (FFmpeg's own
# libraries read a video's header), running orbelin-gate, and numpy, which
# the Python package needs.
run_packages=(
  cmake g++ make pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-videoio-dev
  libdcmtk-dev libopenjp2-7-dev libavformat-dev libavcodec-dev libavutil-dev python3-numpy
)
# The test command, on top of the run packages: C++ test and benchmark
# libraries, the sanitizer and fuzzing toolchain, memcheck, and the Python
# side (binding tests, tool tests, the wheel and the cluster example; pydicom
# writes the DICOM files the tool's tests read, and with Pillow reads the
# loop of the binding's DICOM example; DCMTK's dcmcjpls and OpenJPEG's
# opj_compress write the JPEG-LS and JPEG 2000 twins the codec tests read);
# groff renders the manual page in its test; Orthanc and its plugin SDK
# build and run the archive plugin's tests, which send with dcmtk's storescu,
# and the README's archive commands ask it with curl; the viewer test opens
# what the plugin wrote in the web viewer, through Orthanc's DICOMweb plugin,
# in Chromium.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev valgrind groff-base
  python3-numpy python3-pytest python3-opencv python3-pydicom python3-pil
  python3-build python3-setuptools python3-wheel python3-venv
  python3-dask python3-distributed
  dicom3tools dcmtk nodejs libopenjp2-tools
  orthanc orthanc-dev curl
  orthanc-dicomweb chromium
)
# The validators of the tool's DICOM outputs: dciodvfy (dicom3tools),
# dsrdump and dcmpschk (dcmtk), and dcmjs under Node.js. A Node.js from
# another source may bring its own npm, which Debian's npm would conflict with.
command -v npm >/dev/null || test_packages+=(npm)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh run|test" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian system; install the equivalents of: ${wanted[*]}" >&2
  exit 1
fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The dcmjs test's and the viewer test's packages, exactly as locked,
# whenever a lock is newer than what is installed.
npm_packages() {
  [ "${1:-}" = test ] || return 0
  local dir
  for dir in tests/dicom_js tests/viewer; do
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && continue
    mkdir -p build
    echo "setup: installing the npm packages of $dir (npm output in build/npm.log)" >&2
    if ! (cd "$dir" && npm ci --no-audit --no-fund) >build/npm.log 2>&1; then
      echo "setup: npm ci failed; the end of build/npm.log:" >&2
      tail -n 20 build/npm.log >&2
      exit 1
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  npm_packages "${1:-}"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: this user cannot install them (not root, no sudo); as root run" >&2
  echo "         apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "       then run this command again" >&2
  exit 1
fi

mkdir -p build
log=build/setup.log
: >"$log"
# Another apt-get (a second session, an unattended upgrade) may hold a lock.
# apt-get waits for dpkg's lock itself, up to DPkg::Lock::Timeout; a held
# package-lists or archives lock (apt-get update's) fails at once, so such a
# run is tried again every lock_retry_seconds until the same bound has passed.
lock_wait_seconds=${ORBELIN_SETUP_LOCK_WAIT:-600}
lock_retry_seconds=5
apt_get() {
  local tries=$((lock_wait_seconds / lock_retry_seconds + 1))
  while :; do
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o "DPkg::Lock::Timeout=$lock_wait_seconds" "$@" >>"$log" 2>&1 && return 0
    tries=$((tries - 1))
    tail -n 3 "$log" | grep -q "Could not get lock" && [ "$tries" -gt 0 ] || return 1
    echo "setup: another apt-get holds a lock; trying again in $lock_retry_seconds s" >>"$log"
    sleep "$lock_retry_seconds"
  done
}
echo "setup: installing ${missing[*]} (apt-get output in $log)" >&2
if ! { apt_get update -q && apt_get install -y -q --no-install-recommends "${missing[@]}"; }; then
  echo "setup: apt-get failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
npm_packages "${1:-}"
