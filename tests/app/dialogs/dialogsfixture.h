#pragma once
// What the dialog tests share: a document with named layers, boxes and prompts answered by code,
// and modal children run by a function the test gives.

#include "../document/docfixture.h"

#include "forms/FormFields.h"
#include "scopedhook.h"
#include "widgets/DialogRunner.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <utility>

namespace dialogtests {

// Every box of the form helpers as "<title>: <message>"; no modal box opens meanwhile.
struct CapturedBoxes
{
    CapturedBoxes()
        : box(setMessageBoxHandler, [this](QWidget*, const QString& message, const QString& title) {
              boxes << title + ": " + message;
          })
    {}
    CapturedBoxes(const CapturedBoxes&) = delete;
    CapturedBoxes& operator=(const CapturedBoxes&) = delete;

    QStringList boxes;
    tsupport::ScopedHook<MessageBoxHandler> box;
};

// Modal children run through the given function instead of exec; restored on the way out.
struct ModalAnswers
{
    explicit ModalAnswers(dialogrunner::ModalRunner runner)
        : hook(dialogrunner::setModalRunner, [this, runner](QDialog* dialog) {
              shown << dialog->windowTitle();
              return runner(dialog);
          })
    {}
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    QStringList shown;
    tsupport::ScopedHook<dialogrunner::ModalRunner> hook;
};

// Text prompts answered with the given text (a null text cancels); each question is recorded as
// "<label>|<initial text>".
struct TextAnswers
{
    explicit TextAnswers(QString answer)
        : answer(std::move(answer)),
          prompt(dialogrunner::setTextPrompt,
                 [this](QWidget*, const QString& label, const QString& initial, QString& out) {
                     asked << label + "|" + initial;
                     out = this->answer.isNull() ? QString() : this->answer;
                     return !this->answer.isNull();
                 })
    {}
    TextAnswers(const TextAnswers&) = delete;
    TextAnswers& operator=(const TextAnswers&) = delete;

    QString answer;
    QStringList asked;
    tsupport::ScopedHook<dialogrunner::TextPrompt> prompt;
};

} // namespace dialogtests
