#!/usr/bin/env bash
# Renders the menu icons from the drawing; run after changing org.kestrano.Kestrano.svg and commit the
# PNGs with it. They are kept in the repository so that building and installing need no SVG renderer.
# Needs rsvg-convert (Debian librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 256; do
  rsvg-convert --width "$size" --height "$size" org.kestrano.Kestrano.svg --output "org.kestrano.Kestrano-$size.png"
done
