// campus-sim: a local stand-in of the campus server, with a small sample university.
//   campus-sim --port P --push HOST:PORT [--data FILE] [--password TEXT] [--uploads DIR]
//              [--album DIR]
// Prints "campus-sim listening on 127.0.0.1:P" once it answers requests and the
// push broker has taken its connection (or after 10 s without the broker).

#include "CampusSim.h"
#include "SampleAlbum.h"
#include "SampleData.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Pictures are drawn without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("campus-sim"));

    CampusSim::Options options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local campus server with a sample university."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("HTTP port (0: any free port)."),
                                        QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption pushOption(QStringLiteral("push"), QStringLiteral("The MQTT broker to publish to."),
                                        QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:1883"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Sample data (JSON) to use instead of the built-in university."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("The password of every sample account."),
                                            QStringLiteral("TEXT"), options.password);
    const QCommandLineOption uploadsOption(
        QStringLiteral("uploads"),
        QStringLiteral("A folder that keeps uploaded files across runs (none: they last as long as the server)."),
        QStringLiteral("DIR"));
    const QCommandLineOption albumOption(
        QStringLiteral("album"),
        QStringLiteral("A photo album folder for the application; made when missing, and given a few sample "
                       "pictures when it holds nothing."),
        QStringLiteral("DIR"));
    parser.addOptions({portOption, pushOption, dataOption, passwordOption, uploadsOption, albumOption});
    parser.process(app);

    const QString push = parser.value(pushOption);
    const int colon = push.lastIndexOf(QLatin1Char(':'));
    bool pushPortOk = false;
    options.pushHost = colon > 0 ? push.left(colon) : push;
    options.pushPort = colon > 0 ? push.mid(colon + 1).toInt(&pushPortOk) : 0;
    if (!pushPortOk) {
        std::fprintf(stderr, "campus-sim: --push wants HOST:PORT\n");
        return 2;
    }
    options.password = parser.value(passwordOption);
    options.uploadsFolder = parser.value(uploadsOption);

    QFile file(parser.isSet(dataOption) ? parser.value(dataOption) : QStringLiteral(":/campus-sim/sample-data.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "campus-sim: cannot read %s\n", qPrintable(file.fileName()));
        return 2;
    }
    QString error;
    std::optional<SampleData> data = SampleData::fromJson(file.readAll(), &error);
    if (!data) {
        std::fprintf(stderr, "campus-sim: bad sample data: %s\n", qPrintable(error));
        return 2;
    }

    // The pictures are a help for a first run: the server starts without them.
    QString albumError;
    if (parser.isSet(albumOption) && !SampleAlbum::fillIfEmpty(parser.value(albumOption), &albumError))
        std::fprintf(stderr, "campus-sim: no sample pictures in the album: %s\n", qPrintable(albumError));

    CampusSim sim(std::move(*data), options);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535 || !sim.listen(quint16(port))) {
        std::fprintf(stderr, "campus-sim: cannot listen on port %s\n", qPrintable(parser.value(portOption)));
        return 1;
    }
    // Ready once the broker takes what is relayed; a broker that is not there yet
    // is tried again in the background, and messages wait for check-in meanwhile.
    bool announced = false;
    const auto announce = [&announced, &sim](bool withPush) {
        if (announced)
            return;
        announced = true;
        if (!withPush)
            std::fprintf(stderr, "campus-sim: the push broker does not answer yet; relaying starts when it does\n");
        std::printf("campus-sim listening on 127.0.0.1:%u\n", unsigned(sim.port()));
        std::fflush(stdout);
    };
    QObject::connect(&sim, &CampusSim::pushConnected, &app, [&announce] { announce(true); });
    // How long a missing broker may hold up start-up.
    QTimer::singleShot(10000, &app, [&announce] { announce(false); });
    return app.exec();
}
