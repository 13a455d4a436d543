#include "platform/settings_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/run_directory.h"

namespace kestrano {
namespace {

TEST(SettingsLocation, BesideTheExecutableOrInTheUserConfigurationDirectory) {
  EXPECT_EQ(settings_file_path("/opt/k", true, "/x", "/home/me"), std::filesystem::path("/opt/k/配置文件.ini"));
  EXPECT_EQ(settings_file_path("/usr/bin", false, "/cfg", "/home/me"),
            std::filesystem::path("/cfg/Kestrano/配置文件.ini"));
  EXPECT_EQ(settings_file_path("/usr/bin", false, nullptr, "/home/me"),
            std::filesystem::path("/home/me/.config/Kestrano/配置文件.ini"));
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  EXPECT_EQ(settings_file_path("/usr/bin", false, "rel", "/home/me"),
            std::filesystem::path("/home/me/.config/Kestrano/配置文件.ini"));
  EXPECT_EQ(settings_file_path("/usr/bin", false, "", "/home/me"),
            std::filesystem::path("/home/me/.config/Kestrano/配置文件.ini"));
}

// A folder as an install leaves it: writable (a --prefix in the home, or any folder for root) but
// without the build tree's marker.
TEST(SettingsLocation, OnlyABuildTreeKeepsSettingsBesideItsPrograms) {
  char pattern[] = "/tmp/kestrano-bin-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir(pattern);
  EXPECT_FALSE(settings_beside_executable(dir));
  std::filesystem::create_directory(dir / kBuildTreeMarkerName);  // a folder of that name is no marker
  EXPECT_FALSE(settings_beside_executable(dir));
  std::filesystem::remove(dir / kBuildTreeMarkerName);
  { std::ofstream(dir / kBuildTreeMarkerName) << "marker\n"; }
  EXPECT_TRUE(settings_beside_executable(dir));
  EXPECT_FALSE(settings_beside_executable(""));
  // A marked folder that cannot be written still falls back: /proc is read-only even for root.
  EXPECT_FALSE(settings_beside_executable("/proc"));
  std::filesystem::remove_all(dir);
}

TEST(SettingsLocation, ThisProcessIsInTheBuildTree) {
  // The build marks the folder of the test programs as it marks the program's own, so the test
  // program keeps its settings beside itself; a mismatch between the build's marker name and the
  // program's fails here.
  ASSERT_TRUE(directory_writable(run_directory()));
  EXPECT_EQ(settings_file_path(), run_directory() / "配置文件.ini");
}

TEST(DirectoryWritable, ProbesAndCleansUp) {
  char pattern[] = "/tmp/kestrano-probe-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path dir(pattern);
  EXPECT_TRUE(directory_writable(dir));
  EXPECT_TRUE(std::filesystem::is_empty(dir));  // the probe file is gone again
  EXPECT_FALSE(directory_writable(dir / "missing"));
  EXPECT_FALSE(directory_writable(""));
  // A read-only mount stops even root; /proc is one.
  EXPECT_FALSE(directory_writable("/proc"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrano
