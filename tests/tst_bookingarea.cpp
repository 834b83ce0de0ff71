// The booking area's label stays legible on every fill, enabled or not.
#include "support/warnings.h"
#include "widgets/bookingarea.h"

#include <QLabel>
#include <QTest>

// For each of the six fills, enabled and disabled, the label's text colour must reach a contrast
// ratio of at least 4.5 against the fill.
class TestBookingArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    // Black on white is 21 (210 after ×10 and rounding), equal colours give 1, and swapping the
    // arguments gives the same ratio.
    void contrastRatio()
    {
        QCOMPARE(qRound(ContrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)) * 10), 210);
        QCOMPARE(ContrastRatio(qRgb(12, 34, 56), qRgb(12, 34, 56)), 1.0);
        QCOMPARE(ContrastRatio(qRgb(255, 255, 255), qRgb(0, 0, 0)),
            ContrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)));
    }

    void labelLegible_data()
    {
        QTest::addColumn<uint>("fill");
        QTest::addColumn<bool>("enabled");
        const QList<QPair<const char *, QRgb>> fills{{"light green", BookingArea::LightGreen},
            {"salmon", BookingArea::Salmon}, {"spring green", BookingArea::SpringGreen},
            {"tomato", BookingArea::Tomato}, {"yellow-green", BookingArea::YellowGreen},
            {"light grey", BookingArea::LightGrey}};
        for (const auto &[name, fill] : fills) {
            // Two rows per fill, named "<fill>, enabled" and "<fill>, disabled".
            QTest::addRow("%s, enabled", name) << uint(fill) << true;
            QTest::addRow("%s, disabled", name) << uint(fill) << false;
        }
    }

    void labelLegible()
    {
        QFETCH(uint, fill);
        QFETCH(bool, enabled);
        BookingArea area(QStringLiteral("BtnBuchenOK"), QStringLiteral("LblBuchenOK"));
        area.setText(QStringLiteral("gebucht!"));
        area.setFill(QRgb(fill));
        area.setEnabled(enabled);
        const QLabel *label = area.label();
        // The colour group follows the label's own enabled state, so a disabled area is measured
        // with the disabled text colour that is actually drawn.
        const QPalette::ColorGroup group
            = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QRgb text = label->palette().color(group, label->foregroundRole()).rgb();
        const double ratio = ContrastRatio(text, QRgb(fill));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(ratio)));
    }
};

QTEST_MAIN(TestBookingArea)
#include "tst_bookingarea.moc"
