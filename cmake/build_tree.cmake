# The programs of a build tree keep their settings beside themselves; installed ones keep them in the
# user's configuration directory. The marker written here beside the build's programs is what tells
# them apart (src/platform/settings_location.h says why a marker). Nothing installs it.
set(KESTRANO_BUILD_TREE_MARKER kestrano-build-tree)  # kBuildTreeMarkerName in settings_location.h

function(kestrano_mark_build_tree directory)
  file(CONFIGURE OUTPUT ${directory}/${KESTRANO_BUILD_TREE_MARKER} CONTENT
"This folder is a Kestrano build tree: the programs in it keep their settings file (配置文件.ini)
beside themselves when they may write here. Installed copies have no such file and keep their
settings in the user's configuration directory (~/.config/Kestrano/).
")
endfunction()
