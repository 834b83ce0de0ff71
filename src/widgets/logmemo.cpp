#include "widgets/logmemo.h"

#include "base/log.h"

#include <QSizeGrip>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LogMemo::LogMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setAccessibleName(QStringLiteral("Protokoll"));
    setReadOnly(true);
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
    appendPlainText(line);
    QTextDocument *doc = document();
    if (doc->blockCount() <= Log::MemoLines + TrimSlack)
        return;
    // The oldest lines go in one edit; the newest Log::MemoLines stay.
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(
        QTextCursor::NextBlock, QTextCursor::KeepAnchor, doc->blockCount() - Log::MemoLines);
    cursor.removeSelectedText();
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
