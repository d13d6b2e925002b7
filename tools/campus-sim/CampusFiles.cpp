// What the local campus server serves under "/fe".

#include "CampusFiles.h"

#include "CampusSim.h"
#include "PictureMaker.h"
#include "SampleData.h"
#include "SimSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

#include <algorithm>

using SimText::str;

namespace {
// The folders of uploads under "/fe", and in the uploads folder alike.
const QString kHeadImages = QStringLiteral("HEAD_IMG");
const QString kUploads = QStringLiteral("upload");

// An upload's file name: its number, "_" and the name it came with, made safe. Only
// such names are written or read in the uploads folder: without a separator and with
// the number first, none of them leads out of its folder.
const QRegularExpression &uploadName()
{
    static const QRegularExpression name(QStringLiteral("^([0-9]+)_[A-Za-z0-9._-]*$"));
    return name;
}
} // namespace

CampusFiles::CampusFiles(const SampleData &data, CampusServerDouble &server, const QString &uploadsFolder)
    : m_data(data), m_server(server), m_uploadsFolder(uploadsFolder)
{
}

void CampusFiles::publish()
{
    serveKeptUploads();
    publishPictures();
    publishMassPictures();
}

bool CampusFiles::serveQrCode(const QString &path, const QString &ticket)
{
    // Drawn once, then served like any other file.
    if (m_qrCodes.contains(path))
        return true;
    const QByteArray picture = PictureMaker::qrCode(ticket);
    if (picture.isEmpty())
        return false;
    m_server.setFile(path, picture, "image/png");
    m_qrCodes.insert(path);
    return true;
}

QByteArray CampusFiles::storeUpload(const CampusServerDouble::Upload &upload)
{
    // The file servlet reads the file part's content type from the part's headers;
    // its clients send an empty one ("Content-Type: "). A part without that header
    // is refused.
    if (!upload.fileHeader("Content-Type")) {
        qCWarning(lcSim) << "upload refused: the file part has no Content-Type header";
        return QJsonDocument(QJsonObject{{QStringLiteral("STATUS"), QStringLiteral("FAILED")}}).toJson(QJsonDocument::Compact);
    }
    // Uploaded files are served back under /fe, and kept in the uploads folder when
    // there is one. The save path names the service ("HEAD_IMG" for head images) and
    // the file.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    const QString savePath = upload.fields.value(QStringLiteral("SavePath"));
    QString name = savePath.contains(QLatin1Char('/')) ? savePath.section(QLatin1Char('/'), -1)
                                                       : upload.fileName.section(QLatin1Char('/'), -1);
    name.replace(unsafe, QStringLiteral("_"));
    const QString service = savePath.section(QLatin1Char('/'), 0, 0);
    const QString folder = service == kHeadImages ? kHeadImages : kUploads;
    const QString fileName = QStringLiteral("%1_%2").arg(++m_uploadSeq).arg(name);
    const QString path = QStringLiteral("/%1/%2").arg(folder, fileName);
    serveUpload(path, upload.fileContent);
    keepUpload(folder, fileName, upload.fileContent);
    const QJsonObject reply{{QStringLiteral("STATUS"), QStringLiteral("SUCCEED")}, {QStringLiteral("URL"), path}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void CampusFiles::serveUpload(const QString &path, const QByteArray &content)
{
    // Served with the type its bytes show: a picture named ".png" may hold a JPEG,
    // and a voice clip named ".aac" is an MPEG-4 file.
    const QMimeType type = QMimeDatabase().mimeTypeForData(content);
    m_server.setFile(path, content, type.name().toLatin1());
}

void CampusFiles::keepUpload(const QString &folder, const QString &fileName, const QByteArray &content)
{
    if (m_uploadsFolder.isEmpty())
        return;
    if (!uploadName().match(fileName).hasMatch()) {
        qCWarning(lcSim) << "uploads: not kept, an unsafe name" << fileName;
        return;
    }
    const QDir dir(QDir(m_uploadsFolder).filePath(folder));
    QSaveFile file(dir.filePath(fileName));
    if (!dir.mkpath(QStringLiteral(".")) || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit())
        qCWarning(lcSim) << "uploads: cannot keep" << file.fileName() << file.errorString();
}

void CampusFiles::serveKeptUploads()
{
    if (m_uploadsFolder.isEmpty())
        return;
    int served = 0;
    for (const QString &folder : {kHeadImages, kUploads}) {
        const QDir dir(QDir(m_uploadsFolder).filePath(folder));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            const QRegularExpressionMatch name = uploadName().match(info.fileName());
            QFile file(info.filePath());
            if (!name.hasMatch() || !file.open(QIODevice::ReadOnly)) {
                qCWarning(lcSim) << "uploads: skipped" << info.filePath();
                continue;
            }
            serveUpload(QStringLiteral("/%1/%2").arg(folder, info.fileName()), file.readAll());
            // New uploads never take the number, and so the address, of a kept one.
            m_uploadSeq = std::max(m_uploadSeq, name.captured(1).toULongLong());
            ++served;
        }
    }
    qCInfo(lcSim) << "uploads: serving" << served << "kept in" << m_uploadsFolder;
}

void CampusFiles::publishPictures()
{
    for (const SampleData::Person &p : m_data.people())
        m_server.setFile(SampleData::headImagePath(p.id), PictureMaker::badge(p.name.right(1), p.id), "image/png");
    for (const SampleData::Group &g : m_data.groups())
        m_server.setFile(SampleData::headImagePath(g.id), PictureMaker::badge(g.name.left(1), g.id), "image/png");
    m_server.setFile(QStringLiteral("/head/defaultheadimg.png"), PictureMaker::badge(QString(), QString()),
                     "image/png");
    for (const QVariant &v : m_data.apps()) {
        const QVariantMap app = v.toMap();
        m_server.setFile(str(app, "headImg"), PictureMaker::badge(str(app, "appName").left(1), str(app, "appId")),
                         "image/png");
        const QString page = str(app, "indexUrl").section(QLatin1Char('?'), 0, 0);
        if (page.isEmpty())
            continue;
        // An app with a page of its own serves it; the others get a plain start page.
        QFile own(QStringLiteral(":/campus-sim/pages/%1").arg(page.section(QLatin1Char('/'), -1)));
        m_server.setFile(page, own.open(QIODevice::ReadOnly) ? own.readAll() : PictureMaker::page(str(app, "appName")),
                         "text/html; charset=utf-8");
    }
    // A news article from outside the campus: the pages link to it under the server's
    // other name, where the application answers none of its calls.
    QFile article(QStringLiteral(":/campus-sim/pages/article.html"));
    if (article.open(QIODevice::ReadOnly))
        m_server.setFile(QStringLiteral("/articles/campus-news.html"), article.readAll(), "text/html; charset=utf-8");
    // The campus's sign-in for web applications: it shows the OpenId it was given.
    m_server.setPage(QStringLiteral("/connect/oauth2/authorize"), [](const CampusServerDouble::PageRequest &request) {
        const QString remark = QUrlQuery(request.url).queryItemValue(QStringLiteral("REMARK"), QUrl::FullyDecoded);
        const QString shown = remark.isEmpty() ? QStringLiteral("（没有收到 REMARK）") : remark;
        return QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                              "<title>授权登录</title></head><body style=\"font-family: sans-serif; padding: 14px\">"
                              "<h1 style=\"font-size: 18px\">授权登录</h1><p>收到的 REMARK：</p>"
                              "<p id=\"remark\" style=\"word-break: break-all\">%1</p></body></html>")
            .arg(shown.toHtmlEscaped())
            .toUtf8();
    });
    // Each app's QR code, for trying the scan screen with --camera-images.
    for (const QVariant &v : m_data.apps()) {
        const QString appId = str(v.toMap(), "appId");
        serveQrCode(CampusSim::appQrCodePath(appId), CampusSim::appTicketOf(appId));
    }
    for (const QString &kind : {QStringLiteral("news"), QStringLiteral("reports")}) {
        for (const QVariant &v : m_data.articles(kind)) {
            const QVariantMap entry = v.toMap();
            const QString id = str(entry, "id");
            m_server.setFile(QStringLiteral("/articles/%1.png").arg(id), PictureMaker::cover(str(entry, "Title"), id),
                             "image/png");
            m_server.setFile(QStringLiteral("/articles/%1.html").arg(id),
                             PictureMaker::article(str(entry, "Title"), str(entry, "Description")),
                             "text/html; charset=utf-8");
        }
    }
    // The pictures and pages of the public accounts' messages and menus.
    for (const SampleData::SignInPush &push : m_data.signInPushes()) {
        const QVariantMap content = push.content;
        for (const QVariant &a : content.value(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList()) {
            const QVariantMap article = a.toMap();
            m_server.setFile(str(article, "PicUrl"), PictureMaker::badge(str(article, "Title").left(2), str(article, "Url")),
                             "image/png");
            m_server.setFile(str(article, "Url"), PictureMaker::page(str(article, "Title")), "text/html; charset=utf-8");
        }
        const QVariantMap link = content.value(QStringLiteral("url")).toMap();
        if (!link.isEmpty())
            m_server.setFile(str(link, "url"), PictureMaker::page(str(link, "title")), "text/html; charset=utf-8");
    }
    for (const QVariant &v : m_data.apps()) {
        QVariantList entries = m_data.menuOf(str(v.toMap(), "appId")).value(QStringLiteral("button")).toList();
        for (int i = 0; i < entries.size(); ++i) {
            const QVariantMap entry = entries.at(i).toMap();
            entries.append(entry.value(QStringLiteral("sub_button")).toList());
            if (str(entry, "type") == QLatin1String("view"))
                m_server.setFile(str(entry, "url"), PictureMaker::page(str(entry, "name")), "text/html; charset=utf-8");
        }
    }
    const QString weatherPic = str(m_data.weather(m_data.defaultCity()), "weatherPic");
    if (!weatherPic.isEmpty())
        m_server.setFile(weatherPic, PictureMaker::sun(), "image/png");
}

void CampusFiles::publishMassPictures()
{
    for (const QVariant &v : m_data.apps()) {
        for (const QVariantMap &content : m_data.massMessagesOf(str(v.toMap(), "appId"))) {
            const QVariantList articles =
                content.value(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList();
            for (const QVariant &a : articles) {
                const QVariantMap article = a.toMap();
                m_server.setFile(str(article, "PicUrl"),
                                 PictureMaker::badge(str(article, "Title").left(2), str(article, "Url")), "image/png");
                m_server.setFile(str(article, "Url"), PictureMaker::page(str(article, "Title")),
                                 "text/html; charset=utf-8");
            }
            if (str(content, "mediaType") == QLatin1String("picture"))
                m_server.setFile(str(content, "url"), PictureMaker::cover(QStringLiteral("星园"), str(content, "url")),
                                 "image/png");
        }
    }
}
