#pragma once

#include <QString>
#include <QStringList>

// Where the application finds the campus server and its files. Compiled-in
// defaults, overridden by the environment (XINGYUAN_SERVER, XINGYUAN_PUSH,
// XINGYUAN_FILES, XINGYUAN_DATA, XINGYUAN_ALBUM, XINGYUAN_CAMERA_IMAGES, XINGYUAN_CONTACTS) and
// then by the command line (--server HOST:PORT, --push HOST:PORT, --files URL, --data DIR,
// --album DIR, --camera-images PATH, --contacts FILE).
struct StartupOptions
{
    QString serverHost = QStringLiteral("localhost");
    QString serverPort = QStringLiteral("80");
    QString pushHost = QStringLiteral("localhost");
    QString pushPort = QStringLiteral("9999");
    QString filesUrl;  // empty: "http://<server host>:80/fe"
    QString dataFolder; // empty: the platform's application data location
    QString albumFolder; // empty: the system's pictures folder
    QString cameraImages; // a picture file or folder the camera shows instead; empty: the camera
    QString contacts; // the phone's address book, a vCard file; empty: "contacts.vcf" in the data folder

    static StartupOptions fromEnvironmentAndArguments(const QStringList &arguments);
    QString fileEngineUrl() const;
};
