#include "widgets/clampspinbox.h"

QValidator::State ClampSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // Digits alone that only miss the range are kept while typing; the end of the edit clamps.
    bool ok = false;
    const QString digits = input.trimmed();
    digits.toLongLong(&ok);
    return ok && !digits.isEmpty() && digits.size() <= 9 && digits.front().isDigit()
        ? QValidator::Intermediate
        : QValidator::Invalid;
}

void ClampSpinBox::fixup(QString &input) const
{
    bool ok = false;
    const qlonglong n = input.trimmed().toLongLong(&ok);
    if (ok)
        input = QString::number(qBound(qlonglong(minimum()), n, qlonglong(maximum())));
    else
        QSpinBox::fixup(input);
}
