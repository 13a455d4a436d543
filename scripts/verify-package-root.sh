#!/usr/bin/env bash
# The package proved on a fresh Debian 12 that has never seen the source (scripts/package.sh --verify runs
# this, as root). mmdebstrap makes a minimal root (variant minbase) from Debian's mirror in a temporary
# folder, mounts /dev, /proc and /sys into it, runs this script's second half as its customize hook and
# removes the root again. In the root:
#   1. apt-get install ./kestrano_<version>_amd64.deb pulls the dependencies (without recommends: the
#      package's own Depends must be enough);
#   2. fc-list :lang=zh finds a Chinese font;
#   3. kestrano-cli --version, and kestrano-cli list against the stand-in, which runs outside the root on
#      the shared loopback (when the package holds kestrano-cli);
#   4. the window under Xvfb as an ordinary user: its caption is "Kestrano", its settings land in that
#      user's ~/.config/Kestrano/, a collection from the stand-in fills the list, a screenshot is kept;
#      run as root, it still keeps its settings in root's ~/.config, not beside itself;
#   5. apt-get remove leaves no file of the package.
# Xvfb, xauth and the X tools are installed only after steps 1 and 2, so they cannot lend the package a
# font or a library.
#
# usage: verify-package-root.sh DEB STANDIN
#   KESTRANO_VERIFY_OUT: where to keep the screenshot and the logs (default: a temporary folder)
#   KESTRANO_DEBIAN_MIRROR: the mirror (default: the first Debian archive this machine's apt uses)
set -euo pipefail

now_ms() { date +%s%3N; }
# poll SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
poll() {
  local limit=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    (($(now_ms) < limit)) || return 1
    sleep 0.1
  done
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- the hook: runs on the host, with the root as its argument -------------------------------------------
if [[ ${1:-} == --in-root ]]; then
  root=$2
  out=$KESTRANO_VERIFY_OUT
  deb_name=$(basename "$KESTRANO_VERIFY_DEB")
  started=$SECONDS
  step() { printf -- '--- %s (%d s into the root)\n' "$*" $((SECONDS - started)); }
  pids=()
  cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  }
  trap cleanup EXIT
  in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
  user=kestrano-tester
  as_user() {
    chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="/home/$user" USER="$user" \
      LOGNAME="$user" XDG_RUNTIME_DIR="/tmp/runtime-$user" "$@"
  }

  step "install $deb_name"
  cp "$KESTRANO_VERIFY_DEB" "$root/tmp/"
  t=$SECONDS
  in_root apt-get install -y --no-install-recommends "/tmp/$deb_name" > "$out/apt-install.log" 2>&1 ||
    { tail -n 30 "$out/apt-install.log"; fail "apt-get install"; }
  grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$out/apt-install.log"
  grep -E '^Need to get|^After this operation' "$out/apt-install.log" || true
  echo "apt-get install took $((SECONDS - t)) s"
  in_root dpkg-query -W -f='${Status} ${Version}\n' kestrano
  in_root dpkg -L kestrano | while read -r path; do [[ -d $root$path ]] || echo "$path"; done > "$out/package-files"
  echo "the package installed $(wc -l < "$out/package-files") files"

  step "a Chinese font"
  in_root fc-list :lang=zh family file > "$out/fc-list.txt"
  [[ -s $out/fc-list.txt ]] || fail "fc-list :lang=zh finds no font"
  cat "$out/fc-list.txt"

  step "kestrano-cli"
  link="https://quanmin.baidu.com/feedvideoui/api?pd=author_share_mvideo&ucenter=ext%3D%257B%2522metiaId%2522%253A%25221642318903520147%2522%252C%2522authorType%2522%253A%2522media%2522%252C%2522authorId%2522%253A%2522v7_p3%2522%257D"
  origin=http://127.0.0.1:$KESTRANO_VERIFY_PORT
  if [[ -x $root/usr/bin/kestrano-cli ]]; then
    in_root kestrano-cli --version
    in_root env KESTRANO_SERVICE_ORIGIN="$origin" kestrano-cli list "$link" --format tsv > "$out/cli-list.tsv" ||
      fail "kestrano-cli list"
    cat "$out/cli-list.tsv"
    (($(grep -c . "$out/cli-list.tsv") >= 7)) || fail "kestrano-cli list printed fewer than the author's 7 videos"
  else
    echo "the package holds no kestrano-cli (not built from this source): skipped"
  fi

  step "tools for the window's proof (after the font check): xvfb, xauth"
  in_root apt-get install -y --no-install-recommends xvfb xauth > "$out/apt-tools.log" 2>&1 ||
    { tail -n 30 "$out/apt-tools.log"; fail "apt-get install xvfb"; }

  step "the window as an ordinary user"
  in_root useradd --create-home --shell /bin/bash "$user"
  in_root install -d -m 700 -o "$user" -g "$user" "/tmp/runtime-$user"
  # A display number free on the host too: the root shares the host's network namespace, and with it
  # the abstract X sockets the host's X servers listen on.
  display=
  for _ in 1 2 3 4 5 6 7 8; do
    n=$((300 + RANDOM % 600))
    ss -xl 2> /dev/null | grep -q "@/tmp/.X11-unix/X$n\b" && continue
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    display=:$n
    break
  done
  [[ -n $display ]] || fail "no free display number"
  as_user Xvfb "$display" -screen 0 1024x720x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
  pids+=($!)
  # The host's tools reach the root's X server over the shared abstract socket.
  export DISPLAY=$display
  poll 20 xdpyinfo > /dev/null 2>&1 || { cat "$out/xvfb.log"; fail "Xvfb did not start in the root"; }
  as_user env DISPLAY="$display" KESTRANO_SERVICE_ORIGIN="$origin" kestrano > "$out/window.log" 2>&1 &
  window_pid=$!
  pids+=($window_pid)
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kestrano$' | head -n1) ||
    { cat "$out/window.log"; fail "no window captioned Kestrano"; }
  echo "window $window: caption \"$(xdotool getwindowname "$window")\""
  settings=$root/home/$user/.config/Kestrano/配置文件.ini
  poll 20 test -s "$settings" || fail "no settings file in the user's ~/.config/Kestrano/"
  echo "settings: $(in_root stat -c '%n, owner %U, %s bytes' "/home/$user/.config/Kestrano/配置文件.ini")"
  [[ ! -e $root/usr/bin/配置文件.ini ]] || fail "the window wrote its settings beside itself"
  # The sample link the window starts with names an ordinary author: 25 videos from the stand-in.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The button's caption changes while the collection runs and is back when it has ended.
  button_shot() { import -window root -crop "136x24+$((X + 710))+$((Y + 70))" +repage "$1"; }
  same() { compare -metric AE "$1" "$2" null: 2> /dev/null; }
  running() { button_shot "$out/now.png" && ! same "$out/idle.png" "$out/now.png"; }
  collected() { button_shot "$out/now.png" && same "$out/idle.png" "$out/now.png"; }
  xdotool mousemove --sync $((X + 430)) $((Y + 4))
  button_shot "$out/idle.png"
  xdotool mousemove --sync $((X + 778)) $((Y + 82)) click 1
  xdotool mousemove --sync $((X + 430)) $((Y + 4))
  # The stand-in answers at once, so the running caption may already be gone: only its end is waited for.
  poll 5 running || true
  poll 30 collected || fail "the collection in the window did not end"
  rm -f "$out/idle.png" "$out/now.png"
  import -window root "$out/window-in-root.png"
  echo "screenshot: $out/window-in-root.png"
  kill "$window_pid"
  wait "$window_pid" 2> /dev/null || true

  step "the window as root"
  in_root env HOME=/root QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime-$user kestrano > "$out/window-root.log" 2>&1 &
  root_window=$!
  pids+=($root_window)
  poll 20 test -s "$root/root/.config/Kestrano/配置文件.ini" ||
    { cat "$out/window-root.log"; fail "run as root, the window kept no settings in /root/.config/Kestrano/"; }
  kill "$root_window"
  wait "$root_window" 2> /dev/null || true
  [[ ! -e $root/usr/bin/配置文件.ini ]] || fail "run as root, the window wrote its settings beside itself"
  echo "settings: /root/.config/Kestrano/配置文件.ini; none in /usr/bin"
  cleanup
  pids=()

  step "apt-get remove"
  in_root apt-get remove -y kestrano > "$out/apt-remove.log" 2>&1 || { tail -n 30 "$out/apt-remove.log"; fail "apt-get remove"; }
  left=0
  while read -r path; do
    if [[ -e $root$path || -L $root$path ]]; then
      echo "left behind: $path"
      left=$((left + 1))
    fi
  done < "$out/package-files"
  [[ ! -e $root/usr/share/doc/kestrano ]] || { echo "left behind: /usr/share/doc/kestrano/"; left=$((left + 1)); }
  ((left == 0)) || fail "apt-get remove left $left files of the package"
  echo "no file of the package left; dpkg: $(in_root dpkg-query -W -f='${Status}' kestrano 2>&1 || true)"
  step "the root passed"
  exit 0
fi

# --- the outer half: the stand-in on the host's loopback, then mmdebstrap --------------------------------
deb=$(realpath "$1")
standin=$2
out=${KESTRANO_VERIFY_OUT:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
# The machine's own apt sources name the mirror it can reach (one-line or deb822 form).
# Files that are not there (this machine may have only one of the two forms) are no failure.
host_mirror() {
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
    sed -n -e 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) bookworm .*/\2/p' -e 's/^URIs: *\([^ ]*\).*/\1/p' |
    { grep -v -- '-security' || true; } | head -n1
}
mirror=${KESTRANO_DEBIAN_MIRROR:-$(host_mirror)}
[[ -n $mirror ]] || fail "no Debian mirror in this machine's apt sources; set KESTRANO_DEBIAN_MIRROR"
standin_pid=
trap '[[ -n $standin_pid ]] && kill "$standin_pid" 2>/dev/null || true' EXIT

"$standin" --port 0 --idle-exit-seconds 1800 > "$out/standin.out" &
standin_pid=$!
poll 10 test -s "$out/standin.out" || fail "the stand-in printed no port"

started=$SECONDS
set +e
KESTRANO_VERIFY_DEB=$deb KESTRANO_VERIFY_PORT=$(head -n1 "$out/standin.out") KESTRANO_VERIFY_OUT=$out \
  mmdebstrap --variant=minbase --mode=root --format=null --skip=cleanup/apt/lists \
  --customize-hook="\"$(realpath "$0")\" --in-root \"\$1\"" \
  bookworm /dev/null "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb ${mirror%/debian}/debian-security bookworm-security main" < /dev/null 2>&1 |
  tee "$out/mmdebstrap.log" | grep -v '^I: '
status=${PIPESTATUS[0]}
set -e
echo "mmdebstrap with the proof took $((SECONDS - started)) s (exit status $status)"
exit "$status"
