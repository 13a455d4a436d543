#pragma once
// The output folder as the settings file remembers it, and the folder used when it names none. The
// window reads and writes it; the command line only reads it. Qt Core finds the desktop folder, so this
// unit is a library of its own beside the core, which links no Qt.

#include <filesystem>

#include "text/text.h"

namespace kestrano {

// Section 配置文件, key 保存目录 of the settings file; empty text when absent.
Text load_output_folder(const std::filesystem::path& settings_file);
// Failures are silent: the program runs on with the folder in the box.
void save_output_folder(const std::filesystem::path& settings_file, const Text& folder);

// The desktop folder with its separator, followed by "全民小视频下载目录"; the name alone when the
// platform knows no desktop.
Text default_output_folder();

// The folder in force: the settings file's, else the default. Reads, never writes.
Text configured_output_folder(const std::filesystem::path& settings_file);

}  // namespace kestrano
