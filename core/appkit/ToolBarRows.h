#pragma once
// A tool bar that wraps its buttons: what does not fit on the bar's row goes
// on to further rows below it (tool bars of the same look, made as needed
// and hidden while empty), in the bar's order, so that no button is hidden
// in an overflow menu. The rows are dealt anew whenever the bar's width or a
// button's size changes.
#include <QObject>
#include <QWidget>
#include <vector>

class QAction;
class QBoxLayout;
class QToolBar;

class TToolBarRows : public QObject {
public:
    // `first` sits in `layout`; the further rows go right below it.
    TToolBarRows(QToolBar* first, QBoxLayout* layout);

    // The rows in use, the first bar first.
    std::vector<QToolBar*> Rows() const;
    // Deals the buttons to the rows for the first bar's width now.
    void Deal();
    // The width the first bar needs for all its shown buttons on one row,
    // and for the widest of them alone.
    int OneRowWidth() const;
    int WidestButtonWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* first_;
    QBoxLayout* layout_;
    std::vector<QToolBar*> rows_;  // rows_[0] is first_
    bool dealing_ = false, pending_ = false;
    QToolBar* Row(size_t index);
    int WidthOf(QAction* action) const;
    std::vector<QAction*> Actions() const;
    // The room the first bar takes besides its buttons and their spacing.
    int Frame() const;
    void DealLater();
};

// The tool bar of a view: the bar and its further rows (TToolBarRows) in a
// column of their own. The column asks for the width of all buttons on one
// row, so that a layout gives the bar that width while it has the room, and
// for at least the widest button, so that no button is left out at any width
// the window can take.
class TWrappingToolBar : public QWidget {
public:
    // A bar that already sits in its parent's layout (a box, a grid, a
    // nested layout) leaves its place there to the column.
    explicit TWrappingToolBar(QToolBar* bar, QWidget* parent = nullptr);
    QToolBar* Bar() const { return bar_; }
    std::vector<QToolBar*> Rows() const { return rows_->Rows(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QToolBar* bar_;
    TToolBarRows* rows_;
};
