/*
 * Decides what a web page may ask of the application and prepares the texts that pass between
 * them. A link is split into a command and its arguments, while Trust compares a page's host and
 * port with a list gathered from the settings and the stored applications. The authorize rewrite
 * relies on the same Trust check before it adds the user's id. Nothing here keeps state between
 * calls; Trust::current() collects its list anew each time.
 */
#include "public/WebBridge.h"

#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/store/PublicAccount.h"
#include "data/store/PublicAccountDao.h"

namespace {

const QString kAuthorizePath = QStringLiteral("/connect/oauth2/authorize");
const QString kRemark = QStringLiteral("REMARK=");
const QString kRedirectFragment = QStringLiteral("#wechat_redirect");

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

} // namespace

std::optional<WebBridge::Call> WebBridge::parseLink(const QString &encodedAddress)
{
    // Arguments are cut at raw colons only: "objc:passChoosedAddress:A:B" gives four parts, and a
    // colon inside an argument has to arrive as "%3A".
    const QStringList parts = encodedAddress.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.at(0) != QLatin1String(kScheme))
        return std::nullopt;
    struct Entry
    {
        const char *name;
        Command command;
        int arguments;
    };
    static const Entry table[] = {
        {"callLoaclPhoto", Command::CallLocalPhoto, 0},   {"passChoosedAddress", Command::PassChosenAddress, 2},
        {"callTelApplication", Command::CallTelApplication, 1}, {"showiOSProgress", Command::ShowProgress, 0},
        {"closeiOSProgress", Command::CloseProgress, 0},  {"tzmGetLocation", Command::GetLocation, 0},
    };
    for (const Entry &entry : table) {
        if (parts.at(1) != QLatin1String(entry.name))
            continue;
        // The scheme and the command take two parts, so callTelApplication needs three in all.
        // Callers may index the arguments up to the table's count without checking again.
        if (parts.size() < 2 + entry.arguments)
            return std::nullopt;
        return Call{entry.command, parts.mid(2, entry.arguments)};
    }
    return std::nullopt;
}

void WebBridge::Trust::add(const QString &host, int port)
{
    if (host.isEmpty())
        return;
    // Stored in lower case because trusts() compares against a lower-case host.
    m_origins.append({host.toLower(), port});
}

void WebBridge::Trust::addAddress(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return;
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text) : QUrl(QStringLiteral("http://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return;
    const bool hasPort = url.port() != -1;
    // An explicit port is kept. A full http address without one gets 80, while a bare host gets -1
    // and so matches both http on 80 and https on 443.
    add(url.host(), hasPort ? url.port() : (text.contains(QLatin1String("://")) ? defaultPort(url.scheme()) : -1));
}

bool WebBridge::Trust::trusts(const QUrl &url) const
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    // Fills in the scheme's port when the page's address names none, so "https" with and without
    // ":443" compare equal.
    const int port = url.port(defaultPort(scheme));
    for (const Origin &origin : m_origins) {
        if (origin.host != host)
            continue;
        // An entry of -1 does not open every port: an https page on 8443 needs an entry naming
        // 8443.
        if (origin.port == port || (origin.port == -1 && port == defaultPort(scheme)))
            return true;
    }
    return false;
}

WebBridge::Trust WebBridge::Trust::current()
{
    Trust trust;
    DataEngine *hub = DataEngine::getInstance();
    bool portOk = false;
    const int serverPort = hub->serverEngine()->serverPort().toInt(&portOk);
    // A port setting that is not a number falls back to 80.
    trust.add(hub->serverEngine()->serverName(), portOk ? serverPort : 80);
    trust.addAddress(hub->fileEngineUrl());
    const QList<PublicAccount> apps = PublicAccountDao::webApplications();
    for (const PublicAccount &app : apps) {
        const QString indexUrl = app.getValue(QStringLiteral("indexUrl")).toString();
        // Made absolute first, because an "indexUrl" may be a mere path, which names no host by
        // itself.
        if (!indexUrl.isEmpty())
            trust.addAddress(FileAddress::absoluteUrl(indexUrl));
    }
    for (const QString &entry : hub->trustedWebHosts())
        trust.addAddress(entry);
    return trust;
}

std::optional<QString> WebBridge::authorizeRewrite(const QString &encodedAddress, const Trust &trust,
                                                   const QString &openId)
{
    // "REMARK=" also marks an address as already rewritten; without this test the rewritten
    // address would be rewritten again each time it is loaded.
    if (!encodedAddress.contains(kAuthorizePath) || encodedAddress.contains(kRemark))
        return std::nullopt;
    if (!trust.trusts(QUrl(encodedAddress)))
        return std::nullopt;
    QString address = encodedAddress;
    // Removed before the search for "#", so that only a fragment of the page's own is carried
    // over. "authorize?a=1#wechat_redirect" becomes "authorize?a=1&REMARK=id", and "authorize#top"
    // becomes "authorize?REMARK=id#top".
    address.remove(kRedirectFragment);
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    QString head = hash < 0 ? address : address.left(hash);
    const QString fragment = hash < 0 ? QString() : address.mid(hash);
    if (!head.contains(QLatin1Char('?')))
        head += QLatin1Char('?');
    else if (!head.endsWith(QLatin1Char('?')) && !head.endsWith(QLatin1Char('&')))
        head += QLatin1Char('&');
    return head + kRemark + openId + fragment;
}

QString WebBridge::jsStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            // Control characters, and the two that end a line in older script engines.
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString WebBridge::dialNumber(const QString &number)
{
    // Decoding comes before filtering, or the digits of the escapes would be dialled: "%2B86%2010"
    // gives "+8610", not "2B86..." with stray digits.
    const QString decoded = QUrl::fromPercentEncoding(number.toUtf8());
    QString out;
    for (const QChar c : decoded) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("+*#,;-").contains(c))
            out += c;
    }
    return out;
}

QString WebBridge::coordinateText(double degrees)
{
    // Fixed notation keeps small values out of exponent form: 0.00001 reads "0.000010".
    return QString::number(degrees, 'f', 6);
}
