#pragma once
// Text buttons on a tool bar, as every window's tool bar has them.
#include <QString>

class QToolBar;
class QToolButton;

// Adds a button showing only its caption to the end of bar; the hint (when
// not empty) is its tool tip and status-bar text.
QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QString& caption, const QString& hint = {});
