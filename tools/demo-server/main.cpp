// vyapp-demo-server: a time-recording server for trying the app without the real one.
#include "demoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

// Writes in the local 8-bit encoding and flushes after each line, so a process reading the output
// through a pipe sees each log line as soon as it is printed.
void printLine(FILE *stream, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Prefixes the program name, prints to stderr and returns 2, which main returns as the exit code
// for every start-up error.
int fail(const QString &message)
{
    printLine(stderr, QStringLiteral("vyapp-demo-server: ") + message);
    return 2;
}

// An option that was not given leaves *value at its default. A given value must parse as an
// integer within min to max inclusive, or false is returned and *value is left untouched. For
// example, --fail 150 and --fail ten both return false, and main then reports the option's range.
bool readInt(const QCommandLineParser &parser, const QString &name, int min, int max, int *value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vyapp-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Demo time-recording server for VY.app: answers the VYKURest functions on "
                       "http://ADDRESS:PORT/datasnap/rest/VYKURest/ from its own SQLite file."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one (default 5001)."),
            QStringLiteral("PORT"), QStringLiteral("5001")},
        {QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
            QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("allow-remote"),
            QStringLiteral("Allow an address other than a loopback address for --bind.")},
        {QStringLiteral("db"),
            QStringLiteral("The server's SQLite file (default %1).")
                .arg(DemoServer::defaultDatabaseFile()),
            QStringLiteral("FILE")},
        {QStringLiteral("reset"), QStringLiteral("Start from fresh demo data.")},
        {QStringLiteral("accept-any"),
            QStringLiteral(
                "Enrol an unknown identifier with a made-up name instead of refusing it.")},
        {QStringLiteral("delay"), QStringLiteral("Answer every request MS milliseconds late."),
            QStringLiteral("MS")},
        {QStringLiteral("fail"),
            QStringLiteral(
                "Answer PERCENT of the requests with an error text instead of a result."),
            QStringLiteral("PERCENT")},
        {QStringLiteral("drop"),
            QStringLiteral("Close PERCENT of the connections without an answer."),
            QStringLiteral("PERCENT")},
        {QStringLiteral("lose-answer"),
            QStringLiteral("Carry out PERCENT of the requests (a punch is stored), then close the "
                           "connection without an answer."),
            QStringLiteral("PERCENT")},
        {QStringLiteral("imsi-error"), QStringLiteral("Refuse every punch with ERR_IMSI.")},
    });
    // process handles --help and unknown options itself and ends the program there.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    DemoServerOptions options;
    options.acceptAny = parser.isSet(QStringLiteral("accept-any"));
    options.imsiError = parser.isSet(QStringLiteral("imsi-error"));
    // The port lives outside DemoServerOptions, so its default is set here. A value of 0 lets the
    // system choose, and the port actually chosen is printed below from server.port().
    int port = 5001;
    if (!readInt(parser, QStringLiteral("port"), 0, 65535, &port))
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    if (!readInt(parser, QStringLiteral("delay"), 0, 600000, &options.delayMs))
        return fail(QStringLiteral("--delay needs milliseconds from 0 to 600000"));
    if (!readInt(parser, QStringLiteral("fail"), 0, 100, &options.failPercent))
        return fail(QStringLiteral("--fail needs a percentage from 0 to 100"));
    if (!readInt(parser, QStringLiteral("drop"), 0, 100, &options.dropPercent))
        return fail(QStringLiteral("--drop needs a percentage from 0 to 100"));
    if (!readInt(parser, QStringLiteral("lose-answer"), 0, 100, &options.lostAnswerPercent))
        return fail(QStringLiteral("--lose-answer needs a percentage from 0 to 100"));

    const QString bindText = parser.value(QStringLiteral("bind"));
    QHostAddress address;
    // setAddress accepts only numeric addresses, so the name localhost is mapped to the loopback
    // address here and any other host name is refused.
    if (bindText == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(bindText))
        return fail(QStringLiteral("--bind needs an IP address, not \"%1\"").arg(bindText));
    if (!address.isLoopback() && !parser.isSet(QStringLiteral("allow-remote")))
        return fail(QStringLiteral("refusing to listen on %1: the demo server has no access "
                                   "control; add --allow-remote to serve other machines")
                        .arg(address.toString()));

    const QString dbFile = parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db"))
                                                              : DemoServer::defaultDatabaseFile();
    DemoServer server;
    server.setOptions(options);
    QString error;
    // The database is opened before listening, so no connection can arrive before the store is
    // ready. --reset makes it start from freshly seeded data.
    if (!server.openDatabase(dbFile, parser.isSet(QStringLiteral("reset")), &error))
        return fail(QStringLiteral("cannot open %1: %2").arg(dbFile, error));
    if (!server.listen(address, quint16(port), &error))
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(address.toString())
                        .arg(port)
                        .arg(error));

    // IPv6 addresses are put in brackets so the port stays separable, as in [::1]:5001.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    printLine(stdout, QStringLiteral("listening on %1:%2").arg(host).arg(server.port()));
    printLine(stdout, QStringLiteral("database %1").arg(dbFile));
    // Connected before app.exec: requests are handled only once the event loop runs, so no log
    // line is missed.
    QObject::connect(
        &server, &DemoServer::requestLogged, [](const QString &line) { printLine(stdout, line); });
    return app.exec();
}
