#pragma once
// Where the settings file lives. The program in a build tree keeps it beside the executable when it may
// write there, as a portable copy expects. An installed program never does: its directory is shared by
// every user (and by root, who could write there), so it always uses the user's configuration
// directory.
//
// The two are told apart by a marker file that only the build writes beside its programs
// (cmake/build_tree.cmake); nothing installs it. Comparing the executable's directory with the configured
// install directory would not do: `cmake --install --prefix` and DESTDIR choose the directory after the
// build, and an install into a writable bin directory (`--prefix ~/.local`) must still not gather
// settings files there. A copied build folder keeps its marker and stays portable.

#include <filesystem>

namespace kestrano {

// The marker's file name; cmake/build_tree.cmake writes the same name.
inline constexpr const char* kBuildTreeMarkerName = "kestrano-build-tree";

// The rule itself: `run_directory`/配置文件.ini when `beside_executable`, else
// `$XDG_CONFIG_HOME`/Kestrano/配置文件.ini, with `$HOME`/.config standing in for an unset or relative
// XDG_CONFIG_HOME. Null arguments are unset variables.
std::filesystem::path settings_file_path(const std::filesystem::path& run_directory, bool beside_executable,
                                         const char* xdg_config_home, const char* home);

// True when the settings belong beside the executables of `run_directory`: it holds the build tree's
// marker and a file can be created in it.
bool settings_beside_executable(const std::filesystem::path& run_directory);

// The rule applied to this process: its run directory, the marker, a real write probe and its
// environment. Call it once per run and keep the result, so reads and writes go to one file.
std::filesystem::path settings_file_path();

// True when a file can be created in the directory (tried, not guessed from permission bits, which
// say nothing for root or for a read-only mount).
bool directory_writable(const std::filesystem::path& directory);

}  // namespace kestrano
