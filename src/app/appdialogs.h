#pragma once

#include "base/dialogs.h"

class QWidget;

// Message boxes on the window, opened window-modal and awaited; a question defaults to No.
// Once the end has begun, no box opens, and a box's answer resumes nobody.
class MessageBoxDialogs final : public Dialogs {
public:
    explicit MessageBoxDialogs(QWidget *parent = nullptr) : m_parent(parent) { }
    void setParent(QWidget *parent) { m_parent = parent; }
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<bool> confirm(QString text) override;

    // Boxes open and awaited, in the whole process.
    [[nodiscard]] static int openBoxes();

private:
    QWidget *m_parent = nullptr;
};

// For --self-test: "MSG> text" on standard output; a confirmation is answered No. Once the end
// has begun, nothing is printed and the caller is not resumed.
class PrintingDialogs final : public Dialogs {
public:
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<bool> confirm(QString text) override;
};
