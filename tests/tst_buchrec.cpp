// The punch record's texts: kind words and coordinates.
#include "booking/buchrec.h"
#include "booking/punchsender.h"
#include "support/warnings.h"

#include <QLocale>
#include <QTest>

class TestBuchrec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    // Known codes map to German words, and the trailing blank of "Kostenstelle " and "Geht " is
    // part of the text. Unknown codes, such as 3 and -7, come back as their number.
    void kindText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Automatik";
        QTest::newRow("1 ends with a blank") << 1 << "Kostenstelle ";
        QTest::newRow("5") << 5 << "Abwesenheit";
        QTest::newRow("9") << 9 << "Projekt";
        QTest::newRow("1000") << 1000 << "Kommt";
        QTest::newRow("2000 ends with a blank") << 2000 << "Geht ";
        QTest::newRow("3") << 3 << "3";
        QTest::newRow("-7") << -7 << "-7";
    }
    void kindText()
    {
        QFETCH(int, code);
        // The int is cast to PunchKind, so values outside the known set reach PunchKindText too.
        QTEST(PunchKindText(PunchKind(code)), "text");
    }

    // Expects the shortest form with at most 15 significant digits and no trailing zeros. Below
    // 0.00001 the output switches to E notation with a capital E and no padded exponent: 0.000001
    // gives "1E-6".
    void formatCoord_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("longitude") << 8.68245 << "8.68245";
        QTest::newRow("latitude") << 50.11092 << "50.11092";
        QTest::newRow("correction") << -1.0 << "-1";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("one decimal") << 50.1 << "50.1";
        QTest::newRow("half") << 8.5 << "8.5";
        QTest::newRow("smallest fixed") << 0.00001 << "0.00001";
        QTest::newRow("scientific") << 0.000001 << "1E-6";
        QTest::newRow("scientific with mantissa") << 0.0000012345 << "1.2345E-6";
        QTest::newRow("negative scientific") << -0.0000012345 << "-1.2345E-6";
        QTest::newRow("15 significant digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("whole") << 180.0 << "180";
    }
    void formatCoord()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // A German device writes "," as its separator; requests always carry ".".
        for (const auto language : {QLocale::English, QLocale::German}) {
            QLocale::setDefault(QLocale(language));
            QCOMPARE(FormatCoord(value), text);
        }
        // Restores the C locale so later tests do not inherit German.
        QLocale::setDefault(QLocale::c());
    }

    // localCoord follows the default QLocale: always five decimals, a comma under German, and no
    // group separator (1234.5 gives "1234,50000").
    void previewCoordUsesTheDeviceSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(PunchSender::localCoord(8.5), QStringLiteral("8,50000"));
        QCOMPARE(PunchSender::localCoord(1234.5), QStringLiteral("1234,50000"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(PunchSender::localCoord(-1), QStringLiteral("-1.00000"));
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_MAIN(TestBuchrec)
#include "tst_buchrec.moc"
