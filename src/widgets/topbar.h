#pragma once

#include <QFrame>
#include <optional>

class ElidedLabel;
class QPushButton;
class QToolButton;

// The window's top bar: the title, the employee's name and the end button; a line along its
// lower edge.
class TopBar : public QFrame {
    Q_OBJECT
public:
    explicit TopBar(QWidget *parent = nullptr);

    ElidedLabel *LblName = nullptr;
    // How many punches wait to be sent; hidden when none do. A tap lists them.
    QPushButton *LblOffline = nullptr;
    QToolButton *BtnEnde = nullptr;

    // "Offline: N" (the word in the language of this run), hidden when nothing waits.
    // An unknown count shows "?" and stays visible: punches may wait.
    void showWaiting(const QString &offlineWord, std::optional<int> waiting);

protected:
    void paintEvent(QPaintEvent *event) override;
};
