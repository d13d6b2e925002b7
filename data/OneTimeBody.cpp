/*
 * Hands out a byte array once from front to back: m_read only grows, and reset refuses to take it
 * back.
 */
#include "data/OneTimeBody.h"

#include <algorithm>
#include <cstring>

OneTimeBody::OneTimeBody(QByteArray bytes, QObject *parent)
    : QIODevice(parent)
    , m_bytes(std::move(bytes))
{
    open(QIODevice::ReadOnly);
}

bool OneTimeBody::isSequential() const
{
    return true;
}

qint64 OneTimeBody::bytesAvailable() const
{
    // The base class adds what it has read ahead into its buffer, which m_read already counts as
    // gone.
    return m_bytes.size() - m_read + QIODevice::bytesAvailable();
}

bool OneTimeBody::reset()
{
    return false;
}

qint64 OneTimeBody::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
    std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
    m_read += count;
    return count;
}

qint64 OneTimeBody::writeData(const char *, qint64)
{
    return -1;
}
