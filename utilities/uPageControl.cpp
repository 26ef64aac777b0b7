/*
 * Lays out a page selector of checkable tool buttons above a stack of pages, placing the buttons
 * in one scrolling row or in several rows. TPageSelector only places its buttons and reports the
 * height it used. TPageControl keeps the selector inside a scroll area, wraps each page in its own
 * scroll area inside a QStackedWidget, and links the buttons to pages through an exclusive
 * QButtonGroup whose ids are the stack indexes. Relayout runs after adds, resizes, shows and mode
 * changes. ApplyStyle sets one style sheet on the selector that covers all its buttons.
 */
#include "uPageControl.h"

#include <QButtonGroup>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int Gap = 2;  // between buttons and rows
}

TPageSelector::TPageSelector(QWidget* parent) : QWidget(parent) {}

// The \x01 placeholder shields existing doubled ampersands while single ones are doubled. For
// example, "A&B" becomes "A&&B" and "A&&B" stays "A&&B", and both display as "A&B".
QToolButton* TPageSelector::AddButton(const QString& caption) {
    auto* b = new QToolButton(this);
    // A doubled ampersand shows one ampersand; a single one is no accelerator here.
    b->setText(QString(caption).replace("&&", "\x01").replace("&", "&&").replace("\x01", "&&"));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons_.push_back(b);
    return b;
}

// Adds each button's hinted width plus a gap and removes the trailing gap. For example, buttons
// 50, 60 and 70 give 180 + 2*2 = 184, and no buttons give 0.
int TPageSelector::SingleRowWidth() const {
    int w = 0;
    for (auto* b : buttons_) w += b->sizeHint().width() + Gap;
    return std::max(0, w - Gap);
}

// Rows are filled greedily, and a button that is wider than width still gets a row to itself. For
// example, with width 120 and buttons 50, 60 and 70, the rows are [50, 60] (112 used) and [70].
// When not ragged, the first row spreads 8 spare pixels as 4 and 4, and the second row's button
// grows by 50.
int TPageSelector::Arrange(int width, bool multiLine, bool raggedRight) {
    if (buttons_.empty()) return 0;
    // Every row takes the first button's hinted height.
    const int rowHeight = buttons_.front()->sizeHint().height();
    std::vector<std::vector<QToolButton*>> rows(1);
    int x = 0;
    for (auto* b : buttons_) {
        int w = b->sizeHint().width();
        // Without multiLine, all buttons go in one row whatever the width.
        if (multiLine && !rows.back().empty() && x + w > width) {
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(b);
        x += w + Gap;
    }
    int y = 0;
    for (const auto& row : rows) {
        int used = 0;
        for (auto* b : row) used += b->sizeHint().width();
        used += Gap * static_cast<int>(row.size() - 1);
        // Full-width rows share the row's spare width among their buttons.
        int spare = (multiLine && !raggedRight) ? std::max(0, width - used) : 0;
        int n = static_cast<int>(row.size());
        int bx = 0;
        for (int i = 0; i < n; ++i) {
            // The remainder goes one pixel each to the first buttons; for example, a spare of 7
            // over 3 buttons gives 3, 2 and 2.
            int extra = spare / n + (i < spare % n ? 1 : 0);
            int w = row[static_cast<size_t>(i)]->sizeHint().width() + extra;
            row[static_cast<size_t>(i)]->setGeometry(bx, y, w, rowHeight);
            bx += w + Gap;
        }
        y += rowHeight + Gap;
    }
    // The gap after the last row is not counted, so two rows give 2*rowHeight + Gap.
    return y - Gap;
}

TPageControl::TPageControl(QWidget* parent) : QWidget(parent) {
    selector_ = new TPageSelector;
    selector_->setObjectName("PageSelector");
    selectorArea_ = new QScrollArea(this);
    selectorArea_->setObjectName("PageSelectorArea");
    selectorArea_->setWidget(selector_);
    // The selector is not resized by the scroll area; Relayout sets its size so the area can
    // scroll over a row that is too wide.
    selectorArea_->setWidgetResizable(false);
    selectorArea_->setFrameShape(QFrame::NoFrame);
    selectorArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName("PageStack");
    stack_->setFrameShape(QFrame::StyledPanel);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(selectorArea_);
    layout->addWidget(stack_, 1);
    // Button ids equal stack indexes, so a clicked id can be used directly as the page index.
    connect(group_, &QButtonGroup::idClicked, this, &TPageControl::SetCurrentIndex);
    ApplyStyle();
}

int TPageControl::AddPage(QWidget* page, const QString& caption, const QString& hint) {
    // A page taller than the stack scrolls up and down inside it, so that the
    // tallest page does not set the window's minimum size; the pages fit the
    // width. The vertical scroll bar keeps its place whether or not it is
    // needed, so that a mode that makes the page taller does not move its
    // controls sideways.
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + "Scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWidget(page);
    // pages_ holds the page itself, while the stack holds its scroll area, so Page() returns the
    // page that was added.
    pages_.push_back(page);
    int index = stack_->addWidget(area);
    QToolButton* b = selector_->AddButton(caption);
    b->setObjectName(QString("PageTab%1").arg(index));
    if (!hint.isEmpty()) {
        b->setToolTip(hint);
        b->setStatusTip(hint);
        page->setStatusTip(hint);
    }
    group_->addButton(b, index);
    // A QStackedWidget already shows the first widget added to it, so only the first page's button
    // needs checking.
    if (index == 0) b->setChecked(true);
    ApplyStyle();
    Relayout();
    return index;
}

int TPageControl::count() const { return stack_->count(); }
QWidget* TPageControl::Page(int index) const {
    return index >= 0 && index < count() ? pages_[static_cast<size_t>(index)] : nullptr;
}
QToolButton* TPageControl::TabButton(int index) const {
    return index >= 0 && index < count() ? selector_->Buttons()[static_cast<size_t>(index)] : nullptr;
}
// Reverses the ampersand doubling from AddButton, so "A&&B" is returned as "A&B".
QString TPageControl::Caption(int index) const {
    QToolButton* b = TabButton(index);
    return b ? QString(b->text()).replace("&&", "&") : QString();
}
int TPageControl::CurrentIndex() const { return stack_->currentIndex(); }
QWidget* TPageControl::CurrentPage() const { return Page(CurrentIndex()); }

// An out-of-range index is ignored. The button is checked even when the page is already current,
// which keeps the group in step with calls made from code. currentChanged is emitted only on a
// real change.
void TPageControl::SetCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    TabButton(index)->setChecked(true);
    if (stack_->currentIndex() == index) return;
    stack_->setCurrentIndex(index);
    if (!multiLine_) selectorArea_->ensureWidgetVisible(TabButton(index), 0, 0);
    emit currentChanged(index);
}

void TPageControl::SetMultiLine(bool on) {
    multiLine_ = on;
    Relayout();
}

void TPageControl::SetRaggedRight(bool on) {
    raggedRight_ = on;
    Relayout();
}

// Styles differ in border and padding, which change the button size hints, so the buttons are
// placed again. Hot tracking only changes colours and needs no relayout.
void TPageControl::SetStyle(TTabStyle style) {
    style_ = style;
    ApplyStyle();
    Relayout();
}

void TPageControl::SetHotTrack(bool on) {
    hotTrack_ = on;
    ApplyStyle();
}

int TPageControl::SelectorHeight() const { return selectorArea_->height(); }

void TPageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void TPageControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Relayout();
}

void TPageControl::Relayout() {
    // The width is kept at least 1 so that an unsized control still gets a row layout.
    const int width = std::max(1, this->width());
    if (multiLine_) {
        selectorArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Multiple rows fit the control's width, and the area's height is fixed to the rows, so
        // the stack takes the rest of the height.
        int h = selector_->Arrange(width, true, raggedRight_);
        selector_->resize(width, h);
        selectorArea_->setFixedHeight(h);
    } else {
        // One row; a scroll bar reaches the tabs that do not fit.
        int rowWidth = selector_->SingleRowWidth();
        int h = selector_->Arrange(rowWidth, false, raggedRight_);
        selector_->resize(rowWidth, h);
        // The scroll bar is shown only when the row is wider than the control, and the area grows
        // by the bar's height so that the bar does not cover the buttons.
        bool scroll = rowWidth > width;
        selectorArea_->setHorizontalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        selectorArea_->setFixedHeight(h + (scroll ? selectorArea_->horizontalScrollBar()->sizeHint().height() : 0));
        // The current page's tab stays in sight.
        if (QToolButton* current = TabButton(CurrentIndex())) selectorArea_->ensureWidgetVisible(current, 0, 0);
    }
    // Activating the layout applies the new selector height to the stack immediately instead of
    // waiting for the next layout pass.
    if (layout()) layout()->activate();
}

void TPageControl::ApplyStyle() {
    // The hover rule skips the checked button, so the current tab keeps its own look.
    QString hover = hotTrack_ ? "QToolButton:hover:!checked { background: #dde8f8; color: #0b3d91; }" : "";
    QString sheet;
    switch (style_) {
    case TTabStyle::Tabs:
        sheet =
            "QToolButton { border: 1px solid #8f8f8f; border-bottom: 1px solid #8f8f8f;"
            " border-top-left-radius: 5px; border-top-right-radius: 5px;"
            " background: #e6e6e6; padding: 3px 8px; margin: 0px; }"
            "QToolButton:checked { background: #ffffff; border-bottom: 1px solid #ffffff; }";
        break;
    case TTabStyle::Buttons:
        sheet =
            "QToolButton { border: 2px outset #b8b8b8; background: #ececec; padding: 3px 8px; }"
            "QToolButton:checked { border: 2px inset #9a9a9a; background: #d2d2d2; }";
        break;
    case TTabStyle::FlatButtons:
        sheet =
            "QToolButton { border: 1px solid transparent; background: transparent; padding: 3px 8px; }"
            "QToolButton:checked { border: 1px solid #6f8fbf; background: #c9d9f2; }";
        break;
    }
    selector_->setStyleSheet(sheet + hover);
}
