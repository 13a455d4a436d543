#!/usr/bin/env bash
# Set up, build and start Kestrano.
#   scripts/run.sh           the window, against the service
#   scripts/run.sh --demo    the window against the stand-in service (build/kestrano-standin) on a free
#                            loopback port, so it can be tried without reaching the service; the stand-in
#                            stops when the window closes
set -euo pipefail
cd "$(dirname "$0")/.."

demo=
if [[ ${1:-} == --demo ]]; then
  demo=1
  shift
fi
scripts/setup.sh build
if [[ -z $demo ]]; then
  exec build/kestrano "$@"
fi

port_file=$(mktemp)
standin_pid=
stop_standin() {
  if [[ -n $standin_pid ]]; then
    kill "$standin_pid" 2> /dev/null || true
    wait "$standin_pid" 2> /dev/null || true
  fi
  rm -f "$port_file"
}
trap stop_standin EXIT
trap 'exit 130' INT TERM
# Serves until it is stopped here, however long the window stays open.
build/kestrano-standin --port 0 --idle-exit-seconds 0 > "$port_file" &
standin_pid=$!
for _ in $(seq 100); do
  [[ -s $port_file ]] && break
  kill -0 "$standin_pid" 2> /dev/null || { echo "run: the stand-in did not start" >&2; exit 1; }
  sleep 0.1
done
port=$(head -n1 "$port_file")
[[ -n $port ]] || { echo "run: the stand-in printed no port" >&2; exit 1; }
echo "run: the stand-in serves on 127.0.0.1:$port; the sample link in the window collects 25 videos from it"
KESTRANO_SERVICE_ORIGIN=http://127.0.0.1:$port build/kestrano "$@"
