/*
 * Opens the folder chooser starting at the user's desktop. It returns the chosen folder with
 * native separators, or empty text when the user cancels.
 */
#include "app/output_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "app/qt_text.h"

namespace kestrano {
namespace {

QString desktop_directory() {
  return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

}  // namespace

QString choose_folder(QWidget* owner) {
  const QString chosen = QFileDialog::getExistingDirectory(owner, QStringLiteral("设置视频输出位置"), desktop_directory(),
                                                           QFileDialog::ShowDirsOnly);
  return QDir::toNativeSeparators(chosen);
}

}  // namespace kestrano
