#include "widgets/picker.h"

#include "base/drawntext.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace {

// The open list's rows as the combo box's own delegate draws them, but at least as high as the
// list's "minRowHeight" (set by a layout for fingers): a row must be a target a finger can pick.
class FingerRows final : public QAbstractItemDelegate {
public:
    FingerRows(QAbstractItemDelegate *drawn, QObject *parent)
        : QAbstractItemDelegate(parent), m_drawn(drawn)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        if (m_drawn)
            m_drawn->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = m_drawn ? m_drawn->sizeHint(option, index) : QSize();
        const int least = option.widget ? option.widget->property("minRowHeight").toInt() : 0;
        s.setHeight(std::max(s.height(), least));
        return s;
    }

private:
    QPointer<QAbstractItemDelegate> m_drawn; // owned by the combo box
};

} // namespace

Picker::Picker(const QString &objectName, QWidget *parent) : QComboBox(parent)
{
    setObjectName(objectName);
    // Long lists are shown as plain lists; the style's own popup is slow for 10,000 entries.
    setMaxVisibleItems(15);
    // The width comes from the layout, not from the longest entry: a long cost-centre or
    // reason name from the server must not widen the tab beyond the window. The open list
    // still shows every entry whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    view()->setItemDelegate(new FingerRows(view()->itemDelegate(), view()));
    watchModel();
    connect(this, &QComboBox::currentIndexChanged, this, &Picker::updateToolTip);
}

void Picker::updateToolTip()
{
    // The closed field may cut its entry; the tooltip shows it whole (as held: bounded).
    setToolTip(currentIndex() >= 0 ? currentText() : QString());
}

QString Picker::shownText() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field
        = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn 1 in from either side of the edit field.
    return fontMetrics().elidedText(
        opt.currentText, Qt::ElideRight, std::max(0, field.width() - 2));
}

void Picker::paintEvent(QPaintEvent *)
{
    // QComboBox's own drawing, with the closed field's text cut with "…" where it does not fit
    // instead of clipped.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
        opt.currentText = placeholderText();
    } else {
        opt.currentText = shownText();
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void Picker::watchModel()
{
    // Any change of the entries makes the folded texts stale.
    QAbstractItemModel *m = model();
    const auto stale = [this] {
        m_foldedValid = false;
        updateToolTip();
    };
    connect(m, &QAbstractItemModel::rowsInserted, this, stale);
    connect(m, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(m, &QAbstractItemModel::rowsMoved, this, stale);
    connect(m, &QAbstractItemModel::modelReset, this, stale);
    connect(m, &QAbstractItemModel::layoutChanged, this, stale);
    connect(m, &QAbstractItemModel::dataChanged, this, stale);
    m_foldedValid = false;
}

int Picker::findEntry(const QString &search) const
{
    if (search.isEmpty())
        return -1;
    if (!m_foldedValid) {
        m_folded.clear();
        m_folded.reserve(count());
        for (int i = 0; i < count(); ++i)
            m_folded << FoldAsciiUpper(itemText(i));
        m_foldedValid = true;
    }
    const QString needle = FoldAsciiUpper(search);
    for (int i = 0; i < m_folded.size(); ++i) {
        if (m_folded.at(i).contains(needle))
            return i;
    }
    return -1;
}

void Picker::addEntry(const QString &text, int lnr)
{
    addItem(DrawPrefix(text), lnr);
}

int Picker::number(int index) const
{
    return itemData(index).toInt();
}

QStringList Picker::entryTexts() const
{
    QStringList texts;
    texts.reserve(count());
    for (int i = 0; i < count(); ++i)
        texts << itemText(i);
    return texts;
}

void Picker::setEntries(const QList<QStandardItem *> &items)
{
    // A new model filled in one step: a picker of 10,000 cost centres fills at once instead
    // of announcing every row to the view.
    auto *fresh = new QStandardItemModel(this);
    if (!items.isEmpty())
        fresh->appendColumn(items);
    setModel(fresh); // the combo box deletes the old model it owned
    watchModel();
}

void Picker::copyEntriesFrom(const QComboBox *other)
{
    QList<QStandardItem *> items;
    items.reserve(other->count());
    for (int i = 0; i < other->count(); ++i) {
        auto *item = new QStandardItem(DrawPrefix(other->itemText(i)));
        item->setData(other->itemData(i), Qt::UserRole);
        items << item;
    }
    setEntries(items);
}

void Picker::fill(const QString &header, const QList<Entry> &entries)
{
    QList<QStandardItem *> items;
    items.reserve(entries.size() + 1);
    auto *head = new QStandardItem(DrawPrefix(header));
    head->setData(0, Qt::UserRole);
    items << head;
    for (const Entry &e : entries) {
        auto *item = new QStandardItem(DrawPrefix(e.text));
        item->setData(e.lnr, Qt::UserRole);
        items << item;
    }
    setEntries(items);
}

void Picker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        Q_EMIT tapped();
    QComboBox::mousePressEvent(event);
}

void Picker::keyPressEvent(QKeyEvent *event)
{
    // Opening the list from the keyboard counts as a tap too.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_F4
        || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)))
        Q_EMIT tapped();
    QComboBox::keyPressEvent(event);
}

QString FoldAsciiUpper(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - (u'a' - u'A')));
    }
    return folded;
}

int FindItemIndex(const QStringList &entries, const QString &search)
{
    if (search.isEmpty())
        return -1;
    const QString needle = FoldAsciiUpper(search);
    for (int i = 0; i < entries.size(); ++i) {
        if (FoldAsciiUpper(entries.at(i)).contains(needle))
            return i;
    }
    return -1;
}
