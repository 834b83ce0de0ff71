// The helpers the report grids share: the bounded text a cell shows, fitting a column, where
// a column's alignment is held, and how a cell is drawn.
#include "base/drawntext.h"
#include "support/warnings.h"
#include "views/reportmodel.h"
#include "widgets/gridhelpers.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <cmath>

namespace {

// The first and last x (relative to from) at which a pixel of the row band is dark.
struct Ink {
    int first = -1;
    int last = -1;
};

Ink inkIn(const QImage &image, int from, int to, int top, int bottom)
{
    Ink ink;
    for (int x = from; x < to; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (ink.first < 0)
                    ink.first = x - from;
                ink.last = x - from;
                break;
            }
        }
    }
    return ink;
}

// A report model whose rows are their cells' texts.
QString cellOf(const QStringList &row, int column)
{
    return row.value(column);
}

struct TextGrid {
    RowModel<QStringList> model;
    QTableView view;

    explicit TextGrid(const QList<ReportColumn> &columns) : model(columns, cellOf)
    {
        view.setModel(&model);
    }
};

} // namespace

class TestGridHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    // What a cell shows is its bounded prefix, line breaks kept; the row keeps the text whole.
    void cellShowsTheBoundedText()
    {
        const QString huge = QString(1 << 20, QLatin1Char('W'));
        RowModel<QStringList> model({{QStringLiteral("Art")}, {QStringLiteral("Status")}}, cellOf);
        model.setRows({{huge, QStringLiteral("Zeile 1\nZeile 2")}});
        QCOMPARE(model.data(model.index(0, 0)).toString(), DrawPrefix(huge));
        QVERIFY(model.data(model.index(0, 0)).toString().size() <= DrawnTextMaxLength);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Zeile 1\nZeile 2"));
        QCOMPARE(model.rows().first().first().size(), huge.size());
    }

    void fitColumnWidth_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("widest"); // the text that sets the width; empty: 70

        QTest::newRow("an empty grid is 70 wide") << "Tag" << QStringList() << "";
        // The header is read whole: its column grows to its text, whatever the cells hold.
        QTest::newRow("a long header widens its column")
            << "Eine sehr lange Überschrift der Spalte" << QStringList{".", "07:00"} << "";
        QTest::newRow("the widest cell plus 20")
            << "Art" << QStringList{".", "Kostenstelle 4711 Lager Nord", "Kommt"}
            << "Kostenstelle 4711 Lager Nord";
        QTest::newRow("a cell with a line break counts by its widest line")
            << "Konto" << QStringList{"Gleitzeit\nZeitguthaben aus dem Vormonat", "kurz"}
            << "Zeitguthaben aus dem Vormonat";
        // A server may send a text of megabytes: measuring it whole froze the window.
        QTest::newRow("a huge cell counts by its first 500 characters")
            << "Status" << QStringList{QString(1 << 20, QLatin1Char('W')), "kurz"}
            << QString(500, QLatin1Char('W'));
    }

    void fitColumnWidth()
    {
        QFETCH(QString, header);
        QFETCH(QStringList, cells);
        QFETCH(QString, widest);
        TextGrid g({{header}, {QStringLiteral("other")}});
        QTableView &grid = g.view;
        QFont font = grid.font();
        font.setPixelSize(15);
        grid.setFont(font);
        QList<QStringList> rows;
        for (const QString &text : cells)
            rows.append({text, QStringLiteral("Ein langer Text in der anderen Spalte")});
        g.model.setRows(rows);
        // As the grids do it: the cells first, then the header.
        FitColumnWidth(&grid, 0);
        WidenToHeaders(&grid);
        const double measured = QFontMetricsF(font).horizontalAdvance(widest);
        const int cellsWidth = widest.isEmpty() ? 70 : int(std::nearbyint(measured)) + 20;
        QVERIFY(cellsWidth > 70 || widest.isEmpty());
        QHeaderView *head = grid.horizontalHeader();
        const int headerWidth = head->fontMetrics().horizontalAdvance(header)
            + 2 * head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
        QVERIFY(grid.columnWidth(0) >= headerWidth);
        QCOMPARE(grid.columnWidth(0), std::max(cellsWidth, head->sectionSizeHint(0)));
        // A header narrower than the cells changes nothing.
        if (headerWidth < cellsWidth)
            QCOMPARE(grid.columnWidth(0), cellsWidth);
    }

    void alignmentIsTheHeaders()
    {
        RowModel<QStringList> model(
            {{QStringLiteral("Tag"), Qt::AlignRight}, {QStringLiteral("Zeit"), Qt::AlignLeft}},
            cellOf);
        QCOMPARE(columnAlignment(&model, 0), Qt::AlignRight);
        QCOMPARE(columnAlignment(&model, 1), Qt::AlignLeft);
        QVERIFY(
            model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        // Headers translated keep their alignment.
        model.translateHeaders([](const QString &t) { return t + QStringLiteral("!"); });
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tag!"));
        QCOMPARE(columnAlignment(&model, 0), Qt::AlignRight);
        // A column drawn on the other side for a while, then as the report describes it.
        model.setAlignment(0, Qt::AlignLeft);
        QCOMPARE(columnAlignment(&model, 0), Qt::AlignLeft);
        model.resetAlignments();
        QCOMPARE(columnAlignment(&model, 0), Qt::AlignRight);
    }

    void textRectAndElision()
    {
        QCOMPARE(SGDrawColumnCell::textRect(QRect(10, 20, 100, 21)), QRect(13, 21, 95, 18));

        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
        QCOMPARE(SGDrawColumnCell::lineText(QStringLiteral("Kommt"), metrics, 200),
            QStringLiteral("Kommt"));
        QCOMPARE(SGDrawColumnCell::lineText(QStringLiteral("Gleitzeit\nSaldo"), metrics, 500),
            QStringLiteral("Gleitzeit Saldo"));
        const QString cut = SGDrawColumnCell::lineText(
            QStringLiteral("Kostenstelle 4711 Lager Nord, Halle 3"), metrics, 60);
        QVERIFY2(cut.endsWith(QChar(0x2026)), qPrintable(cut));
        QVERIFY(metrics.horizontalAdvance(cut) <= 60);
        QVERIFY(cut.size() > 1);

        // A cell of megabytes is drawn from its bounded prefix, however wide the column: eliding
        // the whole text took seconds a repaint.
        const QString huge = QString(4 * 1024 * 1024, QLatin1Char('W'));
        const QString drawn = SGDrawColumnCell::lineText(huge, metrics, 1 << 20);
        QVERIFY2(drawn.size() <= DrawnTextMaxLength, qPrintable(QString::number(drawn.size())));
        QVERIFY(drawn.endsWith(QChar(0x2026)));
    }

    // The grid as drawn: rows 21 high, text inset in its cell, right-aligned where the
    // column is, cut before the cell's end.
    void cellsAsDrawn()
    {
        TextGrid g({{QStringLiteral("Zeit"), Qt::AlignRight}, {QStringLiteral("Zeit")},
            {QStringLiteral("Art")}});
        QTableView &grid = g.view;
        setUpReportGrid(&grid);
        grid.setShowGrid(false);
        grid.horizontalHeader()->hide();
        grid.setFrameShape(QFrame::NoFrame);
        for (int c = 0; c < 3; ++c)
            grid.setColumnWidth(c, 100);
        g.model.setRows({{QStringLiteral("07:00"), QStringLiteral("07:00"),
            QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")}});
        grid.resize(320, 80);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.rowHeight(0), 21);
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

        const QImage image = grid.viewport()->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        QCOMPARE(dpr, 1.0);
        const Ink right = inkIn(image, 0, 100, 0, 21);
        const Ink left = inkIn(image, 100, 200, 0, 21);
        const Ink cut = inkIn(image, 200, 300, 0, 21);
        // Right-aligned: the text ends just inside the 2 free on the right.
        QVERIFY2(right.last >= 93 && right.last <= 97, qPrintable(QString::number(right.last)));
        QVERIFY(right.first > 40);
        // Left-aligned: it starts just after the 3 free on the left.
        QVERIFY2(left.first >= 3 && left.first <= 6, qPrintable(QString::number(left.first)));
        QVERIFY(left.last < 60);
        // Too long: cut, nothing drawn in the last 2 of the cell.
        QVERIFY2(cut.last >= 80 && cut.last <= 97, qPrintable(QString::number(cut.last)));
    }
};

QTEST_MAIN(TestGridHelpers)
#include "tst_gridhelpers.moc"
