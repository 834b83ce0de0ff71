#include "app/appdialogs.h"

#include "base/drawntext.h"
#include "base/ending.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>

namespace {

int g_openBoxes = 0; // UI thread only

// Opens the box window-modal and resumes when it is answered: the window underneath goes on
// painting, and no local event loop runs. A box taken away with its window answers nothing
// (the caller is not resumed at all then: the app is ending). Once the end has begun, no box
// opens and an answer resumes nobody: the caller stays suspended (see Ending).
QCoro::Task<QMessageBox::StandardButton> openAndWait(QMessageBox *box)
{
    if (Ending::begun()) {
        delete box;
        co_await Ending::NotResumed{};
    }
    // Deleted once the answer is here, not on close: a box deleted on close would take the
    // queued answer with it.
    box->open();
    const QPointer<QMessageBox> guard(box);
    ++g_openBoxes;
    (void)co_await qCoro(box, &QDialog::finished);
    --g_openBoxes;
    if (Ending::begun())
        co_await Ending::NotResumed{};
    if (!guard)
        co_return QMessageBox::NoButton;
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    box->deleteLater();
    co_return answer;
}

} // namespace

int MessageBoxDialogs::openBoxes()
{
    return g_openBoxes;
}

QCoro::Task<> MessageBoxDialogs::showMessage(QString text)
{
    // A message may carry a text from outside: the box lays out its bounded prefix.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("VY.app"),
        DrawPrefix(text), QMessageBox::Ok, m_parent);
    co_await openAndWait(box);
}

QCoro::Task<bool> MessageBoxDialogs::confirm(QString text)
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("VY.app"), DrawPrefix(text),
        QMessageBox::Yes | QMessageBox::No, m_parent);
    // No is the default: Enter or a stray tap must not book a correction.
    box->setDefaultButton(QMessageBox::No);
    co_return co_await openAndWait(box) == QMessageBox::Yes;
}

QCoro::Task<> PrintingDialogs::showMessage(QString text)
{
    if (Ending::begun())
        co_await Ending::NotResumed{};
    QTextStream out(stdout);
    out << "MSG> " << text.replace(QLatin1Char('\n'), QLatin1String("\\n")) << Qt::endl;
    co_return;
}

QCoro::Task<bool> PrintingDialogs::confirm(QString text)
{
    co_await showMessage(text);
    co_return false;
}
