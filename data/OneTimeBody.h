#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be read once only. Qt's HTTP layer sends a request again by
// itself when its connection closes before any reply (a kept-alive connection the
// server has just closed, or a server that read the request and went away), so one
// "sendMessage" or one uploaded picture could reach the server twice. Before it sends
// again it asks the body to start over; this one cannot, and the reply then fails
// (ContentReSendError) as a transport failure instead. Posted with
// DoNotBufferUploadDataAttribute and a Content-Length header, so that Qt keeps no copy
// of its own to send again from. Opened for reading at construction.
class OneTimeBody : public QIODevice
{
public:
    explicit OneTimeBody(QByteArray bytes, QObject *parent = nullptr);

    bool isSequential() const override;
    qint64 bytesAvailable() const override;
    bool reset() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    const QByteArray m_bytes;
    qint64 m_read = 0;
};
