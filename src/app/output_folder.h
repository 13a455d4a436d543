#pragma once
// The output folder chosen with the folder chooser (the setting itself: platform/output_folder_setting.h).

#include <QString>

#include <filesystem>

#include "platform/output_folder_setting.h"
#include "text/text.h"

class QWidget;

namespace kestrano {

// The folder chooser titled "设置视频输出位置", rooted at the desktop, folders only, with a field to
// type a folder name. The chosen path with native separators, or empty text when cancelled.
QString choose_folder(QWidget* owner);

}  // namespace kestrano
