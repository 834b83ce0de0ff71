#pragma once

#include <QObject>
#include <QString>
#include <QTableWidget>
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
inline QTableWidget *gridOf(
    const QWidget *tab, std::source_location where = std::source_location::current())
{
    const auto grids = tab ? tab->findChildren<QTableWidget *>() : QList<QTableWidget *>();
    if (grids.size() != 1) {
        const QByteArray what = QByteArrayLiteral("not one grid under ")
            + (tab ? tab->objectName().toUtf8() : QByteArrayLiteral("(null)"));
        QTest::qFail(what.constData(), where.file_name(), int(where.line()));
        qFatal("%s", what.constData());
    }
    return grids.first();
}
