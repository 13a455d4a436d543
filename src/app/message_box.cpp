#include "app/message_box.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace kestrano {
namespace {

class InformationBox final : public QMessageBox {
 public:
  InformationBox(QWidget* owner, const QString& text, const QString& title)
      : QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, owner) {
    setWindowModality(Qt::ApplicationModal);
  }

  void run() {
    QEventLoop loop;
    loop_ = &loop;
    show();
    if (isVisible()) loop.exec();
    loop_ = nullptr;
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The box takes its final size in QMessageBox's own show handling; Qt's placement of a dialog
    // comes before that and leaves a message box off the owner's centre.
    QMessageBox::showEvent(event);
    // move() places the frame, so the frame is what is centred.
    if (!event->spontaneous() && parentWidget()) {
      move(centred_on(*parentWidget()->window(), frameGeometry().size()).topLeft());
    }
  }

  void hideEvent(QHideEvent* event) override {
    QMessageBox::hideEvent(event);
    // A spontaneous hide is the window system's (the owner minimised): the box is still open.
    if (!event->spontaneous() && loop_) loop_->quit();
  }

 private:
  QEventLoop* loop_ = nullptr;
};

}  // namespace

QRect centred_on(const QWidget& owner, const QSize& size) {
  const QRect frame = owner.frameGeometry();
  QRect placed(QPoint(frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2),
               size);
  if (const QScreen* screen = owner.screen()) {
    const QRect area = screen->availableGeometry();
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  }
  return placed;
}

void show_information(QWidget* owner, const QString& text, const QString& title) {
  InformationBox box(owner, text, title);
  box.run();
}

}  // namespace kestrano
