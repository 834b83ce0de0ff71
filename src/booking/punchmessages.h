#pragma once

#include "booking/punchnotices.h"

class Dialogs;
class Log;
class Translator;

// Words what happens to a punch: the texts of the punch and offline Parts in the language of
// the run, shown in message boxes or, in a quiet run, written to the log only.
class PunchMessages final : public PunchNotices {
public:
    PunchMessages(Translator &translator, Dialogs &dialogs, Log &log)
        : m_translator(translator), m_dialogs(dialogs), m_log(log)
    {
    }

    QCoro::Task<> notice(PunchNotice notice, bool quiet) override;

private:
    QCoro::Task<> show(QString text, bool quiet);

    Translator &m_translator;
    Dialogs &m_dialogs;
    Log &m_log;
};
