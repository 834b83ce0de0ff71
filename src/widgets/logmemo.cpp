#include "widgets/logmemo.h"

#include "base/log.h"

#include <QScrollBar>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

LogMemo::LogMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setAccessibleName(QStringLiteral("Protokoll"));
    setReadOnly(true);
    // No undo history: every line ever added (and every trim) would stay in it, and a window
    // left running for weeks would grow with each punch.
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(20);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont memoFont = font();
    memoFont.setPixelSize(11);
    setFont(memoFont);
    m_grip = new QSizeGrip(this);
    m_grip->setAccessibleName(QStringLiteral("Fenstergröße ändern"));
    // A screen reader hears the newest line without reading the whole log.
    connect(this, &QPlainTextEdit::textChanged, this,
        [this] { setAccessibleDescription(document()->lastBlock().text()); });
}

void LogMemo::appendLine(const QString &line)
{
    m_pending.append(line);
    // Lines the memo would drop at once never wait.
    if (m_pending.size() > Log::MemoLines + TrimSlack)
        m_pending.remove(0, m_pending.size() - Log::MemoLines);
    if (!m_flushPosted) {
        m_flushPosted = true;
        QMetaObject::invokeMethod(this, &LogMemo::flush, Qt::QueuedConnection);
    }
}

void LogMemo::flush()
{
    m_flushPosted = false;
    if (m_pending.isEmpty())
        return;
    const QStringList lines = std::exchange(m_pending, {});
    QTextDocument *doc = document();
    QScrollBar *bar = verticalScrollBar();
    // A reader who scrolled up to an older line keeps it in view; otherwise the newest line is
    // shown.
    const bool follow = !isVisible() || bar->value() >= bar->maximum();
    // The memo's own cursor goes to the start: a cursor at the end would move with every new
    // line, and each move lays the last line out at once (for the cursor's rectangle) even
    // while nobody sees the memo. A selection the reader made stays.
    if (const QTextCursor own = textCursor();
        own.atEnd() && !own.hasSelection() && !doc->isEmpty()) {
        const int shown = bar->value();
        setTextCursor(QTextCursor(doc));
        bar->setValue(shown);
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    bool first = doc->isEmpty();
    for (const QString &line : lines) {
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(line);
    }
    cursor.endEditBlock();
    if (doc->blockCount() > Log::MemoLines + TrimSlack) {
        // The oldest lines go in one edit; the newest Log::MemoLines stay. The selection is
        // set by position: moving block by block would lay each block out.
        QTextCursor oldest(doc);
        oldest.setPosition(doc->findBlockByNumber(doc->blockCount() - Log::MemoLines).position(),
            QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    if (follow)
        bar->setValue(bar->maximum());
}

void LogMemo::placeGrip()
{
    const QSize size = m_grip->sizeHint();
    m_grip->setGeometry(
        width() - size.width(), height() - size.height(), size.width(), size.height());
    m_grip->raise();
}

void LogMemo::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeGrip();
}

void LogMemo::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    placeGrip();
}
