#include "data/MsgEngine.h"

MsgEngine::MsgEngine(QObject *parent) : QObject(parent) {}

QString MsgEngine::msgServerName() const
{
    QMutexLocker lock(&m_mutex);
    return m_msgServerName;
}

void MsgEngine::setMsgServerName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_msgServerName = name;
}

QString MsgEngine::msgServerPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_msgServerPort;
}

void MsgEngine::setMsgServerPort(const QString &port)
{
    QMutexLocker lock(&m_mutex);
    m_msgServerPort = port;
}
