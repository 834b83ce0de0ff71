/*
 * Builds a push button from the given object name, caption and sticky flag, with a 45-pixel
 * minimum height and a style sheet giving checked, pressed and disabled looks.
 */
#include "widgets/cornerbutton.h"

CornerButton::CornerButton(
    const QString &objectName, const QString &text, bool sticky, QWidget *parent)
    : QPushButton(text, parent)
{
    setObjectName(objectName);
    // Only a sticky button is checkable, so only it stays down after a tap.
    setCheckable(sticky);
    setMinimumHeight(45);
    setStyleSheet(QStringLiteral(
        "CornerButton { border: 1px solid #a0a0a0; border-radius: 6px; background: #fdfdfd;"
        " padding: 4px 10px; }"
        "CornerButton:checked { background: #b8d4f0; }"
        "CornerButton:pressed { background: #cfe2f5; }"
        "CornerButton:disabled { color: #a0a0a0; }"));
}
