#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

// The push engine: the MQTT subscription on which the campus server delivers new
// messages and commands.
class MsgEngine : public QObject
{
    Q_OBJECT
public:
    explicit MsgEngine(QObject *parent = nullptr);

    QString msgServerName() const;
    void setMsgServerName(const QString &name);
    QString msgServerPort() const;
    void setMsgServerPort(const QString &port);

private:
    mutable QMutex m_mutex;
    QString m_msgServerName;
    QString m_msgServerPort;
};
