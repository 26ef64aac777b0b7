#pragma once
// The page control of the utilities window: a page selector above a stack of
// pages. Qt's tab bar has a single row, so the selector is a set of checkable
// tool buttons laid out by hand: several rows ("Multiline"), rows stretched to
// the full width or left ragged, and three looks (tabs, 3D buttons, flat
// buttons) with hot tracking.
#include <QString>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QScrollArea;
class QStackedWidget;
class QToolButton;

enum class TTabStyle { Tabs, Buttons, FlatButtons };

class TPageSelector : public QWidget {
    Q_OBJECT
public:
    explicit TPageSelector(QWidget* parent = nullptr);
    QToolButton* AddButton(const QString& caption);
    // Places the buttons for the given width; returns the height used.
    int Arrange(int width, bool multiLine, bool raggedRight);
    // The width one row of all buttons needs.
    int SingleRowWidth() const;
    const std::vector<QToolButton*>& Buttons() const { return buttons_; }

private:
    std::vector<QToolButton*> buttons_;
};

class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    int AddPage(QWidget* page, const QString& caption, const QString& hint = QString());
    int count() const;
    QWidget* Page(int index) const;
    QString Caption(int index) const;
    QToolButton* TabButton(int index) const;
    int CurrentIndex() const;
    void SetCurrentIndex(int index);
    QWidget* CurrentPage() const;

    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on);
    bool RaggedRight() const { return raggedRight_; }
    void SetRaggedRight(bool on);
    TTabStyle Style() const { return style_; }
    void SetStyle(TTabStyle style);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool on);
    // The height the selector takes now (rows of buttons).
    int SelectorHeight() const;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TPageSelector* selector_;
    QScrollArea* selectorArea_;
    QStackedWidget* stack_;       // a scroll area around each page
    std::vector<QWidget*> pages_;
    QButtonGroup* group_;
    bool multiLine_ = true, raggedRight_ = true, hotTrack_ = true;
    TTabStyle style_ = TTabStyle::Buttons;
    void Relayout();
    void ApplyStyle();
};
