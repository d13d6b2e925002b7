#include "shell/StartupOptions.h"

#include <QtGlobal>

namespace {
void splitHostPort(const QString &value, QString &host, QString &port)
{
    if (value.isEmpty())
        return;
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        host = value;
        return;
    }
    if (colon > 0)
        host = value.left(colon);
    port = value.mid(colon + 1);
}
}

StartupOptions StartupOptions::fromEnvironmentAndArguments(const QStringList &arguments)
{
    StartupOptions o;
    splitHostPort(qEnvironmentVariable("XINGYUAN_SERVER"), o.serverHost, o.serverPort);
    // The push broker runs on the campus server unless told otherwise.
    o.pushHost = o.serverHost;
    splitHostPort(qEnvironmentVariable("XINGYUAN_PUSH"), o.pushHost, o.pushPort);
    if (qEnvironmentVariableIsSet("XINGYUAN_FILES"))
        o.filesUrl = qEnvironmentVariable("XINGYUAN_FILES");
    if (qEnvironmentVariableIsSet("XINGYUAN_DATA"))
        o.dataFolder = qEnvironmentVariable("XINGYUAN_DATA");
    if (qEnvironmentVariableIsSet("XINGYUAN_ALBUM"))
        o.albumFolder = qEnvironmentVariable("XINGYUAN_ALBUM");
    if (qEnvironmentVariableIsSet("XINGYUAN_CAMERA_IMAGES"))
        o.cameraImages = qEnvironmentVariable("XINGYUAN_CAMERA_IMAGES");
    if (qEnvironmentVariableIsSet("XINGYUAN_CONTACTS"))
        o.contacts = qEnvironmentVariable("XINGYUAN_CONTACTS");

    bool pushGiven = qEnvironmentVariableIsSet("XINGYUAN_PUSH");
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &flag = arguments[i];
        const QString &value = arguments[i + 1];
        if (flag == QLatin1String("--server")) {
            splitHostPort(value, o.serverHost, o.serverPort);
            if (!pushGiven)
                o.pushHost = o.serverHost;
        } else if (flag == QLatin1String("--push")) {
            splitHostPort(value, o.pushHost, o.pushPort);
            pushGiven = true;
        } else if (flag == QLatin1String("--files")) {
            o.filesUrl = value;
        } else if (flag == QLatin1String("--data")) {
            o.dataFolder = value;
        } else if (flag == QLatin1String("--album")) {
            o.albumFolder = value;
        } else if (flag == QLatin1String("--camera-images")) {
            o.cameraImages = value;
        } else if (flag == QLatin1String("--contacts")) {
            o.contacts = value;
        } else {
            continue;
        }
        ++i;
    }
    return o;
}

QString StartupOptions::fileEngineUrl() const
{
    if (!filesUrl.isEmpty())
        return filesUrl.endsWith(QLatin1Char('/')) ? filesUrl.chopped(1) : filesUrl;
    return QStringLiteral("http://%1:80/fe").arg(serverHost);
}
