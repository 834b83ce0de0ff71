#pragma once

#include <QSpinBox>

// A number field that takes a typed number outside its range as the nearest end of the range:
// typing 25 into a field of 2 to 20 gives 20, where a plain spin box keeps only the "2".
class ClampSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
