#pragma once

#include <QString>
#include <QStringView>
#include <QTime>

// A time of day as people type it into the correction: "07:30", "7:30", "7.30", "0730", "730"
// and "7" (whole hours). Whatever is typed is either read as exactly one time or refused with a
// reason; nothing is guessed, rounded or carried over from an earlier time.
struct TypedTime {
    enum class Refusal {
        None,
        Empty, // nothing typed
        NotATime, // letters, a lone minute digit, more than four digits, ...
        HourTooLarge, // "24:00", "2500"
        MinuteTooLarge, // "7:60"
    };

    QTime time; // valid exactly when accepted
    Refusal refusal = Refusal::Empty;

    [[nodiscard]] bool accepted() const { return refusal == Refusal::None; }
};

// Reads a typed time. Blanks around it are ignored. With ":" or "." between them, one or two
// digits of hours and exactly two of minutes; digits alone are hours (one or two digits) or
// hours and minutes (three or four digits, the last two the minutes).
[[nodiscard]] TypedTime parseTypedTime(QStringView typed);

// The way a time is shown and read back: "HH:mm", always two digits each.
[[nodiscard]] QString typedTimeText(QTime time);

// Where the minutes begin in a typed text, so a click can tell the hours from the minutes:
// behind the separator, or the last two of three or four digits. -1 when the text has no
// minutes of its own ("7", "abc").
[[nodiscard]] qsizetype typedMinutesStart(QStringView typed);

// Why a text is refused, in German words for the translation lookup; empty for None.
[[nodiscard]] QString refusalText(TypedTime::Refusal refusal);
