#pragma once

#include "support/TiedProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <grp.h>
#include <memory>
#include <unistd.h>

// A run of the application binary (build/xingyuan) on a data folder, offscreen, against
// the server and push addresses given (HOST:PORT), with the log rules given added;
// everything it printed is kept.
struct AppRun
{
    TiedProcess process;
    QString printed;

    static std::unique_ptr<AppRun> start(const QString &dataFolder, const QString &serverAddress,
                                         const QString &pushAddress, const QString &loggingRules = QString())
    {
        auto run = std::make_unique<AppRun>();
        run->launch(environment(loggingRules), dataFolder, serverAddress, pushAddress);
        return run;
    }

    // The same as another account (the test runs as root), as su, ssh or cron may leave
    // a user: the account's ids, the home given, and no runtime folder.
    static std::unique_ptr<AppRun> startAs(uid_t account, const QString &home, const QString &dataFolder,
                                           const QString &serverAddress, const QString &pushAddress,
                                           const QString &loggingRules = QString())
    {
        auto run = std::make_unique<AppRun>();
        QProcessEnvironment env = environment(loggingRules);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("HOME"), home);
        run->process.setChildSetUp([account] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(account) != 0 || ::setuid(account) != 0)
                ::_exit(126);
        });
        run->launch(env, dataFolder, serverAddress, pushAddress);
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

private:
    static QProcessEnvironment environment(const QString &loggingRules)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XINGYUAN_NO_KEYCHAIN"), QStringLiteral("1"));
        if (!loggingRules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        return env;
    }

    void launch(const QProcessEnvironment &env, const QString &dataFolder, const QString &serverAddress,
                const QString &pushAddress)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/xingyuan"),
                      {QStringLiteral("--server"), serverAddress, QStringLiteral("--push"), pushAddress,
                       QStringLiteral("--files"), QStringLiteral("http://%1/fe").arg(serverAddress),
                       QStringLiteral("--data"), dataFolder});
    }
};
