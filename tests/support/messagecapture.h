#pragma once
// Widget tests only: stand-ins for the modal message boxes, keeping what would have been shown.

#include "forms/FormFields.h"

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
    {
        m_previous = setMessageBoxHandler([this](QWidget*, const QString& text, const QString& title) {
            messages.push_back({title, text});
        });
    }
    ~CapturedMessages() { setMessageBoxHandler(m_previous); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    QVector<Message> messages;

private:
    MessageBoxHandler m_previous;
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
    {
        m_previous =
            setQuestionHandler([this, answer](QWidget*, const QString& text, const QString& informative) {
                questions.push_back({text, informative});
                return answer;
            });
    }
    ~AnsweredQuestions() { setQuestionHandler(m_previous); }
    AnsweredQuestions(const AnsweredQuestions&) = delete;
    AnsweredQuestions& operator=(const AnsweredQuestions&) = delete;

    QVector<Question> questions;

private:
    QuestionHandler m_previous;
};
