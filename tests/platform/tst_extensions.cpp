#include "platform/ColorExtension.h"
#include "platform/DatePlugins.h"
#include "platform/ImageMultiFormat.h"
#include "platform/StringPlugins.h"

#include <QBuffer>
#include <QtTest>

namespace {
// PNG bytes of a w x h image, padded with a trailing chunk-free tail to reach a byte size.
QByteArray pngOfSize(int w, int h, qsizetype size = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (size > bytes.size())
        bytes.append(QByteArray(size - bytes.size(), '\0')); // decoders stop at IEND
    return bytes;
}
}

class TestExtensions : public QObject
{
    Q_OBJECT

private slots:
    void wireTimeStampRoundTrip()
    {
        const auto date = StringPlugins::dateFromString("20261214083015123");
        QVERIFY(date);
        QCOMPARE(date->date(), QDate(2026, 12, 14));
        QCOMPARE(date->time(), QTime(8, 30, 15, 123));
        QCOMPARE(date->timeSpec(), Qt::LocalTime);
        QCOMPARE(DatePlugins::stringFromDateDB(*date), QStringLiteral("20261214083015123"));
        QCOMPARE(StringPlugins::dateFromString("2026-12-14 08:30:15"), std::nullopt);
        QCOMPARE(StringPlugins::dateFromString("20261314083015123"), std::nullopt);
        QCOMPARE(StringPlugins::dateFromString(""), std::nullopt);
    }

    void displayTexts()
    {
        const QDateTime d(QDate(2026, 3, 5), QTime(9, 7, 2));
        QCOMPARE(DatePlugins::stringFromDateEx(d), QStringLiteral("03月05日 09:07"));
        QCOMPARE(DatePlugins::stringFromDate(d), QStringLiteral("2026-03-05 09:07:02"));
    }

    void md5AndContains()
    {
        QCOMPARE(StringPlugins::md5Hash(""), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(StringPlugins::md5Hash(QStringLiteral("星")),
                 QString::fromLatin1(QCryptographicHash::hash("\xe6\x98\x9f", QCryptographicHash::Md5).toHex()));
        QVERIFY(StringPlugins::containString("Abc", "bc"));
        QVERIFY(!StringPlugins::containString("abc", "A"));
        QVERIFY(!StringPlugins::containString("abc", ""));
    }

    void colours()
    {
        QCOMPARE(ColorExtension::colorWithHex(0xFF8800).rgba(), QColor(255, 136, 0).rgba());
        QCOMPARE(ColorExtension::colorWithHex(0x7F000000FF8800LL).rgba(), QColor(255, 136, 0).rgba());
        QCOMPARE(ColorExtension::Themecolor().rgb(), QColor(236, 109, 0).rgb());
        for (int i = 0; i < 500; ++i) {
            const QColor c = ColorExtension::colorWithRandom();
            QVERIFY(c.redF() < 1.0f && c.greenF() < 1.0f && c.blueF() < 1.0f);
        }
    }

    void base64Text()
    {
        const QString text(100, QLatin1Char('x'));
        const QString encoded = StringBase64::stringToBase64(text);
        QCOMPARE(encoded.size(), 136);
        QVERIFY(!encoded.contains(QLatin1Char('\n')));
        QCOMPARE(StringBase64::base64ToString(encoded), text);
        QCOMPARE(StringBase64::base64ToString("5pif\n5Zut"), QStringLiteral("星园"));
        QCOMPARE(StringBase64::base64ToString("//79"), QStringLiteral("(null)"));
    }

    void imageShrinkThreshold_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("just below") << 1280 << 960 << qsizetype(1049599) << QSize(1280, 960);
        QTest::newRow("at threshold") << 1280 << 960 << qsizetype(1049600) << QSize(640, 480);
        QTest::newRow("narrow is enlarged") << 320 << 480 << qsizetype(1049600) << QSize(640, 960);
    }
    void imageShrinkThreshold()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qsizetype, bytes);
        QFETCH(QSize, expected);
        const QByteArray data = pngOfSize(width, height, bytes);
        QCOMPARE(data.size(), bytes);
        const auto image = ImageMultiFormat::imageWithData(data);
        QVERIFY(image);
        QCOMPARE(image->size(), expected);
    }

    void imageEdgeCases()
    {
        QCOMPARE(ImageMultiFormat::imageWithData(QByteArray()), std::nullopt);
        QCOMPARE(ImageMultiFormat::imageWithData("not an image"), std::nullopt);
        QCOMPARE(ImageMultiFormat::exifOrientationToiOSOrientation(6), ImageMultiFormat::Orientation::Right);
        QCOMPARE(ImageMultiFormat::exifOrientationToiOSOrientation(9), ImageMultiFormat::Orientation::Up);
        const QImage wide(40, 20, QImage::Format_RGB32);
        QCOMPARE(ImageMultiFormat::applyOrientation(wide, ImageMultiFormat::Orientation::Right).size(), QSize(20, 40));
    }
};

QTEST_GUILESS_MAIN(TestExtensions)
#include "tst_extensions.moc"
