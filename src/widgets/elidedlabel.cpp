/*
 * Shows the full text cut to the label's current width, cut again whenever the text, size,
 * visibility, font or style changes, while fullText keeps the uncut text.
 */
#include "widgets/elidedlabel.h"

#include "base/drawntext.h"

#include <QEvent>
#include <QFontMetrics>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The layout gives the width; the text never asks for more.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    setMinimumWidth(0);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    elide();
}

void ElidedLabel::elide()
{
    // While hidden the width is not yet settled, so the whole prefix is held and the cutting waits
    // for showEvent.
    const QString shown = isVisible()
        ? fontMetrics().elidedText(DrawPrefix(m_fullText), Qt::ElideRight, contentsRect().width())
        : DrawPrefix(m_fullText);
    // An unchanged text is not set again, so no needless update follows.
    if (shown != text())
        QLabel::setText(shown);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}
