// vyapp-startfloor DATABASE: the least a start of a window like the app's costs here, for
// BM_Startup to set the app's start against. A Qt Widgets window of seven tabs, each holding a
// table, and a label; the SQLite file DATABASE opened; shown (offscreen in the benchmark); the
// event loop turned once; the end.
#include <QApplication>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: vyapp-startfloor DATABASE\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("VY.mobile V3.1"), &window));
    auto *tabs = new QTabWidget(&window);
    for (const char *name : {"VY", "PR", "BU", "UR", "KO", "WF", "SE"})
        tabs->addTab(new QTableWidget(3, 4, tabs), QString::fromLatin1(name));
    layout->addWidget(tabs);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version")))
        return 1;

    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    const int code = QApplication::exec();
    db.close();
    return code;
}
