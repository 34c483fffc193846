/*
 * Runs pairs of URLs through SyncAccounts::SameAddressBook and checks its verdict on each, first
 * against one fixed https book, then on two plain http pairs.
 */
#include "sync_account.h"

#include <gtest/gtest.h>

namespace {

// A setup keeps the links only onto the book they were made with: the same book written
// another way keeps them, and anything that may name another book drops them.
TEST(SyncAccount, TheSameAddressBookIsKnownHoweverItsUrlIsWritten)
{
    const QUrl book(QStringLiteral("https://dav.exemplo.com.br/ana/contatos/"));
    // Each row differs from the book in one respect. Case is ignored in scheme and host but counts
    // in the path, so Contatos is another book; port 443 equals no port under https, while 8443
    // does not; dot segments are resolved and the query is ignored.
    const struct {
        const char* url;
        bool same;
    } cases[] = {
        {"https://dav.exemplo.com.br/ana/contatos/", true},
        {"https://dav.exemplo.com.br/ana/contatos", true},
        {"HTTPS://DAV.Exemplo.com.br/ana/contatos/", true},
        {"https://dav.exemplo.com.br:443/ana/contatos/", true},
        {"https://dav.exemplo.com.br/ana/./outro/../contatos/", true},
        {"https://dav.exemplo.com.br/ana/contatos/?x=1", true},
        {"https://dav.exemplo.com.br/ana/Contatos/", false},
        {"https://dav.exemplo.com.br/ana/contatos/velhos/", false},
        {"https://dav.exemplo.com.br/ana/", false},
        {"https://dav.exemplo.com.br:8443/ana/contatos/", false},
        {"http://dav.exemplo.com.br/ana/contatos/", false},
        {"https://outro.exemplo.com.br/ana/contatos/", false},
        {"", false},
    };
    for (const auto& entry : cases) {
        const QUrl url(QString::fromUtf8(entry.url));
        // Asked in both orders, since the verdict must not depend on which URL comes first; the
        // empty URL matches from neither side.
        EXPECT_EQ(SyncAccounts::SameAddressBook(book, url), entry.same) << entry.url;
        EXPECT_EQ(SyncAccounts::SameAddressBook(url, book), entry.same) << entry.url;
    }
    EXPECT_TRUE(SyncAccounts::SameAddressBook(QUrl(QStringLiteral("http://127.0.0.1:5232/ana/livro")),
                                              QUrl(QStringLiteral("http://127.0.0.1:5232/ana/livro/"))));
    // Port 80 is the default for http, as 443 is for https above.
    EXPECT_TRUE(SyncAccounts::SameAddressBook(QUrl(QStringLiteral("http://localhost/ana/livro/")),
                                              QUrl(QStringLiteral("http://localhost:80/ana/livro/"))));
}

}  // namespace
