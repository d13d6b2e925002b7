#pragma once

#include "server-double/CampusServerDouble.h"

#include <QByteArray>
#include <QSet>
#include <QString>

class SampleData;

// What the local campus server serves under "/fe": the sample university's pictures
// and pages, QR codes drawn when first asked for, and uploads ("/fe/FileServlet"),
// served back from memory and, with an uploads folder, kept there across runs.
class CampusFiles
{
public:
    CampusFiles(const SampleData &data, CampusServerDouble &server, const QString &uploadsFolder);

    // Serves what earlier runs kept, then the sample's own pictures and pages.
    void publish();
    // Serves the QR picture of the ticket at the path (drawn once); false when it cannot be drawn.
    bool serveQrCode(const QString &path, const QString &ticket);
    // Takes an upload of the file servlet; the reply names where it is served.
    QByteArray storeUpload(const CampusServerDouble::Upload &upload);

private:
    void publishPictures();
    // The pictures and pages of the public accounts' past mass messages.
    void publishMassPictures();
    // Serves an uploaded file's bytes at the path, with the type they show.
    void serveUpload(const QString &path, const QByteArray &content);
    // Writes an upload into the uploads folder (when there is one), and serves what
    // earlier runs wrote there, numbering new uploads after theirs.
    void keepUpload(const QString &folder, const QString &fileName, const QByteArray &content);
    void serveKeptUploads();

    const SampleData &m_data;
    CampusServerDouble &m_server;
    QString m_uploadsFolder;
    quint64 m_uploadSeq = 0;
    QSet<QString> m_qrCodes; // paths of the QR pictures drawn
};
