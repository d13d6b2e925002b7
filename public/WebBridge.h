#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The rules of the web pages' bridge to the application, as pure functions: reading a
// bridge link, the hosts whose pages may use it, the authorize rewrite that gives a
// campus web application the user's OpenId, and the texts handed back to a page.
namespace WebBridge {

// The scheme of the pages' links to the application.
inline constexpr char kScheme[] = "objc";

enum class Command { CallLocalPhoto, PassChosenAddress, CallTelApplication, ShowProgress, CloseProgress, GetLocation };

struct Call
{
    Command command;
    QStringList arguments; // the parts after the command that it reads, as written (escapes kept)
};

// A link "objc:<command>[:<argument>...]" in its fully encoded text, split at every
// ":". None when the first part is not exactly "objc", the command is unknown, or
// the parts it needs are missing; parts beyond those it reads are ignored.
std::optional<Call> parseLink(const QString &encodedAddress);

// The hosts whose pages may call the application and whose authorize links get the
// user's OpenId: each a host name with a port (-1: the scheme's own, 80 or 443).
class Trust
{
public:
    void add(const QString &host, int port);
    // An address "http://host:port/..." (or "host" / "host:port" alone, a setting's
    // form); what does not name a host is skipped.
    void addAddress(const QString &address);
    // Only http and https pages on a listed host and port.
    bool trusts(const QUrl &url) const;

    // The request server, the file engine, the stored web applications' start
    // addresses and the hub's trusted-hosts setting.
    static Trust current();

private:
    struct Origin
    {
        QString host;
        int port;
    };
    QList<Origin> m_origins;
};

// The authorize address (a trusted host's "/connect/oauth2/authorize" without
// "REMARK=") with the redirect fragment "#wechat_redirect" removed and the query item
// "REMARK=<openId>" added before any remaining fragment; none when the address is to
// be loaded as it is.
std::optional<QString> authorizeRewrite(const QString &encodedAddress, const Trust &trust, const QString &openId);

// The text as a JavaScript string literal (JSON form): the page receives exactly the
// text, whatever quotes, backslashes or line breaks it holds.
QString jsStringLiteral(const QString &text);

// A number as dialled: the percent-decoded text reduced to digits, "+", "*", "#", ",",
// ";" and "-".
QString dialNumber(const QString &number);

// "12.345678": fixed notation, six decimals, whatever the locale.
QString coordinateText(double degrees);

} // namespace WebBridge
