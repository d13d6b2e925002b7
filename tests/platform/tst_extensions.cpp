#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/StringPlugins.h"
#include "platform/ColorExtension.h"
#include "platform/ImageMultiFormat.h"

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

    // Local times worked out from the hours kept are those of the time zone read for
    // each time: on both sides of a change of offset, and after the zone itself changes,
    // once the minute the hours are kept for has passed or at once on the signal.
    void keptHoursFollowAChangeOfZone_data()
    {
        QTest::addColumn<QByteArray>("first"); // a zone without changes of offset
        QTest::addColumn<QByteArray>("second");
        // Berlin's rules without the time-zone files: +1, +2 from the last Sunday of March
        // 02:00 to the last Sunday of October 03:00.
        const QByteArray berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
        QTest::newRow("UTC to Berlin") << QByteArray("UTC0") << berlin;
        QTest::newRow("Beijing to half-hour offset") << QByteArray("<+08>-8") << QByteArray("<+0530>-5:30");
        QTest::newRow("half-hour offset to Berlin") << QByteArray("<+0530>-5:30") << berlin;
    }

    void keptHoursFollowAChangeOfZone()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        const QByteArray before = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qint64 steady = 1000;
        Clock::setSteadyProvider([&steady] { return steady; });
        const auto restore = qScopeGuard([&] {
            Clock::reset();
            if (hadZone)
                qputenv("TZ", before);
            else
                qunsetenv("TZ");
            DatePlugins::timeZoneChanged();
        });
        // Local times around Berlin's changes of 2024 (a gap in March, an hour passed twice
        // in October) and far from them, and moments at the same figures in UTC.
        QList<QPair<QDate, QTime>> locals;
        for (const QDate day : {QDate(2024, 3, 1), QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(1970, 1, 1)})
            for (int hour : {0, 1, 2, 3, 23})
                for (const QTime time : {QTime(hour, 0), QTime(hour, 30, 15, 123), QTime(hour, 59, 59, 999)})
                    locals.append({day, time});
        QList<qint64> moments;
        for (const auto &[day, time] : std::as_const(locals))
            moments.append(QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch());
        moments.append(-1);

        // What the zone in force says, read for each time. A local date reads the zone
        // again whenever its moment is asked for: what it says then is kept.
        struct Local
        {
            bool valid = false;
            qint64 msecs = 0;
            QDate date;
            QTime time;
            int offset = 0;
        };
        const auto localOf = [](const QDateTime &date) {
            return Local{date.isValid(), date.toMSecsSinceEpoch(), date.date(), date.time(), date.offsetFromUtc()};
        };
        struct Reading
        {
            QList<Local> ofLocals, ofMoments;
            QList<QDateTime> localDates; // of the moments, as older code makes them
        };
        const auto readEach = [&] {
            Reading r;
            for (const auto &[day, time] : std::as_const(locals))
                r.ofLocals.append(localOf(QDateTime(day, time, Qt::LocalTime)));
            for (qint64 msecs : std::as_const(moments)) {
                r.localDates.append(QDateTime::fromMSecsSinceEpoch(msecs));
                r.ofMoments.append(localOf(r.localDates.last()));
            }
            return r;
        };
        // `inForce`: the expected zone is the process's, so that a local time passed twice
        // may be either of its moments, as Qt itself may take either.
        const auto sameAs = [&](const Reading &expected, bool inForce) {
            for (qsizetype i = 0; i < locals.size(); ++i) {
                const auto &[day, time] = locals.at(i);
                const Local want = expected.ofLocals.at(i);
                const Local got = localOf(DatePlugins::localDateTime(day, time));
                const QString what = day.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString(Qt::ISODateWithMs);
                QVERIFY2(got.valid == want.valid, qPrintable(what));
                // A time that a change of offset skips is no plain local time: Qt moves it.
                if (!want.valid || want.date != day || want.time != time)
                    continue;
                const QDateTime shown = QDateTime::fromMSecsSinceEpoch(got.msecs);
                QVERIFY2(got.msecs == want.msecs || (inForce && shown.date() == day && shown.time() == time),
                         qPrintable(what));
                QVERIFY2(got.date == day && got.time == time, qPrintable(what));
                const std::optional<qint64> msecs = DatePlugins::localMSecsSinceEpoch(day, time);
                QVERIFY2(!msecs || *msecs == got.msecs, qPrintable(what));
            }
            for (qsizetype i = 0; i < moments.size(); ++i) {
                const Local want = expected.ofMoments.at(i);
                const Local got = localOf(DatePlugins::localDateTime(moments.at(i)));
                const QString what = QString::number(moments.at(i));
                QVERIFY2(got.msecs == moments.at(i) && got.date == want.date && got.time == want.time
                             && got.offset == want.offset,
                         qPrintable(what));
                // A local date binds as its moment, where its hour is kept.
                const QDateTime local = expected.localDates.at(i);
                QVERIFY2(DatePlugins::msecsSinceEpoch(local) == moments.at(i)
                             || !DatePlugins::localMSecsSinceEpoch(local.date(), local.time()),
                         qPrintable(what));
            }
        };

        qputenv("TZ", first);
        DatePlugins::timeZoneChanged();
        const Reading inFirst = readEach();
        sameAs(inFirst, true);
        if (QTest::currentTestFailed())
            return;

        // The zone changes with no word of it: the hours looked up stay for their minute,
        // then the new zone's are looked up.
        qputenv("TZ", second);
        const Reading inSecond = readEach();
        steady += DatePlugins::kOffsetsKeptMs - 1;
        sameAs(inFirst, false);
        if (QTest::currentTestFailed())
            return;
        steady += 1;
        sameAs(inSecond, true);
        if (QTest::currentTestFailed())
            return;

        // Told at once, the hours are looked up again at once.
        qputenv("TZ", first);
        DatePlugins::timeZoneChanged();
        sameAs(inFirst, true);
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
