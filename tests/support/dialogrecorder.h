#pragma once

#include "base/dialogs.h"

#include <QList>
#include <QStringList>

// Keeps every message and question the code under test shows; confirmations are answered
// from a script (No when the script is empty).
class DialogRecorder final : public Dialogs
{
public:
    QStringList messages;
    QStringList questions;
    QList<bool> answers;

    void showMessage(const QString &text) override { messages.append(text); }
    bool confirm(const QString &text) override
    {
        questions.append(text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};
