/*
 * Wraps a tool bar's buttons onto extra rows instead of the bar's overflow. TToolBarRows watches
 * the first bar and each row it adds; resizes, layout requests, shows and action changes schedule
 * one Deal on a later turn of the event loop. Deal lays all actions out greedily by button width
 * over the first bar's width and refills only the rows that changed. TWrappingToolBar puts the bar
 * in a zero-spaced column where the bar stood in its parent's layout. It reports one row's width
 * as its preferred width and the widest button as its minimum, so the layout can narrow it and
 * Deal wraps.
 */
#include "ToolBarRows.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

TToolBarRows::TToolBarRows(QToolBar* first, QBoxLayout* layout)
    : QObject(first), first_(first), layout_(layout), rows_{first} {
    first_->installEventFilter(this);
}

std::vector<QToolBar*> TToolBarRows::Rows() const {
    std::vector<QToolBar*> used;
    for (QToolBar* r : rows_)
        if (r == first_ || !r->actions().isEmpty()) used.push_back(r);
    return used;
}

QToolBar* TToolBarRows::Row(size_t index) {
    while (rows_.size() <= index) {
        // Rows are siblings of the first bar and copy its height limits, style, font and palette
        // so all rows look alike.
        auto* bar = new QToolBar(first_->parentWidget());
        bar->setObjectName(first_->objectName() + "Row" + QString::number(rows_.size() + 1));
        bar->setMinimumHeight(first_->minimumHeight());
        bar->setMaximumHeight(first_->maximumHeight());
        bar->setStyleSheet(first_->styleSheet());
        bar->setFont(first_->font());
        bar->setPalette(first_->palette());
        bar->installEventFilter(this);
        // Each new row goes directly below the previous one in the column.
        layout_->insertWidget(layout_->indexOf(rows_.back()) + 1, bar);
        rows_.push_back(bar);
    }
    return rows_[index];
}

int TToolBarRows::WidthOf(QAction* action) const {
    for (QToolBar* r : rows_)
        if (QWidget* w = r->widgetForAction(action)) return w->sizeHint().width();
    return 0;
}

std::vector<QAction*> TToolBarRows::Actions() const {
    std::vector<QAction*> all;
    // Row after row, so the order is the one the buttons read in across the rows.
    for (QToolBar* r : rows_)
        for (QAction* a : r->actions()) all.push_back(a);
    return all;
}

int TToolBarRows::Frame() const {
    // The bar's layout shows its buttons side by side, its spacing between
    // them, inside its margins; a button more goes to its overflow.
    const QMargins m = first_->contentsMargins() + first_->layout()->contentsMargins();
    // Example: bar margins 2 and 2 plus layout margins 4 and 4 give 12.
    return m.left() + m.right();
}

int TToolBarRows::OneRowWidth() const {
    const int spacing = first_->layout()->spacing();
    int width = 0, shown = 0;
    for (QAction* a : Actions())
        if (const int w = a->isVisible() ? WidthOf(a) : 0; w > 0) {
            width += w;
            ++shown;
        }
    // Example: visible buttons 60, 80 and 40 wide, spacing 6, frame 12: 12 + 180 + 2 × 6 = 204.
    return Frame() + width + std::max(0, shown - 1) * spacing;
}

int TToolBarRows::WidestButtonWidth() const {
    int widest = 0;
    for (QAction* a : Actions())
        if (a->isVisible()) widest = std::max(widest, WidthOf(a));
    // The narrowest the box can be with each button on a row of its own.
    return Frame() + widest;
}

void TToolBarRows::Deal() {
    // Moving actions fires events on the rows; the flag keeps those from starting a deal inside
    // this one.
    if (dealing_) return;
    dealing_ = true;
    const std::vector<QAction*> all = Actions();
    const int spacing = first_->layout()->spacing();
    const int room = first_->width() - Frame();
    std::vector<std::vector<QAction*>> wanted(1);
    int x = 0;
    for (QAction* a : all) {
        const int w = a->isVisible() ? WidthOf(a) : 0;
        // A new row starts only when the current one already holds a button and the next would
        // pass the room, so a button wider than the room still gets a row. Actions of width 0 stay
        // where they fall. Example: room 150, three buttons 60 wide, spacing 6: x goes 0, 66, 132;
        // 66 + 60 = 126 fits, 132 + 60 = 192 does not, so the third opens row two.
        if (w > 0 && x > 0 && x + w > room) {
            wanted.emplace_back();
            x = 0;
        }
        wanted.back().push_back(a);
        if (w > 0) x += w + spacing;
    }
    // Rows from the first that differs are refilled in order.
    size_t same = 0;
    // Leading rows that already hold the wanted actions are left alone, so a resize that changes
    // nothing moves no button.
    while (same < rows_.size() && same < wanted.size() &&
           rows_[same]->actions() == QList<QAction*>(wanted[same].begin(), wanted[same].end()))
        ++same;
    if (same < std::max(rows_.size(), wanted.size())) {
        for (size_t i = same; i < rows_.size(); ++i)
            for (QAction* a : rows_[i]->actions()) rows_[i]->removeAction(a);
        // Row(i) makes the extra bars when more rows are wanted than exist.
        for (size_t i = same; i < wanted.size(); ++i) Row(i)->addActions(QList<QAction*>(wanted[i].begin(), wanted[i].end()));
    }
    // Rows beyond those in use are hidden, not deleted, and no extra row shows while the first bar
    // is hidden.
    for (size_t i = 1; i < rows_.size(); ++i) rows_[i]->setVisible(i < wanted.size() && first_->isVisible());
    dealing_ = false;
}

void TToolBarRows::DealLater() {
    if (pending_) return;
    pending_ = true;
    // The pending flag makes the many events of one turn lead to a single deal.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        Deal();
    });
}

bool TToolBarRows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Events caused by Deal itself start no further deal.
    if (!dealing_ && (t == QEvent::Resize || t == QEvent::LayoutRequest || t == QEvent::Show ||
                      t == QEvent::ActionChanged))
        DealLater();
    return QObject::eventFilter(watched, event);
}

TWrappingToolBar::TWrappingToolBar(QToolBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
    setObjectName(bar->objectName() + "Box");
    // As tall as its rows in use, as wide as the layout gives it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A bar already laid out gives its place (position, span, stretch) to
    // the column before it moves into it.
    QWidget* holder = bar->parentWidget();
    // replaceWidget hands back the layout item that held the bar; it is out of the layout and the
    // caller's to delete.
    if (holder && holder->layout()) delete holder->layout()->replaceWidget(bar, this);
    // Without a given parent the box takes the bar's former holder.
    if (!parentWidget() && holder) setParent(holder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adding the bar to the box's column makes the box its parent.
    column->addWidget(bar);
    rows_ = new TToolBarRows(bar, column);
}

// The preferred width puts all buttons on one row; the height is what the column of shown rows
// asks.
QSize TWrappingToolBar::sizeHint() const { return {rows_->OneRowWidth(), layout()->sizeHint().height()}; }

QSize TWrappingToolBar::minimumSizeHint() const {
    // The minimum width lets the layout narrow the box down to one button per row.
    return {rows_->WidestButtonWidth(), layout()->minimumSize().height()};
}
