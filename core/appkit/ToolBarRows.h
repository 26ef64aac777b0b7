#pragma once
// A tool bar that wraps its buttons: what does not fit on the bar's row goes
// on to further rows below it (tool bars of the same look, made as needed
// and hidden while empty), in the bar's order, so that no button is hidden
// in an overflow menu. The rows are dealt anew whenever the bar's width or a
// button's size changes.
#include <QObject>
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* first_;
    QBoxLayout* layout_;
    std::vector<QToolBar*> rows_;  // rows_[0] is first_
    bool dealing_ = false, pending_ = false;
    QToolBar* Row(size_t index);
    int WidthOf(QAction* action) const;
    void DealLater();
};
