#pragma once

#include "data/ServerEngine.h"

#include <QString>
#include <QVariantMap>

// Puts a local file on the campus server's file servlet by a plain multipart POST
// (no envelope, no cipher). The server answers with the stored file's address. Each
// call sends the file at most once: a connection that closes before the servlet
// answers fails the upload rather than letting Qt send it again by itself, since the
// servlet would store it twice.
class UploadFile
{
public:
    // The callback runs once, on the main thread: (true, 1, "上传成功", the reply
    // object with "URL", params) when the reply's "STATUS" is "SUCCEED", else
    // (false, -1, "上传失败", nothing, params). params' "filename" names the file on
    // the server and must be a plain name; a missing local file or a name that is
    // not plain fails before anything is sent.
    static void uploadFileWithFilePath(const QString &filePath, const QString &servicePath, const QVariantMap &params,
                                       ServerEngine::ReplyCallback callback);
    // The file servlet: the configured file-engine URL followed by "/FileServlet".
    static QString uploadUrl();
    static bool isPlainFileName(const QString &name);

    UploadFile() = delete;
};
