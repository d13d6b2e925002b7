// The rules of the web pages' bridge as pure functions: reading a bridge link, the
// hosts whose pages may use it, the authorize rewrite and the texts handed to a page.

#include "data/DataEngine.h"
#include "data/store/PublicAccountDao.h"
#include "public/WebBridge.h"
#include "store/StoreFixture.h"

#include <QJsonDocument>
#include <QtTest>

using WebBridge::Command;

// Qt Test keeps table cells as QVariant, so the enum must be a known metatype before it can serve
// as a column and be fetched again.
Q_DECLARE_METATYPE(WebBridge::Command)

class TestWebBridge : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Lays down the sources the trust rows draw on: the request server, the file engine, the
    // configured hosts and the stored accounts. The rewrite rows use the request server too, so
    // changing a host or port here means changing those tables.
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        StoreFixture::useFreshUser();
        DataEngine *hub = DataEngine::getInstance();
        hub->serverEngine()->setServerName(QStringLiteral("campus.xyu.edu.cn"));
        // Port 80 is the default of http, so an address has to match whether it spells the port
        // out or not.
        hub->serverEngine()->setServerPort(QStringLiteral("80"));
        hub->setFileEngineUrl(QStringLiteral("http://files.xyu.edu.cn:8080/fe"));
        // One entry with a port and one without, the latter in capitals, to cover matching by port
        // and regardless of case.
        hub->setTrustedWebHosts({QStringLiteral("partner.example:9000"), QStringLiteral("Portal.Example")});
        // Type 3 makes an account a web application whose indexUrl lends its host to the trusted
        // ones; type 1 does not. Only the host counts, as /other.html is accepted though the
        // stored address is /start.
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
            {QVariantMap{{"appId", "PUB_a"}, {"type", "3"}, {"indexUrl", "http://apps.xyu.edu.cn/start?uid=REAL_USER_ID"}},
             QVariantMap{{"appId", "PUB_b"}, {"type", "1"}, {"indexUrl", "http://news-account.example/"}}}));
    }

    // A link reads objc:command:argument:argument. In rows that must not run, the command and
    // argument columns are mere fillers, as the test stops before comparing them.
    void parseLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("arguments");
        const QStringList none;
        QTest::newRow("dial without a number") << "objc:callTelApplication" << false << Command::CallTelApplication << none;
        QTest::newRow("dial") << "objc:callTelApplication:10086" << true << Command::CallTelApplication
                              << QStringList{"10086"};
        // The address takes exactly two parts: a and b are kept and c is dropped, whereas the next
        // row, with one part, is refused.
        QTest::newRow("address, extra part ignored") << "objc:passChoosedAddress:a:b:c" << true
                                                     << Command::PassChosenAddress << QStringList{"a", "b"};
        QTest::newRow("address without a city") << "objc:passChoosedAddress:a" << false << Command::PassChosenAddress
                                                << none;
        // Arguments are handed on still percent-escaped; decoding is not the parser's work.
        QTest::newRow("escaped Chinese kept")
            << "objc:passChoosedAddress:%E6%B9%96%E5%8D%97:%E9%95%BF%E6%B2%99" << true << Command::PassChosenAddress
            << QStringList{"%E6%B9%96%E5%8D%97", "%E9%95%BF%E6%B2%99"};
        // The slashes count as part of the command's name, which then matches none. The two rows
        // below show that scheme and command are compared with regard to case.
        QTest::newRow("slashes after the scheme") << "objc://showiOSProgress" << false << Command::ShowProgress << none;
        QTest::newRow("capital scheme") << "OBJC:showiOSProgress" << false << Command::ShowProgress << none;
        QTest::newRow("capitals in the command") << "objc:SHOWiOSProgress" << false << Command::ShowProgress << none;
        QTest::newRow("unknown command") << "objc:formatDisk" << false << Command::ShowProgress << none;
        QTest::newRow("web link") << "http:callTelApplication:10086" << false << Command::CallTelApplication << none;
        QTest::newRow("no command") << "objc:" << false << Command::ShowProgress << none;
        // The spelling is part of the link format and has to stay as the pages send it, whatever
        // the enum is called.
        QTest::newRow("photo") << "objc:callLoaclPhoto" << true << Command::CallLocalPhoto << none;
        QTest::newRow("overlay") << "objc:showiOSProgress" << true << Command::ShowProgress << none;
        // A command without arguments still runs when a part follows; the x is dropped, not passed
        // on.
        QTest::newRow("overlay off") << "objc:closeiOSProgress:x" << true << Command::CloseProgress << none;
        QTest::newRow("location") << "objc:tzmGetLocation" << true << Command::GetLocation << none;
    }
    void parseLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, runs);
        QFETCH(Command, command);
        QFETCH(QStringList, arguments);
        const std::optional<WebBridge::Call> call = WebBridge::parseLink(link);
        QCOMPARE(call.has_value(), runs);
        // A refused link yields no Call, so there is nothing to read below.
        if (!runs)
            return;
        QCOMPARE(call->command, command);
        QCOMPARE(call->arguments, arguments);
    }

    // An address is judged by its parsed scheme, host and port together. Each refused row that
    // resembles a known host differs from it in at least one of these.
    void trust_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("request server") << "http://campus.xyu.edu.cn/page.html" << true;
        QTest::newRow("request server, port spelt out") << "http://campus.xyu.edu.cn:80/page.html" << true;
        QTest::newRow("request server, capitals") << "http://CAMPUS.xyu.edu.cn/page.html" << true;
        QTest::newRow("file engine") << "http://files.xyu.edu.cn:8080/fe/apps/a.html" << true;
        QTest::newRow("web application") << "http://apps.xyu.edu.cn/other.html" << true;
        QTest::newRow("setting with a port") << "http://partner.example:9000/" << true;
        // The entry Portal.Example names no port; it matches in lower case and over https.
        QTest::newRow("setting without a port") << "https://portal.example/" << true;
        QTest::newRow("setting, another port") << "http://partner.example:9001/" << false;
        QTest::newRow("an account that is no web application") << "http://news-account.example/" << false;
        QTest::newRow("another host") << "http://evil.example/" << false;
        // In this row and the next two the campus name does occur in the address, but as query, as
        // user name before the @ and as the front of a longer host. A plain text search would
        // accept all three; the parsed host is evil.example or ends in it.
        QTest::newRow("campus host in the query") << "http://evil.example/?h=campus.xyu.edu.cn" << false;
        QTest::newRow("campus host as user name") << "http://campus.xyu.edu.cn@evil.example/" << false;
        QTest::newRow("campus host as a prefix") << "http://campus.xyu.edu.cn.evil.example/" << false;
        QTest::newRow("another port on the campus host") << "http://campus.xyu.edu.cn:8081/" << false;
        // The file engine is known at 8080, and an address without a port means 80 for http.
        QTest::newRow("file engine's default port") << "http://files.xyu.edu.cn/fe/a.html" << false;
        // The host would match, but the scheme is neither http nor https.
        QTest::newRow("not the web") << "file://campus.xyu.edu.cn/etc/passwd" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void trust()
    {
        QFETCH(QString, address);
        QFETCH(bool, trusted);
        // Trust is taken afresh for each row from the settings and accounts that initTestCase
        // stored.
        QCOMPARE(WebBridge::Trust::current().trusts(QUrl(address)), trusted);
    }

    void authorizeRewrite_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("rewritten"); // empty: loaded as it is
        // Already has a query, so the parameter is joined with & in the rows built on it.
        const QString base = QStringLiteral("http://campus.xyu.edu.cn/connect/oauth2/authorize?appid=A&redirect_uri=r");
        QTest::newRow("already carries REMARK") << base + "&REMARK=xyz#wechat_redirect" << "";
        QTest::newRow("without the fragment") << base << base + "&REMARK=OPENID1";
        QTest::newRow("with the fragment") << base + "#wechat_redirect" << base + "&REMARK=OPENID1";
        // Only #wechat_redirect is cut out. The parameter goes in front of #top, because behind
        // the # it would belong to the fragment and never reach the server.
        QTest::newRow("another fragment stays last") << base + "#wechat_redirect#top" << base + "&REMARK=OPENID1#top";
        // Without a query the parameter has to open one, hence ? in place of &.
        QTest::newRow("no query yet") << "http://campus.xyu.edu.cn/connect/oauth2/authorize#wechat_redirect"
                                      << "http://campus.xyu.edu.cn/connect/oauth2/authorize?REMARK=OPENID1";
        // The & already there is used, so no empty parameter comes between r and REMARK.
        QTest::newRow("query ends in a separator") << base + "&" << base + "&REMARK=OPENID1";
        // The path alone is not enough: the open id is added only for a trusted host.
        QTest::newRow("foreign host") << "http://evil.example/connect/oauth2/authorize?appid=A#wechat_redirect" << "";
        QTest::newRow("not an authorize address") << "http://campus.xyu.edu.cn/connect/other?appid=A" << "";
    }
    void authorizeRewrite()
    {
        QFETCH(QString, address);
        QFETCH(QString, rewritten);
        const WebBridge::Trust trust = WebBridge::Trust::current();
        const std::optional<QString> result = WebBridge::authorizeRewrite(address, trust, QStringLiteral("OPENID1"));
        // No rewrite comes back as an empty optional, which is turned into the empty text the
        // table uses for it.
        QCOMPARE(result.value_or(QString()), rewritten);
        // The REMARK just added is what stops a second rewrite; otherwise loading the new address
        // would bring on another one, again and again.
        if (result) // the rewritten address comes back through the decision unchanged
            QVERIFY(!WebBridge::authorizeRewrite(*result, trust, QStringLiteral("OPENID1")));
    }

    void stringLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "http://campus/upload/1_a.png";
        QTest::newRow("quotes") << "a'b\"c');alert(1);//";
        // Both kinds of quotes, followed by text that would run as script if either of them ended
        // the literal early.
        QTest::newRow("backslash") << "C:\\path\\';x";
        QTest::newRow("line feed") << "one\ntwo\r\n";
        // U+2028 and U+2029 may stand unescaped in JSON, but older JavaScript takes them for line
        // ends inside a string, so plain JSON escaping does not suffice.
        QTest::newRow("line separators") << QString::fromUtf8("a\u2028b\u2029c");
        QTest::newRow("control") << QString(QChar(0x01)) + QStringLiteral("长沙");
    }
    void stringLiteral()
    {
        QFETCH(QString, text);
        const QString literal = WebBridge::jsStringLiteral(text);
        // One line of script, and read back it is the very text.
        QVERIFY(!literal.contains(QLatin1Char('\n')) && !literal.contains(QChar(0x2028)));
        // The literal is wrapped in brackets because a JSON document needs an array or object at
        // its top. Reading it as JSON also demands double quotes and valid escapes, so a literal
        // in single quotes would fail here.
        const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(literal).toUtf8());
        QVERIFY(doc.isArray());
        QCOMPARE(doc.array().at(0).toString(), text);
    }

    void dialNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("dialled");
        QTest::newRow("digits") << "10086" << "10086";
        // These signs survive next to the digits: + - , * # and ;.
        QTest::newRow("with dial signs") << "+86-731,88*1#;2" << "+86-731,88*1#;2";
        // The escape is decoded first and the blank then dropped. Filtering the raw text would
        // leave the 2 and 0 of %20 in the number: 07312088880000.
        QTest::newRow("escaped blank") << "0731%2088880000" << "073188880000";
        // Quote, brackets, letters and slashes go; the two digits and the semicolon, a permitted
        // sign, remain.
        QTest::newRow("script") << "1');alert(1)//" << "1;1";
        QTest::newRow("nothing to dial") << "abc" << "";
    }
    void dialNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, dialled);
        QCOMPARE(WebBridge::dialNumber(number), dialled);
    }

    // German writes a decimal comma, so text made by the default locale would read 28,100000,
    // which a script would not take as one number.
    void coordinatesIgnoreTheLocale()
    {
        // A default-constructed QLocale is a copy of the current default, kept here to be put back
        // at the end.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(WebBridge::coordinateText(28.1), QStringLiteral("28.100000"));
        // Six decimals, rounded: the seventh digit, 3, falls away. The sign is kept.
        QCOMPARE(WebBridge::coordinateText(-112.9876543), QStringLiteral("-112.987654"));
        // The default locale holds for the whole process, so it must not stay German for whatever
        // runs afterwards.
        QLocale::setDefault(saved);
    }
};

QTEST_MAIN(TestWebBridge)
#include "tst_webbridge.moc"
