// The floor for the start-up measure: the least a Qt Widgets program does to show a
// window of the main window's size with one line of text. The label sits where the
// first card's name does and is drawn the same way (bold black on white), so the probe
// waits for the same pixels in both programs.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quintavo Janela Simples"));
    window.setFixedSize(592, 423);

    auto* label = new QLabel(QStringLiteral("Adriana Almeida"), &window);
    label->setGeometry(11, 9, 256, 27);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);

    window.show();
    return application.exec();
}
