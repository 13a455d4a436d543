#!/usr/bin/env bash
# `cmake --install` of a build into a temporary prefix, checked as a desktop expects the files:
#   1. what is installed, and that nothing goes to etc/ and no stand-in, test or build marker does;
#   2. desktop-file-validate, appstreamcli validate --no-net, man's warnings on the manual pages;
#   3. (where kestrano-cli is built) its completion offers the commands, exactly the options and values
#      each command's --help names, and its manual page names every one of them;
#   4. the installed window keeps its settings in the XDG configuration directory, not beside itself,
#      although the prefix is writable (and CI runs it as root).
# usage: install_test.sh BUILD_DIR MANDIR VERSION
set -euo pipefail

build=$1 mandir=$2 version=$3
work=$(mktemp -d)
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
now_ms() { date +%s%3N; }
# poll SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
poll() {
  local limit=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    (($(now_ms) < limit)) || return 1
    sleep 0.05
  done
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
cli=
[[ -x $build/kestrano-cli ]] && cli=1

# --- 1. the files --------------------------------------------------------------------------------------
id=org.kestrano.Kestrano
expected=(
  bin/kestrano
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/icons/hicolor/48x48/apps/$id.png
  share/icons/hicolor/256x256/apps/$id.png
  "$mandir/man1/kestrano.1.gz"
  share/doc/kestrano/README.md
  share/doc/kestrano/LICENSE
  share/doc/kestrano/copyright
  share/doc/kestrano/changelog.gz
)
[[ -n $cli ]] && expected+=(bin/kestrano-cli "$mandir/man1/kestrano-cli.1.gz" share/bash-completion/completions/kestrano-cli)
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) > "$work/installed"
printf '%s\n' "${expected[@]}" | sort > "$work/expected"
diff -u "$work/expected" "$work/installed" || fail "the installed files are not the expected ones"
[[ ! -e $prefix/etc ]] || fail "something was installed into etc/"
for size in 48 256; do
  file "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size} px icon is not a ${size}x${size} PNG"
done

# --- 2. the validators ---------------------------------------------------------------------------------
desktop-file-validate "$prefix/share/applications/$id.desktop" > "$work/desktop.log" 2>&1 ||
  { cat "$work/desktop.log"; fail "desktop-file-validate"; }
# The one hint left is meant: the program belongs to both main categories.
if grep -v 'contains more than one main category' "$work/desktop.log" | grep -q .; then
  cat "$work/desktop.log"
  fail "desktop-file-validate has more to say"
fi
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" > "$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
grep -q 'Validation was successful' "$work/appstream.log" || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
for page in "$prefix/$mandir"/man1/*.1.gz; do
  # man renders the page and reports what groff warns about (unknown macros, bad escapes, ...).
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2> "$work/man.err" > "$work/man.out" || fail "man -l $page"
  [[ ! -s $work/man.err ]] || { cat "$work/man.err"; fail "man warns about $page"; }
  grep -q '^NAME' "$work/man.out" || fail "$page has no NAME section"
  grep -q "Kestrano $version" "$work/man.out" || fail "$page does not name version $version"
  cp "$work/man.out" "$work/$(basename "$page" .1.gz).txt"
done

# --- 3. the completion ---------------------------------------------------------------------------------
if [[ -n $cli ]]; then
  completions=$(bash "$(dirname "$0")/completion_words.sh" "$prefix/share/bash-completion/completions/kestrano-cli") ||
    fail "the completion script"
  grep -qx 'commands: list download library' <<< "$completions" || { echo "$completions"; fail "completion of commands"; }
  # Both ways: what the completion offers, the program takes; what the program's --help names (but -h,
  # which --help stands for), the completion offers, values included.
  while read -r command offered; do
    command=${command%:}
    case $command in
      list | download | library) ;;
      *) continue ;;
    esac
    help=$("$prefix/bin/kestrano-cli" "$command" --help 2>&1) || fail "kestrano-cli $command --help"
    named=$(sed -n 's/^  \(-[^ ]*\).*/\1/p' <<< "$help" | tr ',' '\n' | grep -vx -- -h)
    for option in $offered; do
      grep -qx -- "$option" <<< "$named" || fail "the completion offers $option for $command; its --help does not name it"
    done
    for option in $named; do
      [[ " $offered " == *" $option "* ]] || fail "kestrano-cli $command --help names $option; the completion does not offer it"
      grep -qe "$option\b" "$work/kestrano-cli.txt" || fail "kestrano-cli $command --help names $option; the manual page does not"
    done
    for option in --format --progress; do
      values=$(sed -n "s/^  $option [A-Z]*:{\(.*\)}.*/\1/p" <<< "$help" | tr ',' ' ')
      [[ -z $values ]] || grep -qx -- "$option: $values" <<< "$completions" ||
        fail "kestrano-cli $command takes $option {$values}; the completion offers $(grep -- "^$option:" <<< "$completions")"
    done
  done <<< "$completions"
  "$prefix/bin/kestrano-cli" --version | grep -qF "$version" || fail "kestrano-cli --version does not say $version"
fi

# --- 4. the installed window's settings ----------------------------------------------------------------
home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
# The window writes its output folder back to the settings file as soon as it has read it.
env -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/kestrano" > "$work/program.out" 2>&1 &
program_pid=$!
settings=$home/.config/Kestrano/配置文件.ini
poll 30 test -s "$settings" || { cat "$work/program.out"; fail "no settings file in the user's configuration directory"; }
grep -q '保存目录' < <(iconv -f GBK -t UTF-8 "$settings") || fail "the settings file does not hold the output folder"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
[[ ! -e $prefix/bin/配置文件.ini ]] || fail "the installed window wrote its settings beside itself"

echo "install: ${#expected[@]} files, validators and settings location as expected"
