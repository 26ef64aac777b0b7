/*
 * Creates a named, text-only tool button, gives it the hint as tool tip and status text when one
 * is given, and appends it to the bar.
 */
#include "ToolBarButtons.h"

#include <QToolBar>
#include <QToolButton>

QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (!hint.isEmpty()) {
        b->setToolTip(hint);
        b->setStatusTip(hint);
    }
    bar->addWidget(b);
    return b;
}
