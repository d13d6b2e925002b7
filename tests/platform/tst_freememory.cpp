// Giving memory back: a reply parsed into the library's buffers, with its directory left
// there and read row by row, holds its memory in a few large blocks, which stop being
// resident as soon as the reply is let go; nothing has to be handed back by hand.

#include "platform/ParsedJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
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
    void parsedReplyGoesBack()
    {
#ifdef XINGYUAN_SANITIZE
        QSKIP("the sanitizer's allocator stands in for the C library's, whose memory this measures");
#endif
        QVariantList rows;
        for (int i = 0; i < 20000; ++i)
            rows.append(QVariantMap{{"PK_ID", QStringLiteral("unit%1_u%2").arg(i % 200).arg(i)},
                {"NAME", QStringLiteral("王伟%1").arg(i)}, {"PROF_NAME", "计算机科学与技术"}, {"OPERATE", "U"},
                {"HEAD_IMG", QStringLiteral("/fe/head/u%1.png").arg(i)}, {"UPDATE_TIME", "20240301080000000"}});
        const QByteArray text
            = QJsonDocument(QJsonObject::fromVariantMap({{"data", QVariantMap{{"txl", QVariantMap{{"updates", rows}}}}}}))
                  .toJson(QJsonDocument::Compact);
        rows.clear();

        const qint64 before = residentBytes();
        // Read and let go on a thread of its own, as the request road's store thread
        // does (a heap of small blocks freed there would stay resident).
        bool read = false;
        std::thread([&text, &read] {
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
        QVERIFY(read);
        const qint64 after = residentBytes();
        QVERIFY2(after - before < 2 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB still resident after the reply went").arg(megabytes(after - before))));
    }
};

QTEST_GUILESS_MAIN(TestFreeMemory)
#include "tst_freememory.moc"
