#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <sstream>

#include "WaitFor.h"

namespace {

std::string Str(const QString& s) { return s.toStdString(); }

std::string Name(const QWidget* w) {
    const QString n = w->objectName();
    if (!n.isEmpty()) return Str(n);
    std::string s = std::string("(unnamed ") + w->metaObject()->className();
    if (const QWidget* p = w->parentWidget(); p && !p->objectName().isEmpty()) s += " in " + Str(p->objectName());
    return s + ")";
}

std::string Geometry(const QRect& r) {
    std::ostringstream s;
    s << r.width() << " x " << r.height() << " at (" << r.x() << ", " << r.y() << ")";
    return s.str();
}

std::string Size(const QSize& z) { return std::to_string(z.width()) + " x " + std::to_string(z.height()); }

// Parts of Qt's own widgets (viewports, scroll bar holders, the tool bar's
// overflow button, spin box edits, tab bar scrollers, title bars).
bool QtInternal(const QWidget* w) {
    if (w->objectName().startsWith("qt_")) return true;
    const QWidget* p = w->parentWidget();
    if (!p) return false;
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QTabBar*>(p) || qobject_cast<const QMenuBar*>(p))
        return true;
    if (qobject_cast<const QMdiSubWindow*>(p) && static_cast<const QMdiSubWindow*>(p)->widget() != w) return true;
    return qobject_cast<const QSizeGrip*>(w) || qobject_cast<const QSplitterHandle*>(w);
}

// Content of a scroll area (or item view): it may lie outside the part
// that shows, the user scrolls to it.
bool ScrolledContent(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    const auto* area = p ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
    return area && area->viewport() == p;
}

QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return {};
}

// Controls that show a text, or take one, and so need their size hint.
bool SizedControl(const QWidget* w) {
    if (qobject_cast<const QLabel*>(w)) return !static_cast<const QLabel*>(w)->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

bool TextControl(const QWidget* w) {
    return SizedControl(w) || (qobject_cast<const QGroupBox*>(w) && !TextOf(w).isEmpty());
}

std::string Quoted(const QWidget* w) {
    const QString t = TextOf(w);
    return t.isEmpty() ? Name(w) : Name(w) + " \"" + Str(t) + "\"";
}

// Arrow buttons (up-downs, scrollers) show no text to cut.
bool ArrowButton(const QWidget* w) {
    auto* b = qobject_cast<const QToolButton*>(w);
    return b && b->arrowType() != Qt::NoArrow && b->text().isEmpty();
}

void CheckSize(const QWidget* w, const std::string& lead, std::vector<std::string>& faults) {
    // A panel given less room than its layout needs squeezes what it holds.
    if (const QLayout* l = w->layout(); l && !qobject_cast<const QToolBar*>(w)) {
        const QSize need = l->totalMinimumSize();
        if (w->width() < need.width() || w->height() < need.height())
            faults.push_back(lead + Quoted(w) + " is " + Size(w->size()) + ", less than the " + Size(need) +
                             " its contents need");
    }
    if (!SizedControl(w) || ArrowButton(w)) return;
    QSize need = w->minimumSizeHint();
    if (auto* l = qobject_cast<const QLabel*>(w); l && l->wordWrap())
        need = QSize(0, l->heightForWidth(l->width()));
    if (w->width() < need.width() || w->height() < need.height())
        faults.push_back(lead + Quoted(w) + " is " + Size(w->size()) + ", below its minimum size " + Size(need));
}

// A number too long for its edit shows its leading digits while the user is
// not in the edit (its tail alone reads as another number).
void CheckEditStart(const QWidget* w, const std::string& lead, std::vector<std::string>& faults) {
    auto* e = qobject_cast<const QLineEdit*>(w);
    bool number = false;
    if (e) e->text().trimmed().toDouble(&number);
    if (!number || e->hasFocus() || e->echoMode() != QLineEdit::Normal) return;
    const int room = e->contentsRect().width() - 4;
    if (e->fontMetrics().horizontalAdvance(e->text()) <= room || e->cursorPosition() == 0) return;
    faults.push_back(lead + Name(w) + " shows the end of \"" + Str(e->text()) + "\", not its beginning");
}

// A single "&" makes the next character a shortcut, shown underlined: before
// a blank it reads as "_" (a caption's "&" is written "&&").
void CheckAmpersand(const QWidget* w, const std::string& lead, std::vector<std::string>& faults) {
    if (!qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QGroupBox*>(w)) return;
    const QString t = TextOf(w);
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] != '&') continue;
        if (i + 1 < t.size() && t[i + 1] == '&') {
            ++i;
            continue;
        }
        if (i + 1 == t.size() || !t[i + 1].isLetterOrNumber())
            faults.push_back(lead + Quoted(w) + " shows its \"&\" as an underlined blank");
    }
}

// The first two columns of a list (name and size of a file list) in sight.
void CheckColumns(const QWidget* w, const std::string& lead, std::vector<std::string>& faults) {
    auto* view = qobject_cast<const QTableView*>(w);
    if (!view || !view->model() || view->model()->columnCount() < 2 || view->horizontalHeader()->isHidden()) return;
    const QHeaderView* h = view->horizontalHeader();
    const int room = view->viewport()->width();
    for (int visual = 0; visual < 2; ++visual) {
        const int logical = h->logicalIndex(visual);
        const int end = h->sectionViewportPosition(logical) + h->sectionSize(logical);
        if (h->isSectionHidden(logical) || h->sectionViewportPosition(logical) < 0 || end > room)
            faults.push_back(lead + Name(w) + " shows column \"" +
                             Str(view->model()->headerData(logical, Qt::Horizontal).toString()) + "\" up to " +
                             std::to_string(end) + " of its " + std::to_string(room) + " px");
    }
}

// Whether all of the widget shows: no widget it lies in, up to its window
// (or its MDI sub-window's frame), cuts it off. A bar's row pushed out of its
// panel, or scrolled out of sight above or below, hides its buttons as an
// overflow does (content scrolled sideways is the sideways-scroll check's).
bool WhollyInSight(const QWidget* w) {
    QRect seen = w->rect();
    QPoint origin;  // of w, in the coordinates of the widget p lies in
    bool scrolled = false;
    for (const QWidget* p = w; !p->isWindow() && !qobject_cast<const QMdiSubWindow*>(p) && p->parentWidget();
         p = p->parentWidget()) {
        origin += p->pos();
        QRect room = p->parentWidget()->rect().translated(-origin);
        scrolled = scrolled || ScrolledContent(p);
        if (scrolled) room.setLeft(seen.left()), room.setRight(seen.right());
        seen &= room;
    }
    return seen == w->rect();
}

void CheckToolBar(const QToolBar* bar, const std::string& lead, std::vector<std::string>& faults) {
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QWidget* shown = bar->widgetForAction(a);
        if (shown && shown->isVisible()) {
            if (!WhollyInSight(shown))
                faults.push_back(lead + "tool bar " + Name(bar) + " has " + Quoted(shown) + " cut off from sight");
            continue;
        }
        const QString caption = shown ? TextOf(shown) : a->text();
        const std::string what = shown ? Name(shown) : Str(a->objectName());
        faults.push_back(lead + "tool bar " + Name(bar) + " has " + what + " \"" + Str(caption) +
                         "\" in its overflow");
    }
}

// A scroll area that fits its controls to its view (a resizable widget, not a
// picture) lets them scroll up and down at most: wider than the view, the
// controls on the right are out of sight until the user scrolls sideways.
void CheckSideways(const QWidget* w, const std::string& lead, std::vector<std::string>& faults) {
    auto* area = qobject_cast<const QScrollArea*>(w);
    if (!area || !area->widgetResizable() || !area->widget() || !area->widget()->isVisible()) return;
    const int view = area->viewport()->width(), content = area->widget()->width();
    if (content > view)
        faults.push_back(lead + Name(w) + " scrolls sideways: its content " + Name(area->widget()) + " is " +
                         std::to_string(content) + " px wide, its view " + std::to_string(view) + " px");
}

// Inside an MDI sub-window of the window checked: a window of its own,
// checked at its own size.
bool InOtherMdiWindow(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(p)) return true;
    return false;
}

}  // namespace

std::vector<std::string> LayoutFaults(const QWidget* window, const std::string& name) {
    std::vector<std::string> faults;
    const std::string lead = name + ": ";
    CheckSize(window, lead, faults);
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || QtInternal(w) || InOtherMdiWindow(w, window) ||
            qobject_cast<const QMdiSubWindow*>(w))
            continue;
        const QWidget* p = w->parentWidget();
        if (!ScrolledContent(w) && !p->rect().contains(w->geometry()))
            faults.push_back(lead + Quoted(w) + " (" + Geometry(w->geometry()) + ") lies outside " + Name(p) +
                             " (" + Size(p->size()) + ")");
        CheckSize(w, lead, faults);
        CheckEditStart(w, lead, faults);
        CheckAmpersand(w, lead, faults);
        CheckColumns(w, lead, faults);
        CheckSideways(w, lead, faults);
        if (auto* bar = qobject_cast<const QToolBar*>(w)) CheckToolBar(bar, lead, faults);
    }
    // Overlapping sibling text controls, the window itself included as a parent.
    std::vector<const QWidget*> parents{window};
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisible() && !InOtherMdiWindow(w, window)) parents.push_back(w);
    for (const QWidget* p : parents) {
        std::vector<const QWidget*> texts;
        for (QObject* o : p->children()) {
            auto* c = qobject_cast<const QWidget*>(o);
            if (c && !c->isWindow() && c->isVisible() && !QtInternal(c) && TextControl(c)) texts.push_back(c);
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i]->geometry().intersects(texts[j]->geometry()))
                    faults.push_back(lead + Quoted(texts[i]) + " (" + Geometry(texts[i]->geometry()) +
                                     ") overlaps " + Quoted(texts[j]) + " (" + Geometry(texts[j]->geometry()) +
                                     ")");
    }
    return faults;
}

namespace {
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += "\n  " + l;
    return s;
}
}  // namespace

void ExpectLaidOut(QWidget* window, QSize size, const std::string& name) {
    auto* sub = window->isWindow() ? nullptr : qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (sub) {
        if (sub->isMaximized() || sub->isMinimized()) sub->showNormal();
        sub->resize(size + sub->size() - window->size());
    } else {
        window->resize(size);
    }
    RunPostedEvents();
    std::vector<std::string> faults;
    if (window->size() != size)
        faults.push_back(name + ": the window cannot be " + Size(size) + ", it is " + Size(window->size()));
    for (const auto& f : LayoutFaults(window, name)) faults.push_back(f);
    EXPECT_TRUE(faults.empty()) << faults.size() << " layout faults at " << Size(size) << ":" << Joined(faults);
}

std::vector<std::string> DrawnTextFaults(const TDrawnTexts& texts, QSize picture, const std::string& name) {
    std::vector<std::string> faults;
    const QRect area(QPoint(0, 0), picture);
    auto quoted = [](const TDrawnText& t) { return "\"" + Str(t.Text) + "\" (" + Geometry(t.Rect) + ")"; };
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!area.contains(texts[i].Rect))
            faults.push_back(name + ": " + quoted(texts[i]) + " runs out of the " + Size(picture) + " picture");
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].Rect.intersects(texts[j].Rect))
                faults.push_back(name + ": " + quoted(texts[i]) + " overlaps " + quoted(texts[j]));
    }
    return faults;
}

void ExpectTextsApart(const TDrawnTexts& texts, QSize picture, const std::string& name) {
    EXPECT_FALSE(texts.empty()) << name << ": no texts noted";
    const auto faults = DrawnTextFaults(texts, picture, name);
    EXPECT_TRUE(faults.empty()) << faults.size() << " text faults:" << Joined(faults);
}
