// The local campus server as a process: the pictures it serves, the file servlet's
// uploads served back at their address, uploads kept in a folder across a restart, and
// the sample pictures it gives an album that holds none.

#include "CampusSimFixture.h"

// Uploads files over HTTP and fetches them again, comparing bytes, content types and addresses.
// Most tests use the server started in initTestCase; those about a kept folder or an album start
// servers of their own, since both are given as start arguments. One of these servers, with its
// folder and port, is shared by the rows of uploadNamesStayInTheirFolder() and stopped in
// cleanupTestCase. Where a folder matters, the test looks into it directly as well as asking the
// server.
class TestCampusSimFiles : public QObject, private CampusSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startBrokerAndSim(); }
    void cleanupTestCase()
    {
        // Stopped here because no row of uploadNamesStayInTheirFolder() knows whether it is the
        // last one.
        stop(m_keptSim);
        stopBrokerAndSim();
    }
    void uploadsAndPicturesAreServed();
    void fileServletReadsTheFilePartsContentType_data();
    void fileServletReadsTheFilePartsContentType();
    void applicationsUploadIsTaken();
    void uploadsAreServedBackAtTheirAddress_data();
    void uploadsAreServedBackAtTheirAddress();
    void uploadsOutliveARestartInTheirFolder();
    void uploadNamesStayInTheirFolder_data();
    void uploadNamesStayInTheirFolder();
    void albumWithoutPicturesGetsSamples_data();
    void albumWithoutPicturesGetsSamples();

private:
    // A server that keeps its uploads in a folder, started by the first test that needs it.
    QTemporaryDir m_keptRoot;
    // Declared after m_keptRoot and so destroyed before it, which keeps the folder in place for as
    // long as the process object exists.
    TiedProcess m_keptSim;
    // Stays 0 until uploadNamesStayInTheirFolder() starts the server, and has no meaning before
    // that.
    quint16 m_keptPort = 0;
};

// Fetches two built-in pictures, then puts a multipart upload together from Qt's own parts instead
// of using upload(), so that the headers of the file part are visible here.
void TestCampusSimFiles::uploadsAndPicturesAreServed()
{
    // Only the first four bytes of the PNG signature are compared. The hex escape ends before the
    // P, which is no hex digit.
    QVERIFY(fetch(QStringLiteral("/head/u20100006.png")).startsWith("\x89PNG"));
    QVERIFY(fetch(QStringLiteral("/weather/qing.png")).startsWith("\x89PNG"));

    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"SavePath\""));
    field.setBody("message");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"name\"; filename=\"pic_1_u1_iOS.png\""));
    file.setRawHeader("Content-Type", QByteArrayLiteral("")); // as the file servlet's clients send it
    file.setBody("picture bytes");
    multi->append(field);
    multi->append(file);
    QNetworkReply *reply = m_network.post(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/fe/FileServlet").arg(m_simPort))), multi);
    // The request reads from the multipart object while it is being sent, so the object must live
    // as long as the reply. As its child it is deleted along with it.
    multi->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // If the reply has already finished, its signal is gone and the spy would wait for nothing, so
    // the state is asked first.
    QVERIFY(reply->isFinished() || finished.wait(10000));
    const QVariantMap answer = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    QCOMPARE(answer.value(QStringLiteral("STATUS")).toString(), QStringLiteral("SUCCEED"));
    QCOMPARE(fetch(answer.value(QStringLiteral("URL")).toString()), QByteArray("picture bytes"));
}

// An empty content type must be taken like a filled one. Only the row without the header line is
// refused.
void TestCampusSimFiles::fileServletReadsTheFilePartsContentType_data()
{
    QTest::addColumn<QByteArray>("typeLine"); // the file part's header line after its disposition
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty, as the clients send it") << QByteArray("Content-Type: \r\n") << true;
    QTest::newRow("empty, no blank") << QByteArray("content-type:\r\n") << true;
    QTest::newRow("a picture's type") << QByteArray("Content-Type: image/png\r\n") << true;
    QTest::newRow("missing") << QByteArray() << false;
}

void TestCampusSimFiles::fileServletReadsTheFilePartsContentType()
{
    // The body is written here byte for byte; Qt only carries it.
    QFETCH(QByteArray, typeLine);
    QFETCH(bool, taken);
    const QByteArray boundary = "xy-boundary-7";
    // typeLine brings its own line end, and the line break after it is the empty line that closes
    // the part's headers. With an empty typeLine the body stays well formed and lacks nothing but
    // Content-Type.
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"SavePath\"\r\n\r\nmessage/a.png\r\n"
        + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"name\"; filename=\"fileName\"\r\n" + typeLine
        + "\r\nfile bytes\r\n--" + boundary + "--\r\n";
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/fe/FileServlet").arg(m_simPort)));
    // The header names the boundary without the two dashes that precede it on each boundary line
    // of the body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
    QNetworkReply *reply = m_network.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(10000));
    const QVariantMap answer = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    QCOMPARE(answer.value(QStringLiteral("STATUS")).toString(),
             taken ? QStringLiteral("SUCCEED") : QStringLiteral("FAILED"));
    // The line break before the closing boundary belongs to the boundary, so the file must come
    // back as "file bytes" without it.
    if (taken)
        QCOMPARE(fetch(answer.value(QStringLiteral("URL")).toString()), QByteArray("file bytes"));
}

// Goes through UploadFile, the code the application itself uses. The address set on the DataEngine
// instance outlasts this test; the other tests here build their addresses from a port instead.
void TestCampusSimFiles::applicationsUploadIsTaken()
{
    // The application's own upload, as a chat sends a picture.
    DataEngine::getInstance()->setFileEngineUrl(QStringLiteral("http://127.0.0.1:%1/fe").arg(m_simPort));
    const QString path = m_dir.filePath(QStringLiteral("pic_9_u1_iOS.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture from the application");
    // Closing writes out what is buffered, so the file is complete on disk before UploadFile is
    // given its path.
    file.close();
    // The callback writes to these locals by reference, so it has to run while this function is
    // still waiting.
    bool done = false, success = false;
    QVariant data;
    UploadFile::uploadFileWithFilePath(path, QStringLiteral("message"), {{QStringLiteral("filename"), QStringLiteral("pic_9_u1_iOS.png")}},
        [&](bool ok, int, const std::optional<QString> &, const QVariant &reply, const QVariantMap &) {
            done = true;
            success = ok;
            data = reply;
        });
    // Keeps the event loop running, which the reply needs to arrive. success is looked at only
    // afterwards, as it is false until the callback has run.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(success);
    QCOMPARE(fetch(data.toMap().value(QStringLiteral("URL")).toString()), QByteArray("picture from the application"));
}

// Name and content disagree on purpose: a .png name holds a JPEG picture, and an .aac name holds
// data to be served as audio/mp4. The expected type follows the bytes, not the suffix.
void TestCampusSimFiles::uploadsAreServedBackAtTheirAddress_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("type");
    QByteArray jpeg;
    {
        QImage image(30, 24, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
    }
    // The length is given because the text holds zero bytes, at which a constructor without it
    // would stop: 4 + 12 + 12 = 28. The literal is split after \x1c since the f of ftyp is a hex
    // digit and would be drawn into the escape.
    QByteArray clip("\0\0\0\x1c" "ftypM4A \0\0\x02\0" "M4A isomiso2", 28);
    clip += QByteArray("\0\0\0\x08" "free", 8);
    QTest::newRow("picture of a negative number") << QStringLiteral("pic_-1234_u1_iOS.png") << jpeg
                                                 << QByteArray("image/jpeg");
    QTest::newRow("voice clip") << QStringLiteral("audio_-99_iOS.aac") << clip << QByteArray("audio/mp4");
}

// Uploads twice under one name before fetching the first address, so an overwritten file would
// show up as the content with "more" at its end.
void TestCampusSimFiles::uploadsAreServedBackAtTheirAddress()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, type);
    // As the chat uploads its pictures and clips: service "message", then the name.
    const QString url = upload(QStringLiteral("message/") + fileName, content);
    const QString again = upload(QStringLiteral("message/") + fileName, content + "more");
    // The name must survive whole at the end of the address, including the minus sign of a
    // negative number.
    QVERIFY2(url.endsWith(fileName), qPrintable(url));
    // Each upload keeps an address of its own, even under the same name.
    QVERIFY(url != again);
    QByteArray served;
    QCOMPARE(fetch(url, &served), content);
    QCOMPARE(served, type);
}

// Runs two servers one after the other on the same folder, and compares what the second one serves
// with what the first one took.
void TestCampusSimFiles::uploadsOutliveARestartInTheirFolder()
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("files"));
    QByteArray png;
    {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Declared after root, so that on an early return the process object goes before the folder is
    // removed.
    TiedProcess first;
    const quint16 firstPort = freePort();
    // The folder is not created here. The server has to make it, and with it the upload folder
    // into which the stray file is written below.
    QVERIFY(startSim(first, firstPort, {QStringLiteral("--uploads"), folder}));
    const QString picture = upload(QStringLiteral("message/pic_1_u2021010001_iOS.png"), png, firstPort);
    const QString head = upload(QStringLiteral("HEAD_IMG/pic_2_u2021010001_iOS.png"), "head bytes", firstPort);
    // The service decides the address: message files go under /upload/, head images under
    // /HEAD_IMG/.
    QVERIFY(picture.startsWith(QLatin1String("/upload/")) && head.startsWith(QLatin1String("/HEAD_IMG/")));
    QByteArray type;
    QCOMPARE(fetch(picture, &type, firstPort), png);
    QCOMPARE(type, QByteArray("image/png"));
    // Files of the folder that no upload wrote there are not served: a name of another
    // shape, and a link to a file outside.
    QFile stray(QDir(folder).filePath(QStringLiteral("upload/stray.png")));
    // write() returns the number of bytes, so a short write fails here and not as a puzzling
    // difference later.
    QVERIFY(stray.open(QIODevice::WriteOnly) && stray.write(png) == png.size());
    stray.close();
    QFile outside(root.filePath(QStringLiteral("outside.png")));
    QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write(png) == png.size());
    outside.close();
    // The name begins with a number and an underscore, unlike stray.png, so this file has to be
    // turned down for being a link and not for its name.
    QVERIFY(outside.link(QDir(folder).filePath(QStringLiteral("upload/90_link.png"))));

    // Started again on another port, as scripts/run does, on the same folder.
    TiedProcess second;
    const quint16 secondPort = freePort();
    // Stopped only after secondPort was drawn. The first server still held its port at that
    // moment, so the two ports differ.
    stop(first);
    QVERIFY(startSim(second, secondPort, {QStringLiteral("--uploads"), folder}));
    // The second server never saw this upload, so both the bytes and the type must come from what
    // lies in the folder.
    QCOMPARE(fetch(picture, &type, secondPort), png);
    QCOMPARE(type, QByteArray("image/png"));
    QCOMPARE(fetch(head, nullptr, secondPort), QByteArray("head bytes"));
    QCOMPARE(fetch(QStringLiteral("/upload/stray.png"), nullptr, secondPort), QByteArray());
    QCOMPARE(fetch(QStringLiteral("/upload/90_link.png"), nullptr, secondPort), QByteArray());
    // A new upload takes an address of its own; the kept ones keep their bytes.
    const QString later = upload(QStringLiteral("message/pic_1_u2021010001_iOS.png"), "later bytes", secondPort);
    QVERIFY(!later.isEmpty());
    // The name is the same as that of the first picture, so a restarted server must not begin
    // again with addresses that the folder already holds.
    QVERIFY(later != picture && later != head);
    QCOMPARE(fetch(later, nullptr, secondPort), QByteArray("later bytes"));
    QCOMPARE(fetch(picture, nullptr, secondPort), png);
    stop(second);
}

// The first five rows vary the save path and the last two the name given in the file part, as
// either can supply the stored name.
void TestCampusSimFiles::uploadNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<QString>("partFileName");
    QTest::newRow("parent folders in the save path") << "message/../../outside.png" << "fileName";
    QTest::newRow("a save path that climbs first") << "../../HEAD_IMG/../outside.png" << "fileName";
    QTest::newRow("backslashes") << "message/..\\..\\outside.png" << "fileName";
    QTest::newRow("a name of two dots") << "HEAD_IMG/.." << "fileName";
    QTest::newRow("no name") << "HEAD_IMG/" << "fileName";
    QTest::newRow("the file part's name climbs") << "message" << "../../outside.png";
    QTest::newRow("an absolute file part name") << "message" << "/tmp/outside.png";
}

// No row is refused. Each upload must be taken, served at its address and add exactly one file,
// which is found by listing the folder before and after.
void TestCampusSimFiles::uploadNamesStayInTheirFolder()
{
    QFETCH(QString, savePath);
    QFETCH(QString, partFileName);
    // One server with an uploads folder serves every row.
    if (m_keptSim.state() == QProcess::NotRunning) {
        m_keptPort = freePort();
        QVERIFY(startSim(m_keptSim, m_keptPort, {QStringLiteral("--uploads"), m_keptRoot.filePath(QStringLiteral("files"))}));
    }
    // Lists from m_keptRoot and not from the files folder inside it, so a file that climbs out is
    // seen too: files/upload/../../outside.png would appear as outside.png. Hidden files are
    // included.
    const auto written = [this] {
        QStringList paths;
        QDirIterator files(m_keptRoot.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths.append(QDir(m_keptRoot.path()).relativeFilePath(files.next()));
        paths.sort();
        return paths;
    };
    // Taken before the upload, and it holds the files of earlier rows, because the rows share one
    // folder.
    QStringList expected = written();
    const QString url = upload(savePath, "bytes", m_keptPort, partFileName);
    QVERIFY(!url.isEmpty());
    QCOMPARE(fetch(url, nullptr, m_keptPort), QByteArray("bytes"));
    // The one file written is the upload's, right inside its folder of the kept files.
    expected.append(QStringLiteral("files") + url);
    // written() returns a sorted list, and the appended path need not belong at its end.
    expected.sort();
    QCOMPARE(written(), expected);
}

void TestCampusSimFiles::albumWithoutPicturesGetsSamples_data()
{
    QTest::addColumn<bool>("made"); // the folder is there before the server starts
    QTest::addColumn<QStringList>("kept"); // and holds these files
    QTest::addColumn<bool>("filled");
    QTest::newRow("no folder yet") << false << QStringList() << true;
    QTest::newRow("an empty folder") << true << QStringList() << true;
    QTest::newRow("a picture of the user's") << true << QStringList{QStringLiteral("mine.png")} << false;
    QTest::newRow("only a hidden file") << true << QStringList{QStringLiteral(".hidden")} << false;
}

// Gives each row a server of its own, because the album is looked at when the server starts.
// Samples must appear only where the folder held nothing at all, and a hidden file is enough to
// keep them out.
void TestCampusSimFiles::albumWithoutPicturesGetsSamples()
{
    QFETCH(bool, made);
    QFETCH(QStringList, kept);
    QFETCH(bool, filled);
    QTemporaryDir root;
    const QDir album(root.filePath(QStringLiteral("album")));
    // Rows with files to keep also set made, as QFile does not create a missing folder.
    if (made)
        QVERIFY(QDir().mkpath(album.path()));
    for (const QString &name : kept) {
        QFile file(album.filePath(name));
        // "the user's own" is 14 bytes long, so a short write fails the setup.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's own") == 14);
    }
    TiedProcess sim;
    QVERIFY(startSim(sim, freePort(), {QStringLiteral("--album"), album.path()}));
    // Ready once it listens: what it writes into the album is written by then.
    const QStringList names = album.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    stop(sim);
    if (!filled) {
        QCOMPARE(names, kept);
        for (const QString &name : kept) {
            QFile file(album.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("the user's own"));
        }
        return;
    }
    // In name order, as entryList() sorted them. Hidden files were listed too, so nothing else may
    // be left in the folder.
    QCOMPARE(names, (QStringList{"campus.png", "lake-at-dusk.png", "meadow.png", "pattern.png", "portrait.png"}));
    for (const QString &name : names) {
        // Naming the format makes a picture of another kind fail even if its name ends in .png.
        const QImage picture(album.filePath(name), "PNG");
        QVERIFY2(!picture.isNull(), qPrintable(name));
        // A picture worth picking: large enough to send or to crop to a head image, and
        // drawn, not one flat colour.
        QVERIFY2(qMin(picture.width(), picture.height()) >= 400, qPrintable(name));
        // Samples every 16th pixel in both directions. A picture of 400 by 400 gives 25 * 25 = 625
        // samples, among which at least 20 colours must occur.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 16)
            for (int x = 0; x < picture.width(); x += 16)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() >= 20, qPrintable(name));
    }
}

QTEST_MAIN(TestCampusSimFiles)
#include "tst_campussim_files.moc"
