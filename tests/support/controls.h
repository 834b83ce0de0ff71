#pragma once

#include "views/journalrows.h"
#include "views/reports.h"

#include <QObject>
#include <QString>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <source_location>

// The tabs keep their widgets private; a test reaches a control the way a user finds it, by
// its object name under the tab or the window. A missing or differently typed control fails
// the test where it was asked for, and stops it: every later step would act on nothing.
template <class T>
T *control(const QObject *root, const char *name,
    std::source_location where = std::source_location::current())
{
    T *found = root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found) {
        const QByteArray what = QByteArrayLiteral("no control ") + name + " of type "
            + T::staticMetaObject.className() + " under "
            + (root ? root->objectName().toUtf8() : QByteArrayLiteral("(null)"));
        QTest::qFail(what.constData(), where.file_name(), int(where.line()));
        qFatal("%s", what.constData());
    }
    return found;
}

template <class T>
T *control(const QObject &root, const char *name,
    std::source_location where = std::source_location::current())
{
    return control<T>(&root, name, where);
}

// A page of the window by its object name ("TIVY", "TIPROJEKT", "TIBuchungen", "TIUrlaub",
// "TIKonto", "TIWorkFlow", "TISettings"), or the correction panel ("RectBuchKorr"): the tests
// act through its intent methods as the window does.
template <class T>
T *tabPage(const QObject &form, const char *name,
    std::source_location where = std::source_location::current())
{
    return control<T>(&form, name, where);
}

// The one grid of a tab: the journal and each report tab show theirs below their buttons.
inline QTableView *gridOf(
    const QWidget *tab, std::source_location where = std::source_location::current())
{
    const auto grids = tab ? tab->findChildren<QTableView *>() : QList<QTableView *>();
    if (grids.size() != 1) {
        const QByteArray what = QByteArrayLiteral("not one grid under ")
            + (tab ? tab->objectName().toUtf8() : QByteArrayLiteral("(null)"));
        QTest::qFail(what.constData(), where.file_name(), int(where.line()));
        qFatal("%s", what.constData());
    }
    return grids.first();
}

// What a grid shows, read through its view as a screen reader would: the rows, a cell's text,
// a header's text and side.
inline int rowCount(const QTableView *grid)
{
    return grid->model()->rowCount();
}

inline int columnCount(const QTableView *grid)
{
    return grid->model()->columnCount();
}

inline QString cellText(const QTableView *grid, int row, int column)
{
    const QAbstractItemModel *model = grid->model();
    return model->data(model->index(row, column)).toString();
}

inline QString headerText(const QTableView *grid, int column)
{
    return grid->model()->headerData(column, Qt::Horizontal).toString();
}

inline Qt::Alignment headerAlignment(const QTableView *grid, int column)
{
    return Qt::Alignment(
        grid->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
}

// A grid's rows, each as "cell | cell | ...".
inline QStringList gridRows(const QTableView *grid)
{
    QStringList rows;
    for (int r = 0; r < rowCount(grid); ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount(grid); ++c)
            cells << cellText(grid, r, c);
        rows << cells.join(QLatin1String(" | "));
    }
    return rows;
}

// One row whose first cell is `text`, put into a report grid's own model, to see whether a
// later step draws the grid again.
inline void putMarker(QTableView *grid, const QString &text = QStringLiteral("marker"))
{
    QAbstractItemModel *model = grid->model();
    if (auto *journal = dynamic_cast<RowModel<JournalRow> *>(model))
        journal->setRows({JournalRow{text, {}, {}, {}, {}}});
    else if (auto *accounts = dynamic_cast<RowModel<TimeAccount> *>(model))
        accounts->setRows({TimeAccount{text, {}, {}, {}, {}}});
    else if (auto *vacation = dynamic_cast<RowModel<VacationAccount> *>(model))
        vacation->setRows({VacationAccount{text, {}}});
    else if (auto *applications = dynamic_cast<RowModel<Application> *>(model))
        applications->setRows({Application{0, text, {}}});
    else
        qFatal("putMarker: not a report grid");
}
