// Coordinates on a device with German number settings. ctest starts this program with
// LC_ALL=de_DE.UTF-8 (scripts/install-deps generates that locale), so the C library writes
// "8,5" here: a request must carry "8.5" all the same.
#include "booking/buchrec.h"
#include "booking/punchsender.h"
#include "support/warnings.h"

#include <QTest>
#include <clocale>

class TestCoordLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase()
    {
        std::setlocale(LC_ALL, "");
        // Without German numbers in the C library this test could not fail.
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 8.5);
        QCOMPARE(QByteArray(buf), QByteArray("8,5"));
    }

    void formatCoord_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("longitude") << 8.68245 << "8.68245";
        QTest::newRow("latitude") << 50.11092 << "50.11092";
        QTest::newRow("half") << 8.5 << "8.5";
        QTest::newRow("correction") << -1.0 << "-1";
        QTest::newRow("whole") << 180.0 << "180";
        QTest::newRow("15 significant digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("scientific") << 0.000001 << "1E-6";
        QTest::newRow("scientific with mantissa") << 0.0000012345 << "1.2345E-6";
        QTest::newRow("negative scientific") << -0.0000012345 << "-1.2345E-6";
        QTest::newRow("large") << 1234567890123456.0 << "1.23456789012346E15";
    }

    void formatCoord()
    {
        QFETCH(double, value);
        QTEST(FormatCoord(value), "text");
    }

    void punchRequestCarriesPoints()
    {
        Buchrec punch;
        punch.Zeit = DayTime::fromDateTime(QDateTime(QDate(2024, 12, 9), QTime(8, 15)));
        punch.Lon = 8.68245;
        punch.Lat = 50.11092;
        const QString args = PunchSender::savePunchArguments(QStringLiteral("0001"), punch);
        QVERIFY2(args.endsWith(QStringLiteral("_8.68245_50.11092_")), qPrintable(args));
    }
};

QTEST_APPLESS_MAIN(TestCoordLocale)
#include "tst_coordlocale.moc"
