#!/bin/bash
# Runs Debian's Orthanc with the orbelin archive plugin, reachable from this
# machine only, with a configuration and a storage of its own in a temporary
# folder that goes when it stops. Prints the web address and the DICOM port,
# then runs until Ctrl-C (or SIGTERM), when it stops Orthanc and cleans up.
#
#   scripts/run_archive.sh [--viewer] [BUILD_DIR]      (default build/release)
#
# --viewer: with Debian's DICOMweb plugin (orthanc-dicomweb) as well, and the
# web viewer (the npm package @ohif/app's built files, which tests/viewer
# locks; installed there with npm ci when missing) served beside it by
# scripts/viewer_server.mjs; prints the viewer's address too.
set -euo pipefail

# Orthanc takes a few seconds to start and to stop; neither may hang the script.
readonly START_SECONDS=60
readonly STOP_SECONDS=30

here=$(cd "$(dirname "$0")" && pwd)
viewer=
if [[ ${1:-} == --viewer ]]; then
  viewer=1
  shift
fi
build=${1:-build/release}
plugin=$build/tools/archive_plugin/liborbelin_archive.so

# Why the build holds no plugin, from what its configuration found.
why_no_plugin() {
  local cache=$build/CMakeCache.txt
  if [[ ! -f $cache ]]; then
    echo "$build is not a configured build: cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release, then cmake --build $build"
  elif grep -q '^ORBELIN_SANITIZE:BOOL=ON' "$cache"; then
    echo "$build is the sanitized build, which leaves the plugin out (Orthanc is not built with the sanitizers); use the release build"
  elif grep -q '^ORBELIN_BUILD_TOOLS:BOOL=OFF' "$cache"; then
    echo "$build was configured without the tools (-DORBELIN_BUILD_TOOLS=OFF); configure it with them"
  elif grep -q '^ORTHANC_PLUGIN_INCLUDE_DIR:PATH=.*NOTFOUND' "$cache"; then
    echo "$build was configured before Orthanc's plugin SDK was installed: apt-get install orthanc-dev, then configure it again (cmake $build)"
  else
    echo "the plugin is not built yet in $build: cmake --build $build --target orbelin_archive"
  fi
}

if [[ ! -f $plugin ]]; then
  echo "run_archive: no plugin at $plugin: $(why_no_plugin)" >&2
  exit 2
fi
command -v Orthanc >/dev/null || PATH=$PATH:/usr/sbin
command -v Orthanc >/dev/null || { echo "run_archive: Orthanc is not installed (Debian: orthanc)" >&2; exit 2; }

viewer_packages=$here/../tests/viewer
viewer_dist=$viewer_packages/node_modules/@ohif/app/dist
if [[ -n $viewer ]]; then
  dicomweb=$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import archive_config; print(archive_config.DICOMWEB_PLUGIN)' "$here")
  [[ -f $dicomweb ]] || { echo "run_archive: no DICOMweb plugin at $dicomweb (Debian: orthanc-dicomweb)" >&2; exit 2; }
  command -v node >/dev/null || { echo "run_archive: the viewer's server needs Node.js (Debian: nodejs)" >&2; exit 2; }
  if [[ ! -f $viewer_dist/index.html ]]; then
    echo "run_archive: installing the viewer's npm packages into tests/viewer (npm ci)" >&2
    if ! (cd "$viewer_packages" && npm ci --no-audit --no-fund >/dev/null 2>&1); then
      echo "run_archive: npm ci in tests/viewer failed; run it there to see why" >&2
      exit 2
    fi
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orbelin-archive.XXXXXX")
pid=
viewer_pid=
stop() {
  trap - INT TERM EXIT
  if [[ -n $viewer_pid ]] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill -TERM "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
  fi
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < STOP_SECONDS * 10; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "run_archive: Orthanc did not stop within $STOP_SECONDS s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap stop EXIT

mkdir "$work/storage"
read -r http_port dicom_port < <(/usr/bin/python3 "$here/archive_config.py" \
  --plugin "$plugin" --storage "$work/storage" --out "$work/orthanc.json" ${viewer:+--viewer})
Orthanc "$work/orthanc.json" >"$work/orthanc.log" 2>&1 &
pid=$!

for ((i = 0; i < START_SECONDS * 10; i++)); do
  if curl -sf "http://127.0.0.1:$http_port/orbelin/status" >/dev/null 2>&1; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "run_archive: Orthanc stopped while starting:" >&2
    tail -n 20 "$work/orthanc.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! curl -sf "http://127.0.0.1:$http_port/orbelin/status" >/dev/null 2>&1; then
  echo "run_archive: Orthanc did not answer within $START_SECONDS s" >&2
  exit 1
fi

echo "Orthanc with the orbelin plugin: http://127.0.0.1:$http_port/ (status: /orbelin/status)"
echo "DICOM port $dicom_port, AE title ORBELIN; stores are taken from AE title STORESCU on this machine"
if [[ -n $viewer ]]; then
  # The log exists before the server starts, for the loop below to read.
  : >"$work/viewer.log"
  node "$here/viewer_server.mjs" --dist "$viewer_dist" --dicomweb "http://127.0.0.1:$http_port/dicom-web/" \
    >"$work/viewer.log" 2>&1 &
  viewer_pid=$!
  address=
  for ((i = 0; i < START_SECONDS * 10; i++)); do
    address=$(sed -n 's/^viewer: //p' "$work/viewer.log")
    [[ -n $address ]] && break
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $address ]]; then
    echo "run_archive: the viewer's server did not start:" >&2
    tail -n 20 "$work/viewer.log" >&2
    exit 1
  fi
  echo "Web viewer: $address (its study list; a study opens at ${address}viewer?StudyInstanceUIDs=UID)"
fi
echo "log: $work/orthanc.log; Ctrl-C stops it"
# Waiting in the background, so that the traps run as soon as a signal comes.
wait "$pid" || true
pid=
echo "run_archive: Orthanc stopped by itself:" >&2
tail -n 20 "$work/orthanc.log" >&2
exit 1
