// Giving memory back: a reply parsed into the library's buffers, with its directory left
// there and read row by row, holds its memory in a few large blocks, which stop being
// resident as soon as the reply is let go; nothing has to be handed back by hand. With
// the allocator's thresholds fixed, those large blocks freed do not make the heaps of
// other threads keep what is freed in them later.

#include "base/ParsedJson.h"
#include "base/Process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
qint64 residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1);
}
} // namespace

class TestFreeMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVariantList rows;
        for (int i = 0; i < 20000; ++i)
            rows.append(QVariantMap{{"PK_ID", QStringLiteral("unit%1_u%2").arg(i % 200).arg(i)},
                {"NAME", QStringLiteral("王伟%1").arg(i)}, {"PROF_NAME", "计算机科学与技术"}, {"OPERATE", "U"},
                {"HEAD_IMG", QStringLiteral("/fe/head/u%1.png").arg(i)}, {"UPDATE_TIME", "20240301080000000"}});
        m_reply
            = QJsonDocument(QJsonObject::fromVariantMap({{"data", QVariantMap{{"txl", QVariantMap{{"updates", rows}}}}}}))
                  .toJson(QJsonDocument::Compact);
    }

    void parsedReplyGoesBack()
    {
#ifdef XINGYUAN_SANITIZE
        QSKIP("the sanitizer's allocator stands in for the C library's, whose memory this measures");
#endif
        const qint64 before = residentBytes();
        QVERIFY(readAndLetGo());
        const qint64 after = residentBytes();
        QVERIFY2(after - before < 2 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB still resident after the reply went").arg(megabytes(after - before))));
    }

    // What a thread's heap held is given back once freed, also after a reply of
    // megabytes went: the network thread's pieces of the next reply, the store
    // thread's runs of rows made ready to bind.
    void laterBlocksGoBack_data()
    {
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("blocks");
        QTest::newRow("pieces of a reply") << 2 * 1024 * 1024 << 8;
        QTest::newRow("runs of rows to bind") << 256 * 1024 << 40;
    }

    void laterBlocksGoBack()
    {
#ifndef __GLIBC__
        QSKIP("the C library's own allocator keeps no heaps per thread");
#endif
#ifdef XINGYUAN_SANITIZE
        QSKIP("the sanitizer's allocator stands in for the C library's, whose memory this measures");
#endif
        QFETCH(int, blockBytes);
        QFETCH(int, blocks);
        Process::fixAllocatorThresholds(); // as the request road does when it is made
        const qint64 before = residentBytes();
        QVERIFY(readAndLetGo());
        // Made on a thread of their own and freed on this one, as a reply's pieces go
        // from the network thread to the main thread.
        std::vector<char *> made(size_t(blocks), nullptr);
        std::thread([&made, blockBytes] {
            for (char *&block : made) {
                block = static_cast<char *>(std::malloc(size_t(blockBytes)));
                if (block)
                    std::memset(block, 1, size_t(blockBytes)); // touched, so resident
            }
        }).join();
        const qint64 held = residentBytes();
        for (char *block : made)
            std::free(block);
        const qint64 after = residentBytes();
        QVERIFY2(held - before > qint64(blocks) * blockBytes / 2, "the blocks were never resident");
        QVERIFY2(after - before < 2 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB still resident after the reply and the blocks were freed")
                                .arg(megabytes(after - before))));
    }

private:
    // Reads the reply and lets it go on a thread of its own, as the request road's
    // store thread does (a heap of small blocks freed there would stay resident).
    bool readAndLetGo() const
    {
        bool read = false;
        std::thread([this, &read] {
            const QByteArray &text = m_reply;
            QByteArray buffer = text;
            ParsedJson::List kept;
            if (!ParsedJson::readObject(buffer, {"data", "txl", "updates"}, &kept) || !kept.isValid())
                return;
            // Every row read from the document, as the directory's load reads them.
            qsizetype bytes = 0;
            QVarLengthArray<ParsedJson::Field, 24> fields;
            for (const ParsedJson::Value &row : kept.value.elements()) {
                row.fields(fields);
                for (const ParsedJson::Field &field : fields)
                    bytes += qsizetype(field.value.text().size());
            }
            read = bytes > text.size() / 2;
        }).join();
        return read;
    }

    QByteArray m_reply;
};

QTEST_GUILESS_MAIN(TestFreeMemory)
#include "tst_freememory.moc"
