// The help viewer, a program of its own beside the address book: the options
// dialog starts it with the help file as its one argument, and it stays usable while
// that dialog waits.
#include "fonts.h"
#include "help_viewer.h"
#include "translations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    HelpViewer viewer;
    viewer.OpenHelpFile(application.arguments().value(1));
    viewer.show();
    return application.exec();
}
