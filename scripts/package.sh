#!/usr/bin/env bash
# Builds the Debian package build-package/kestrano_<version>_amd64.deb with CPack and checks it.
#   scripts/package.sh            build it, run lintian, validate the packaged desktop entry, metainfo and
#                                 manual pages
#   scripts/package.sh --verify   then prove it on a fresh Debian 12 root (as root; needs Debian's mirror):
#                                 scripts/verify-package-root.sh says what is checked there
# The build uses Debian's hardening flags (dpkg-buildflags) on top of the RelWithDebInfo build the tests
# run, and CPack strips the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."

verify=
case ${1:-} in
  --verify) verify=1 ;;
  '') ;;
  *)
    echo "usage: scripts/package.sh [--verify]" >&2
    exit 2
    ;;
esac
if [[ -n $verify && $(id -u) -ne 0 ]]; then
  echo "package: --verify makes and enters a Debian root (mmdebstrap, chroot): run it as root" >&2
  exit 2
fi

started=$SECONDS
step() { printf '\n=== %s (%d s)\n' "$*" $((SECONDS - started)); }

step "packages the packaging needs"
tools=(dpkg-dev lintian desktop-file-utils appstream man-db file)
[[ -n $verify ]] && tools+=(mmdebstrap xdotool x11-utils imagemagick iproute2)
scripts/install-packages.sh "${tools[@]}"

step "build"
build=build-package
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake_args=(
  "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)"
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)"
)
command -v ccache > /dev/null && cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
targets=kestrano_installable
[[ -n $verify ]] && targets+=" kestrano-standin"
KESTRANO_BUILD_TARGETS=$targets scripts/setup.sh "$build" "${cmake_args[@]}"

step "package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$PWD/$build/kestrano_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd "$build" && cpack -G DEB > cpack.log) || { cat "$build/cpack.log"; exit 1; }
[[ -f $deb ]] || { echo "package: CPack made no $deb" >&2; exit 1; }
echo "$deb: $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
dpkg-deb -f "$deb" Depends Recommends
dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$'

step "lintian"
# Fails on an error; warnings and notes are printed. The one note left, binary-has-unneeded-section
# .comment, is the compiler's identification, which CPack's plain strip keeps.
lintian_status=0
lintian --fail-on error --display-info "$deb" > "$build/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$build/lintian.log" || true
((lintian_status == 0)) || { echo "package: lintian reports an error" >&2; exit 1; }
echo "lintian: $(grep -c '^E:' "$build/lintian.log" || true) errors, $(grep -c '^W:' "$build/lintian.log" || true) warnings"

step "the packaged files"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "desktop-file-validate: passed"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 > /dev/null)
  [[ -z $warnings ]] || { echo "$warnings"; echo "package: man warns about $(basename "$page")" >&2; exit 1; }
  echo "man -l $(basename "$page"): no warnings"
done
if [[ -f $unpacked/usr/share/bash-completion/completions/kestrano-cli ]]; then
  bash -n "$unpacked/usr/share/bash-completion/completions/kestrano-cli"
fi

if [[ -n $verify ]]; then
  step "a fresh Debian 12 root"
  KESTRANO_VERIFY_OUT=$PWD/$build/verify timeout --kill-after=30 1500 \
    scripts/verify-package-root.sh "$deb" "$PWD/$build/kestrano-standin"
fi
step "done"
