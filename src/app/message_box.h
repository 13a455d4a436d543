#pragma once
// The only way the program tells the user something: an information box with one OK button, modal
// for the whole program, owned by the main window. Returns when it is dismissed.
//
// The box is shown centred on its owner and is waited for only while it shows: a box that is hidden
// by any means (its button, Esc, a close of the window behind it, or a key the box took while it was
// still being shown) ends the wait, so the UI thread never sits in the loop of a box no one can see.

#include <QRect>
#include <QString>

class QWidget;

namespace kestrano {

void show_information(QWidget* owner, const QString& text, const QString& title);

// Where a window of `size` stands when centred on `owner` (its frame), kept on the owner's screen.
QRect centred_on(const QWidget& owner, const QSize& size);

}  // namespace kestrano
