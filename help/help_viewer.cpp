/*
 * Shows an HTML help file in a text browser with a small navigation bar. OpenHelpFile either loads
 * the file or puts a note in its place, and the browser's own signals then keep the title and the
 * back and forward buttons in step with the page.
 */
#include "help_viewer.h"

#include "asset_paths.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QTextBrowser>
#include <QToolBar>

namespace {

const QString kTitle = QStringLiteral("Ajuda do Quintavo Prontix");

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(AssetPaths::ApplicationIcon()));
    resize(640, 560);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("Browser"));
    browser_->setOpenExternalLinks(true);
    setCentralWidget(browser_);

    QToolBar* toolBar = addToolBar(QStringLiteral("Navegação"));
    toolBar->setObjectName(QStringLiteral("Navegacao"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    contents_ = toolBar->addAction(QStringLiteral("Conteúdo"), browser_, &QTextBrowser::home);
    back_ = toolBar->addAction(QStringLiteral("Voltar"), browser_, &QTextBrowser::backward);
    forward_ = toolBar->addAction(QStringLiteral("Avançar"), browser_, &QTextBrowser::forward);
    back_->setShortcut(QKeySequence::Back);
    forward_->setShortcut(QKeySequence::Forward);
    // The history starts empty and the signals below report only later changes, so the starting
    // state is set by hand.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpViewer::UpdateTitle);
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::OpenHelpFile(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isReadable()) {
        ShowMissingFile(path);
        return;
    }
    // The type is given outright, so the file is read as HTML whatever its suffix.
    browser_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()), QTextDocument::HtmlResource);
    contents_->setEnabled(true);
}

void HelpViewer::ShowMissingFile(const QString& path)
{
    // The path is escaped because it goes into markup; a "<" or "&" in a file name would otherwise
    // garble the note.
    browser_->setHtml(QStringLiteral("<p>Não foi possível abrir o arquivo de ajuda <b>%1</b>.</p>")
                          .arg(path.isEmpty() ? QStringLiteral("(nenhum)") : path.toHtmlEscaped()));
    // There is no help page to return to, so the contents button is off until a file opens.
    contents_->setEnabled(false);
    setWindowTitle(kTitle);
}

void HelpViewer::UpdateTitle()
{
    const QString documentTitle = browser_->documentTitle();
    setWindowTitle(documentTitle.isEmpty() ? kTitle : documentTitle);
}
