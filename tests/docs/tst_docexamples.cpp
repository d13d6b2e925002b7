// The examples of docs/architecture.md are code of the house: one that names a file of
// the application shows that file's code as it stands there, any other is compiled
// here, and the test checks that the page still shows each as it stands, so neither
// drifts.

#include "widgets/screen/Routes.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// ---- the page's examples that are not the application's own code, as they stand on it ----

// Any feature: the chat with a person of the directory, on the main stack.
void openChatWith(const Contact &person) { Routes::push(Routes::chat(ChatTarget::person(person)), true); }

// ---- the check ----

class TestDocExamples : public QObject
{
    Q_OBJECT

private slots:
    // A block whose first line names a file of the application ("// data/roads/GroupRoads.cpp:
    // ...") shows that file's code as it stands; any other is compiled here.
    void everyExampleOfThePageIsCodeOfTheHouse()
    {
        const QString root = qEnvironmentVariable("XINGYUAN_SOURCE_DIR");
        const auto read = [&root](const QString &path) {
            QFile file(root + QLatin1Char('/') + path);
            return file.open(QIODevice::ReadOnly) ? std::optional<QString>(QString::fromUtf8(file.readAll()))
                                                  : std::nullopt;
        };
        const std::optional<QString> page = read(QStringLiteral("docs/architecture.md"));
        const std::optional<QString> compiled = read(QStringLiteral("tests/docs/tst_docexamples.cpp"));
        QVERIFY(page && compiled);

        static const QRegularExpression block(QStringLiteral("```cpp\\n(.*?)```"),
                                              QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression named(QStringLiteral("^// ([\\w/]+\\.(?:cpp|h)): [^\\n]*\\n"));
        int examples = 0;
        int shown = 0;
        for (const QRegularExpressionMatch &m : block.globalMatch(*page)) {
            ++examples;
            const QString example = m.captured(1);
            const QRegularExpressionMatch source = named.match(example);
            if (!source.hasMatch()) {
                QVERIFY2(compiled->contains(example), qPrintable(QStringLiteral("not compiled here:\n") + example));
                continue;
            }
            ++shown;
            const std::optional<QString> code = read(source.captured(1));
            QVERIFY2(code, qPrintable(QStringLiteral("no such file: ") + source.captured(1)));
            const QString body = example.mid(source.capturedLength());
            QVERIFY2(code->contains(body),
                     qPrintable(QStringLiteral("not as it stands in %1:\n%2").arg(source.captured(1), body)));
        }
        QVERIFY(examples > shown && shown > 0);
    }
};

QTEST_GUILESS_MAIN(TestDocExamples)
#include "tst_docexamples.moc"
