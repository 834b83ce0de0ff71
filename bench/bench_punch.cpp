// One tap on the booking area, from the tap until the area shows its final state: against the
// loopback demo server (server time, then the punch), and with the server's port closed (the
// punch stored for later). Each tap is timed on its own; median_ms is the median of 20 taps.
#include "store/database.h"
#include "base/log.h"
#include "widgets/bookingarea.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"

#include "benchutil.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Taps = 20;

// A window on a folder of its own, for identifier 0001 and the given server.
TabbedForm &startWindow(FormFixture &f, const QString &server)
{
    f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                       .arg(server)
                       .toUtf8());
    return f.start();
}

int storedPunches(TabbedForm &form)
{
    return int(form.database().run(QStringLiteral("select * from VYAPPBUCH")).rows.size());
}

// Prepares a coming/going punch and times the tap on the area until the handler has set the
// area's final state. False when the area was not bookable or does not say "gebucht!".
bool timedTap(TabbedForm &form, std::vector<qint64> &nanos)
{
    PunchTab *tab = form.punchTab;
    const BookingArea *area = tab->findChild<BookingArea *>(QStringLiteral("BtnBuchenOK"));
    tab->BtnKOGEClick();
    if (!area || !area->isEnabled())
        return false;
    QElapsedTimer t;
    t.start();
    tab->BtnBuchenOKClick();
    nanos.push_back(t.nsecsElapsed());
    // The reset timer would clear the area ten seconds later; the next tap prepares afresh.
    form.Timer1->stop();
    return area->fill() == BookingArea::SpringGreen && area->text() == QLatin1String("gebucht!");
}

void BM_Punch_Sent(benchmark::State &state)
{
    quietLog();
    QTemporaryDir serverDir;
    DemoServer server;
    QString error;
    if (!server.openDatabase(serverDir.filePath(QStringLiteral("demo.s3db")), true, &error)
        || !server.listen(QHostAddress::LocalHost, 0, &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("demo server: ") + error));
        return;
    }
    FormFixture f;
    TabbedForm &form = startWindow(f, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // The first request loads the network-state backend; that is start-up, not a tap.
    std::vector<qint64> warmUp;
    if (!timedTap(form, warmUp)) {
        state.SkipWithError("warm-up punch not booked");
        return;
    }

    std::vector<qint64> nanos;
    for (auto _ : state) {
        if (!timedTap(form, nanos)) {
            state.SkipWithError("punch not booked");
            return;
        }
    }
    if (storedPunches(form) != 0) {
        state.SkipWithError("a punch went to the offline table instead of the server");
        return;
    }
    report(state, QStringLiteral("BM_Punch_Sent"), nanos, 100 + 15);
}

void BM_Punch_StoredRefused(benchmark::State &state)
{
    quietLog();
    FormFixture f;
    TabbedForm &form = startWindow(f, closedPortAddress());
    std::vector<qint64> warmUp;
    if (!timedTap(form, warmUp)) {
        state.SkipWithError("warm-up punch not stored");
        return;
    }
    const int before = storedPunches(form);

    std::vector<qint64> nanos;
    for (auto _ : state) {
        if (!timedTap(form, nanos)) {
            state.SkipWithError("punch not stored");
            return;
        }
    }
    const int stored = storedPunches(form) - before;
    if (stored != int(nanos.size())) {
        state.SkipWithError("not every tap left a row in VYAPPBUCH");
        return;
    }
    state.counters["stored_rows"] = stored;
    report(state, QStringLiteral("BM_Punch_StoredRefused"), nanos, 150);
}

} // namespace

BENCHMARK(BM_Punch_Sent)->Iterations(Taps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Punch_StoredRefused)->Iterations(Taps)->UseRealTime()->Unit(benchmark::kMillisecond);
