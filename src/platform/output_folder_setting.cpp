/*
 * Keeps the output folder under one section and key of the settings file, and builds a desktop
 * fallback for when that value is empty.
 */
#include "platform/output_folder_setting.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include "platform/profile_file.h"
#include "text/codepage.h"

namespace kestrano {
namespace {

const Text section = "配置文件"_t;
const Text key = "保存目录"_t;

}  // namespace

Text load_output_folder(const std::filesystem::path& settings_file) {
  return read_profile_value(settings_file, section, key);
}

void save_output_folder(const std::filesystem::path& settings_file, const Text& folder) {
  write_profile_value(settings_file, section, key, folder);
}

Text default_output_folder() {
  QString folder = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  // Only an empty desktop path skips the separator, leaving the bare folder name; a path already
  // ending in a separator gets no second one.
  if (!folder.isEmpty() && !folder.endsWith(QDir::separator())) folder += QDir::separator();
  return gbk_from_utf16((folder + QStringLiteral("全民小视频下载目录")).toStdU16String());
}

Text configured_output_folder(const std::filesystem::path& settings_file) {
  Text folder = load_output_folder(settings_file);
  return folder.empty() ? default_output_folder() : folder;
}

}  // namespace kestrano
