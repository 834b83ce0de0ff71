#pragma once

#include <QLabel>

// A one-line label for a text from outside (the employee's name): plain text, never wider than
// the room it is given, and once shown it ends in "…" where the text does not fit. fullText()
// keeps the whole text for saving. While the label is hidden it has no width of its own yet
// and holds the whole text, as far as any text is drawn (DrawPrefix).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    [[nodiscard]] QString fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
