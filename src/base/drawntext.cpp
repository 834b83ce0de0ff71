/*
 * Shortens an overlong text to a drawable prefix ending in an ellipsis.
 */
#include "base/drawntext.h"

QString DrawPrefix(const QString &text)
{
    if (text.size() <= DrawnTextMaxLength)
        return text;
    qsizetype keep = DrawnTextMaxLength - 1; // room for the ellipsis
    // keep - 1 is the last kept code unit; if it opens a surrogate pair, it is dropped too.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
