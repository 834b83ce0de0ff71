#pragma once

#include "base/dialogs.h"

class QWidget;

// Message boxes on the window, opened window-modal and awaited; a question defaults to No.
class MessageBoxDialogs final : public Dialogs {
public:
    explicit MessageBoxDialogs(QWidget *parent = nullptr) : m_parent(parent) { }
    void setParent(QWidget *parent) { m_parent = parent; }
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<bool> confirm(QString text) override;

private:
    QWidget *m_parent = nullptr;
};

// For --self-test: "MSG> text" on standard output; a confirmation is answered No.
class PrintingDialogs final : public Dialogs {
public:
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<bool> confirm(QString text) override;
};
