/*
 * Fetches a page and follows 302 redirects by hand, up to maxHops requests. It returns the last
 * page it got, or an empty page if the first request never finished. Each hop's reply is deleted
 * at the end of its iteration by the unique_ptr.
 */
#include "TestBrowser.h"

#include "TestTimeScale.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <memory>

TestBrowser::Page TestBrowser::open(QUrl url, int maxHops)
{
    QNetworkAccessManager browser;
    Page page;
    for (int hop = 0; hop < maxHops; ++hop) {
        QNetworkRequest request(url);
        // Manual, so every Location is seen here and counted as a hop.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(browser.get(request));
        // A local server's page; this only ends the wait for one that never answers.
        constexpr int kPlainPageMs = 10000;
        if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, kPlainPageMs * TestTimeScale::total()))
            return page;
        page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page.body = reply->readAll();
        page.url = url;
        const QByteArray location = reply->rawHeader("Location");
        // Only a 302 with a Location is followed; any other status comes back as the page.
        if (page.status != 302 || location.isEmpty())
            return page;
        url = url.resolved(QUrl::fromEncoded(location));
    }
    // Reached when maxHops runs out; the page is then the last 302 answer.
    return page;
}
