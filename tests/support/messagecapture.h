#pragma once
// Widget tests only: stand-ins for the modal message boxes, keeping what would have been shown.

#include "forms/FormFields.h"
#include "scopedhook.h"

#include <QString>
#include <QVector>

struct CapturedMessages
{
    struct Message
    {
        QString title;
        QString text;
    };

    CapturedMessages()
        : m_box(setMessageBoxHandler, [this](QWidget*, const QString& text, const QString& title) {
              messages.push_back({title, text});
          })
    {}
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    QVector<Message> messages;

private:
    tsupport::ScopedHook<MessageBoxHandler> m_box;
};

// Answers every Yes/No question with the given answer for the life of the object, keeping the
// questions asked.
struct AnsweredQuestions
{
    struct Question
    {
        QString text;
        QString informativeText;
    };

    explicit AnsweredQuestions(bool answer)
        : m_question(setQuestionHandler,
                     [this, answer](QWidget*, const QString& text, const QString& informative) {
                         questions.push_back({text, informative});
                         return answer;
                     })
    {}
    AnsweredQuestions(const AnsweredQuestions&) = delete;
    AnsweredQuestions& operator=(const AnsweredQuestions&) = delete;

    QVector<Question> questions;

private:
    tsupport::ScopedHook<QuestionHandler> m_question;
};
