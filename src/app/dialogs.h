#pragma once

#include <QString>

class QWidget;

// The one way the app shows a message box or asks a question. The window uses message
// boxes; the self-test prints the texts; tests record them.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const QString &text) = 0;
    [[nodiscard]] virtual bool confirm(const QString &text) = 0;
};

class MessageBoxDialogs final : public Dialogs
{
public:
    explicit MessageBoxDialogs(QWidget *parent = nullptr) : m_parent(parent) { }
    void setParent(QWidget *parent) { m_parent = parent; }
    void showMessage(const QString &text) override;
    bool confirm(const QString &text) override;

private:
    QWidget *m_parent = nullptr;
};

// For --self-test: "MSG> text" on standard output; a confirmation is answered No.
class PrintingDialogs final : public Dialogs
{
public:
    void showMessage(const QString &text) override;
    bool confirm(const QString &text) override;
};
