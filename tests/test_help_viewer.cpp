/*
 * Opens the program's real help file in the viewer and checks what a reader gets: title, topics,
 * working links, history and a note when the file cannot be opened. Most tests look at the
 * rendered page through the viewer's browser, while the link test searches the HTML source for
 * anchors. A test that opens a page builds its own viewer, so no history carries over.
 */
#include <gtest/gtest.h>

#include "help_viewer.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

namespace {

const QString kHelpFile = QStringLiteral(QUINTAVO_HELP_FILE);

// Uses EXPECT because ASSERT needs a function that returns void; if the file does not open, the
// text comes back empty and the caller goes on.
QString HelpSource()
{
    QFile file(kHelpFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(HelpViewer, ShowsTheHelpFileWithItsTitle)
{
    HelpViewer viewer;
    viewer.OpenHelpFile(kHelpFile);

    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Ajuda do Quintavo Prontix"));
    EXPECT_TRUE(viewer.Browser()->toPlainText().startsWith(QStringLiteral("Quintavo Prontix")));
    EXPECT_TRUE(viewer.ContentsAction()->isEnabled());
}

TEST(HelpViewer, TheGuideCoversEveryCommandTheOptionsAndTheDialer)
{
    HelpViewer viewer;
    viewer.OpenHelpFile(kHelpFile);
    const QString text = viewer.Browser()->toPlainText();

    // The words are looked for in the rendered text, so markup does not count; a stem such as
    // "arrast" accepts any ending.
    for (const char* words : {"Adicionar",
                              "Procurar",
                              "Alterar",
                              "Personalizar",
                              "Enviar E-Mail",
                              "Discar",
                              "Excluir",
                              "Sair",
                              "canto dobrado",
                              "arrast",
                              "Seu nome",
                              "Seu endereço eletrônico (E-Mail)",
                              "Endereço do servidor SMTP para envio de e-mail",
                              "Número a ser discado para acessar linha externa",
                              "Discagem por tom",
                              "Discagem por pulso",
                              "Discagem Automática",
                              "Discar Novamente",
                              "Liberar Linha",
                              "Voltar",
                              "Localizar próxima",
                              "Deseja realmente excluir este registro?"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
}

TEST(HelpViewer, EveryLinkOfTheContentsLeadsToASection)
{
    const QString source = HelpSource();
    const QRegularExpression link(QStringLiteral("href=\"#([a-z]+)\""));
    int links = 0;
    for (const QRegularExpressionMatch& match : link.globalMatch(source)) {
        ++links;
        // A link to "#fichas" captures "fichas" and needs name="fichas" somewhere in the source.
        EXPECT_TRUE(source.contains(QStringLiteral("name=\"%1\"").arg(match.captured(1)))) << match.captured(1).toStdString();
    }
    // Without a minimum the test would pass when the pattern matches nothing.
    EXPECT_GE(links, 14);
}

TEST(HelpViewer, FollowsALinkFromTheKeyboardAndGoesBack)
{
    HelpViewer viewer;
    viewer.OpenHelpFile(kHelpFile);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTextBrowser* browser = viewer.Browser();
    viewer.grab().save(QStringLiteral(QUINTAVO_TEST_BIN_DIR "/help_viewer.png"));
    browser->setFocus();
    EXPECT_FALSE(viewer.BackAction()->isEnabled());

    // Tab puts the focus on the first link of the page and Return follows it, so "fichas" must
    // stay the first entry of the contents.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);

    EXPECT_EQ(browser->source().fragment(), QStringLiteral("fichas"));
    EXPECT_TRUE(viewer.BackAction()->isEnabled());
    viewer.BackAction()->trigger();
    // The page was first opened without a fragment, so going back must leave none.
    EXPECT_TRUE(browser->source().fragment().isEmpty());
    EXPECT_TRUE(viewer.ForwardAction()->isEnabled());
}

TEST(HelpViewer, AMissingFileShowsANote)
{
    // An absent file and an empty path must end alike; each gets a new viewer, so the second note
    // cannot be left over from the first.
    for (const QString& path : {QStringLiteral("/nao/existe/Ajuda.html"), QString()}) {
        HelpViewer viewer;
        viewer.OpenHelpFile(path);
        EXPECT_TRUE(viewer.Browser()->toPlainText().startsWith(QStringLiteral("Não foi possível abrir o arquivo de ajuda")))
            << path.toStdString();
        EXPECT_FALSE(viewer.ContentsAction()->isEnabled());
    }
}
