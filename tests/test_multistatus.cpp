#include "multistatus.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The texts of the DAV: elements of that name in a request, as the server reads them.
std::vector<QByteArray> TextsOf(const QByteArray& body, const char* name)
{
    QXmlStreamReader xml(body);
    std::vector<QByteArray> texts;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.namespaceUri() == QLatin1String("DAV:") &&
            xml.name() == QLatin1String(name))
            texts.push_back(xml.readElementText().toUtf8());
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

// The token and the hrefs a server gives go back to it as it wrote them, however odd their
// characters: a changed token costs a full listing, a changed href a card never read.
TEST(Multistatus, WhatTheServerGaveGoesBackAsItWroteIt)
{
    const QByteArray answer =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\"><d:response>"
        "<d:href>/ana/contatos/a&#13;b%20c.vcf</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:response><d:href>/ana/contatos/&lt;2&gt;&amp;.vcf"
        "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
        "<d:sync-token>http://exemplo/ns/sync/&#13;&#13;\n42&#9;x</d:sync-token></d:multistatus>";
    const SyncCollectionAnswer read = ParseSyncCollection(answer);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.token, QByteArray("http://exemplo/ns/sync/\r\r\n42\tx"));

    EXPECT_EQ(TextsOf(SyncCollectionRequest(read.token), "sync-token"), std::vector<QByteArray>{read.token});
    const std::vector<QByteArray> hrefs{read.entries[0].href, read.entries[1].href};
    EXPECT_EQ(TextsOf(MultigetRequest(hrefs), "href"), hrefs);
    EXPECT_EQ(TextsOf(SyncCollectionRequest(""), "sync-token"), std::vector<QByteArray>{""});
}

// A server, or whoever stands between it and the sync, may nest elements without end; the
// answer is read all the same.
TEST(Multistatus, AnyNestingOfTheSupportedReportsIsRead)
{
    constexpr int kDepth = 200000;
    const QByteArray nested = QByteArray("<d:supported-report>").repeated(kDepth) +
                              "<d:report><d:sync-collection/></d:report>" +
                              QByteArray("</d:supported-report>").repeated(kDepth);
    const QByteArray answer = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/ana/</d:href>"
                              "<d:propstat><d:prop><d:supported-report-set>" +
                              nested +
                              "</d:supported-report-set><d:getetag>\"7\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK"
                              "</d:status></d:propstat></d:response></d:multistatus>";
    const std::vector<DavEntry> entries = ParseMultistatus(answer);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].offersSyncCollection);
    EXPECT_EQ(entries[0].etag, QByteArray("\"7\""));
}

}  // namespace
