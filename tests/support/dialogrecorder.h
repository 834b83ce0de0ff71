#pragma once

#include "base/dialogs.h"

#include <QList>
#include <QStringList>
#include <functional>

// Keeps every message and question the code under test shows; confirmations are answered
// from a script (No when the script is empty).
class DialogRecorder final : public Dialogs {
public:
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    // Runs while a message is "open": what a tap during a message box would do.
    std::function<void(const QString &)> onMessage;

    // Closed at once: the caller goes on without a turn of the event loop.
    QCoro::Task<> showMessage(QString text) override
    {
        messages.append(text);
        if (onMessage)
            onMessage(text);
        co_return;
    }
    QCoro::Task<bool> confirm(QString text) override
    {
        questions.append(text);
        co_return answers.isEmpty() ? false : answers.takeFirst();
    }
};
