#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

// A run of the application binary (build/xingyuan) on a data folder, offscreen, against
// the server and push addresses given (HOST:PORT), with the log rules given added;
// everything it printed is kept.
struct AppRun
{
    QProcess process;
    QString printed;

    static std::unique_ptr<AppRun> start(const QString &dataFolder, const QString &serverAddress,
                                         const QString &pushAddress, const QString &loggingRules = QString())
    {
        auto run = std::make_unique<AppRun>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XINGYUAN_NO_KEYCHAIN"), QStringLiteral("1"));
        if (!loggingRules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        run->process.setProcessEnvironment(env);
        run->process.setProcessChannelMode(QProcess::MergedChannels);
        run->process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/xingyuan"),
                           {QStringLiteral("--server"), serverAddress, QStringLiteral("--push"), pushAddress,
                            QStringLiteral("--files"), QStringLiteral("http://%1/fe").arg(serverAddress),
                            QStringLiteral("--data"), dataFolder});
        return run;
    }

    QString output()
    {
        printed += QString::fromUtf8(process.readAll());
        return printed;
    }
    bool running() const { return process.state() != QProcess::NotRunning; }

    // Ends it as a desktop session does (SIGTERM), and kills it when it does not end.
    void stop()
    {
        if (!running())
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        output();
    }
};
