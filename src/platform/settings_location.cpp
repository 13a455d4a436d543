/*
 * Chooses the settings file: beside the executable when its run directory holds the build-tree
 * marker and passes a real write probe, else under the user's configuration directory. The
 * no-argument overload gathers the run directory and environment and hands them to the overload
 * that applies the rule.
 */
#include "platform/settings_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/run_directory.h"

namespace kestrano {

namespace {

std::filesystem::path settings_file_name() { return std::filesystem::path("配置文件.ini"); }

}  // namespace

std::filesystem::path settings_file_path(const std::filesystem::path& run_directory, bool beside_executable,
                                         const char* xdg_config_home, const char* home) {
  if (beside_executable) return run_directory / settings_file_name();
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME counts as unset; with HOME unset too, the result is the relative
  // path .config/Kestrano/配置文件.ini.
  if (xdg_config_home && std::filesystem::path(xdg_config_home).is_absolute()) {
    config = xdg_config_home;
  } else {
    config = std::filesystem::path(home ? home : "") / ".config";
  }
  return config / "Kestrano" / settings_file_name();
}

bool settings_beside_executable(const std::filesystem::path& run_directory) {
  if (run_directory.empty()) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(run_directory / kBuildTreeMarkerName, error) &&
         directory_writable(run_directory);
}

std::filesystem::path settings_file_path() {
  std::filesystem::path run = run_directory();
  return settings_file_path(run, settings_beside_executable(run), std::getenv("XDG_CONFIG_HOME"),
                            std::getenv("HOME"));
}

bool directory_writable(const std::filesystem::path& directory) {
  if (directory.empty()) return false;
  // mkstemp replaces the trailing six X's with a unique suffix and creates the file exclusively,
  // so the probe never overwrites an existing file; it is closed and removed at once.
  std::string probe = (directory / ".kestrano-write-probe-XXXXXX").string();
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace kestrano
