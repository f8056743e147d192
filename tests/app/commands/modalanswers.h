#pragma once
// Answers the modal windows a prompt opens, so that a test never blocks in one: each answer polls
// the active modal window every 5 ms until its predicate takes one (or a minute has passed);
// DialogAnswers takes the dialogs run through the modal runner instead.

#include "scopedhook.h"
#include "widgets/DialogRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace cmdtests {

// answer returns true when the window was the one it waits for and it has answered it.
inline void answerModal(std::function<bool(QWidget*)> answer)
{
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, clock] {
        QWidget* modal = QApplication::activeModalWidget();
        if ((modal && answer(modal)) || clock->elapsed() > 60000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The modal window of type T titled title, or null.
template <class T> T* modalTitled(QWidget* modal, const QString& title)
{
    auto* window = qobject_cast<T*>(modal);
    return window && window->windowTitle() == title ? window : nullptr;
}

// Clicks the button with this text in the message box titled title; the box's texts and buttons
// are handed to seen first when given.
inline void clickInBox(const QString& title, const QString& buttonText,
                       std::function<void(QMessageBox*)> seen = {})
{
    answerModal([title, buttonText, seen](QWidget* modal) {
        QMessageBox* box = modalTitled<QMessageBox>(modal, title);
        if (!box)
            return false;
        if (seen)
            seen(box);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove('&') == buttonText) {
                button->click();
                return true;
            }
        }
        // No such button: closed, so that the test goes on and fails on what it checks.
        box->reject();
        return true;
    });
}

// Every dialog run through the modal runner goes to answer, which returns the dialog's result;
// the window titles are recorded in order.
struct DialogAnswers
{
    explicit DialogAnswers(std::function<int(QDialog*)> answer)
        : runner(dialogrunner::setModalRunner, [this, answer](QDialog* dialog) {
              shown << dialog->windowTitle();
              return answer(dialog);
          })
    {}
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    QStringList shown;
    tsupport::ScopedHook<dialogrunner::ModalRunner> runner;
};

} // namespace cmdtests
