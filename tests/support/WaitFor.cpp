/*
 * Waits for tests. WaitUntil runs Qt events until its condition holds; SpinUntil only polls, so it
 * works on any thread. TAnswerModal checks every 10 ms for a shown modal window, and that check
 * runs inside the modal's own event loop.
 */
#include "WaitFor.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return done();
}

void RunPostedEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

TAnswerModal::TAnswerModal(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // Does nothing before a modal window is visible, and nothing more after the one answer.
        if (answered_ || !modal || !modal->isVisible()) return;
        // Stopped first: the answer may wait for the events itself.
        timer_.stop();
        answered_ = true;
        answer_(modal);
    });
    timer_.start();
}

TAnswerModal::TAnswerModal(QWidget* expected, std::function<void()> answer)
    : TAnswerModal([expected, answer = std::move(answer)](QWidget* modal) {
          if (modal == expected) return answer();
          ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className() << " \""
                        << modal->windowTitle().toStdString() << "\"";
          // Closing the unexpected window ends its event loop, so the call that opened it returns
          // and the test goes on.
          modal->close();
      }) {}

TAnswerModal::~TAnswerModal() { timer_.stop(); }
