# The Debian package (scripts/package.sh runs CPack): kestrano_<version>_amd64.deb, the install above
# under /usr, with the library dependencies that dpkg-shlibdeps computes from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrano)
set(CPACK_PACKAGE_VENDOR "the Kestrano authors")
set(CPACK_PACKAGE_CONTACT "${KESTRANO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything but the LICENSE file (see above).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};kestrano;Unspecified;/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list and download an author's videos from 全民小视频")
# The synopsis line is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrano lists every video of an author on the short-video service
全民小视频 (quanmin.baidu.com) from the share link of the author's home page,
and downloads the chosen videos, or all of them six at a time, as MP4 files
into an output folder it remembers. A download is written to a temporary file
and renamed only when it is complete; transient failures are retried and
resumed.

The package holds the window (kestrano) and, where it is built, the command
line (kestrano-cli), which lists and downloads from scripts, over many
authors, fetching only what is new.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRANO_MAINTAINER}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only what the binaries link. Named here is what they need and do not link:
# - libcurl4: opened with dlopen at the first transfer (src/web/curl_library.h), never linked; 7.85.0
#   is the oldest release with the protocol options the transfers set (kMinimumCurlVersion).
# - ca-certificates: libcurl only recommends it, and without it every HTTPS transfer to the service
#   fails its certificate check.
# - a CJK font: nothing links a font, and a minimal system has none, so every Chinese text of the window
#   would be drawn as empty boxes. The alternatives are the families the form falls back to
#   (src/app/fonts.cpp), the first one its preferred.
# The Qt xcb platform plugin (libqxcb.so) is shipped by libqt6gui6 itself on Debian 12, which the window
# links, so dpkg-shlibdeps already names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4 (>= 7.85.0), ca-certificates, fonts-wqy-microhei | fonts-noto-cjk | fonts-droid-fallback")
# Opening a video's play address in a browser from the list goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
