#pragma once
// A user at the program's real message boxes (the Qt user-interface layer
// installed): notes each box as it is shown (its text, whether it stays on
// top, whether it is shown, whether it was raised after it was shown, what
// it is kept above) and
// answers it, a question from the queue (Yes
// or No; No when the queue is empty), a message with OK.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <set>
#include <string>
#include <vector>

struct TBoxUser {
    struct TSeen {
        std::string text;
        bool onTop = false, shown = false, raised = false;
        bool transientForNone = false;  // kept above every window of the program, not one
    };
    std::vector<TSeen> seen;
    std::deque<bool> answers;  // Yes = true

    TBoxUser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(5);
        QApplication::instance()->installEventFilter(&raises_);
    }
    ~TBoxUser() { QApplication::instance()->removeEventFilter(&raises_); }
    TBoxUser(const TBoxUser&) = delete;
    TBoxUser& operator=(const TBoxUser&) = delete;
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& s : seen) texts.push_back(s.text);
        return texts;
    }

private:
    // The boxes raised since they were last shown (a raise sends a z-order
    // change; a dialog's show sends one too, before its show event).
    struct TRaises : QObject {
        std::set<const QObject*> raised;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (!qobject_cast<QMessageBox*>(o)) return false;
            if (e->type() == QEvent::Show) raised.erase(o);
            if (e->type() == QEvent::ZOrderChange && static_cast<QWidget*>(o)->isVisible()) raised.insert(o);
            return false;
        }
    } raises_;
    QTimer timer_;
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.push_back({box->text().toStdString(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                        box->isVisible(), raises_.raised.count(box) > 0,
                        box->windowHandle() && !box->windowHandle()->transientParent()});
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (!button) {
            const bool yes = !answers.empty() && answers.front();
            if (!answers.empty()) answers.pop_front();
            button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        }
        button->click();
    }
};
