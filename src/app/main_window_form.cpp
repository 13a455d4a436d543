// The form of main_window: every control at its place in the client area, with its text, font and
// settings.

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <limits>

#include "app/background_shape.h"
#include "app/integer_edit.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/window_drag.h"
#include "collect/share_link.h"

namespace kestrano {
namespace {

// Every control gets its font before its text: a text set first is measured in the application's
// default font, which the form never shows but would load for it.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height, const QFont& font) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(left, top, width, height);
  widget->setFont(font);
  return widget;
}

// Serves both QPushButton and QCheckBox; the caption is set only after place has given the font.
template <typename Button>
Button* button(const char* name, const char* caption, QWidget* parent, int left, int top, int width, int height,
               const QFont& font) {
  auto* b = place(new Button(parent), name, left, top, width, height, font);
  b->setText(QString::fromUtf8(caption));
  return b;
}

// The text colour is forced to black in the palette, whatever the style would choose, and the text
// comes last so it is measured in the given font.
QLabel* label(const char* name, const char* text, QWidget* parent, int left, int top, int width, int height,
              const QFont& font) {
  auto* l = place(new QLabel(parent), name, left, top, width, height, font);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->setWordWrap(false);
  l->setFrameShape(QFrame::NoFrame);
  QPalette colours = l->palette();
  colours.setColor(QPalette::WindowText, Qt::black);
  l->setPalette(colours);
  l->setText(QString::fromUtf8(text));
  return l;
}

// Takes an edit already constructed by the caller, so a subclass such as IntegerEdit can go
// through it; it returns the same pointer it was given.
QLineEdit* edit_box(QLineEdit* edit, const char* name, int left, int top, int width, int height, const QFont& font) {
  place(edit, name, left, top, width, height, font);
  edit->setFrame(true);
  edit->setMaxLength(std::numeric_limits<int>::max());  // the form's edit boxes have no length limit
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette colours = edit->palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  edit->setPalette(colours);
  return edit;
}

// The title is set after the font and the palette, like every other text of the form.
QGroupBox* group_box(const char* name, const char* caption, QWidget* parent, int left, int top, int width, int height,
                     const QFont& font) {
  auto* g = place(new QGroupBox(parent), name, left, top, width, height, font);
  QPalette colours = g->palette();
  colours.setColor(QPalette::WindowText, Qt::black);
  g->setPalette(colours);
  g->setTitle(QString::fromUtf8(caption));
  return g;
}

}  // namespace

// Children are created top-down: the background first, then the two group boxes on it, then each
// control inside its group, so every control's position is relative to its group box.
void MainWindow::build_form(const FormFonts& fonts) {
  setObjectName(QStringLiteral("main_window"));
  // A fixed frame with a title bar, the system menu, minimise and close, but no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // With the flags above and no maximise button, the client area keeps exactly this size.
  setFixedSize(client_width, client_height);
  const QFont yahei = fonts.yahei();
  const QFont verdana = fonts.verdana();

  // The background shows no text, so it gets a default QFont rather than one of the form's faces.
  background_ = place(new BackgroundShape(this), "外形框_底图", 0, 0, client_width, client_height, QFont());
  control_group_ = group_box("分组框1", "控制面板", background_, 8, 8, 850, 110, yahei);
  list_group_ = group_box("分组框2", "视频列表/双击播放预览视频/鼠标右键下载", background_, 8, 122, 850, 442, yahei);

  link_label_ = label("标签1", "作者主页链接：", control_group_, 12, 28, 80, 24, yahei);
  link_edit_ = edit_box(new QLineEdit(control_group_), "编辑框_作者链接", 94, 30, 744, 20, verdana);
  link_edit_->setText(qstring_from_text(sample_share_link()));
  // setText leaves the cursor at the end of the text; moving it to 0 shows the start of the link
  // in the box.
  link_edit_->setCursorPosition(0);

  folder_label_ = label("标签3", "输出文件位置：", control_group_, 12, 62, 80, 24, yahei);
  folder_edit_ = edit_box(new QLineEdit(control_group_), "编辑框_输出位置", 94, 64, 386, 20, verdana);
  folder_button_ = button<QPushButton>("按钮_输出位置", "选择", control_group_, 480, 62, 34, 20, fonts.heiti());

  duration_check_ = button<QCheckBox>("选择框_时长控制", "时长控制", control_group_, 528, 62, 68, 24, yahei);
  duration_check_->setChecked(false);
  // edit_box returns the pointer it was given, here a new IntegerEdit, so the cast gets back the
  // derived type.
  duration_edit_ = static_cast<IntegerEdit*>(
      edit_box(new IntegerEdit(control_group_), "编辑框_时长控制", 600, 64, 32, 20, verdana));
  // Called after edit_box, so it overrides that function's left alignment.
  duration_edit_->setAlignment(Qt::AlignCenter);
  seconds_label_ = label("标签2", "秒/以内", control_group_, 636, 62, 44, 24, yahei);

  extract_button_ = button<QPushButton>("按钮_提取视频", "提取视频", control_group_, 702, 62, 136, 24, yahei);
  // Enter reaches the button through the window's key handling, whichever control has the focus.
  extract_button_->setAutoDefault(false);
  // The folder button is kept out of Enter handling for the same reason as the extract button.
  folder_button_->setAutoDefault(false);

  model_ = new ResultsModel(this);
  // The view gets the font in its constructor, before its model is set, and place sets the same
  // font again.
  view_ = place(new ResultsView(*model_, yahei, list_group_), "超级列表框1", 8, 20, 834, 412, yahei);

  menu_ = build_context_menu(this, yahei);

  // Tab runs from the link box through the folder controls and the duration controls to the
  // extract button, then to the list.
  setTabOrder(link_edit_, folder_edit_);
  setTabOrder(folder_edit_, folder_button_);
  setTabOrder(folder_button_, duration_check_);
  setTabOrder(duration_check_, duration_edit_);
  setTabOrder(duration_edit_, extract_button_);
  setTabOrder(extract_button_, view_);
  link_edit_->setFocus();

  // Only the window, the background, the group boxes and the three labels are handed to
  // WindowDrag; the edits, buttons, check box and list are not.
  auto* drag = new WindowDrag(this);
  for (QWidget* surface : {static_cast<QWidget*>(this), background_, static_cast<QWidget*>(control_group_),
                           static_cast<QWidget*>(list_group_), static_cast<QWidget*>(link_label_),
                           static_cast<QWidget*>(folder_label_), static_cast<QWidget*>(seconds_label_)}) {
    drag->watch(surface);
  }

  // primaryScreen can return null; the window then keeps the position Qt gives it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centres the outer frame size, not the client size, on the screen's full geometry; for
    // example a 1920 by 1080 screen at the origin and an outer size of 880 by 600 give position
    // 520, 240.
    move(area.x() + (area.width() - outer_width) / 2, area.y() + (area.height() - outer_height) / 2);
  }
}

}  // namespace kestrano
