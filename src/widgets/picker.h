#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItem;

// A drop-down picker of master data. Every entry carries its number (LNR) as item data;
// copying entries copies the numbers. An entry holds its text's bounded prefix (DrawPrefix),
// so the search runs over that. The closed field cuts its entry with "…" where it does not
// fit, and its tooltip shows the entry whole. A tap on the closed picker is reported as tapped()
// before the list opens, so the handler runs with the entry selected at that moment.
class Picker : public QComboBox {
    Q_OBJECT
public:
    explicit Picker(const QString &objectName, QWidget *parent = nullptr);

    void addEntry(const QString &text, int lnr);
    // The number of entry i; an entry without a number (a design entry) counts as 0.
    [[nodiscard]] int number(int index) const;
    [[nodiscard]] QStringList entryTexts() const;
    // FindItemIndex over the entries, with their folded texts kept between keystrokes
    // (a list of 10,000 cost centres is folded once per fill, not once per key).
    [[nodiscard]] int findEntry(const QString &search) const;
    // Replaces the entries by a copy of another picker's (texts and numbers).
    void copyEntriesFrom(const QComboBox *other);

    // One entry: its text and its number.
    struct Entry {
        QString text;
        int lnr = 0;
    };
    // The header (number 0), then the entries in their order, in one go. The selection is
    // left to the caller.
    void fill(const QString &header, const QList<Entry> &entries);

    // The text the closed field draws: the selected entry, cut to the field with "…".
    [[nodiscard]] QString shownText() const;

Q_SIGNALS:
    void tapped();

private:
    void setEntries(const QList<QStandardItem *> &items);
    void watchModel();
    void updateToolTip();

    mutable QStringList m_folded;
    mutable bool m_foldedValid = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The letters a to z folded to upper case; every other character (ä, ß, digits) unchanged.
[[nodiscard]] QString FoldAsciiUpper(const QString &text);

// The index of the first entry whose text contains the search text, ignoring the case of
// a to z only; -1 when none does or the search text is empty.
[[nodiscard]] int FindItemIndex(const QStringList &entries, const QString &search);
