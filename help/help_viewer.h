#pragma once

#include <QMainWindow>

class QAction;
class QTextBrowser;

// The help viewer's window: shows an HTML help file, follows its links, and goes
// back, forward and to the contents.
class HelpViewer : public QMainWindow {
    Q_OBJECT

public:
    explicit HelpViewer(QWidget* parent = nullptr);
    ~HelpViewer() override;

    // Shows the file's contents; a file that cannot be read shows a note saying so.
    void OpenHelpFile(const QString& path);

    QTextBrowser* Browser() const { return browser_; }
    QAction* ContentsAction() const { return contents_; }
    QAction* BackAction() const { return back_; }
    QAction* ForwardAction() const { return forward_; }

private:
    void ShowMissingFile(const QString& path);
    void UpdateTitle();

    QTextBrowser* browser_;
    QAction* contents_;
    QAction* back_;
    QAction* forward_;
};
