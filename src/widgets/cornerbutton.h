#pragma once

#include <QPushButton>

// A "corner button": the toggle-style buttons whose captions the language table translates
// at start-up. A sticky one stays pressed when tapped until its handler releases it
// (setChecked(false)), so the employee sees that the work is under way.
class CornerButton : public QPushButton {
    Q_OBJECT
public:
    explicit CornerButton(
        const QString &objectName, const QString &text, bool sticky, QWidget *parent = nullptr);

    // Releases a sticky button (not pressed). Handlers call it on every path.
    void release() { setChecked(false); }
};
