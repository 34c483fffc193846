// DIALER.EXE: dials the dial string it is given, through the configured modem or the
// desktop's telephone program, in a window of its own that outlives the address book.
#include "asset_paths.h"
#include "fonts.h"
#include "quintavo_dialer.h"
#include "quintavo_dialing.h"
#include "translations.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    application.setWindowIcon(QIcon(AssetPaths::ApplicationIcon()));

    // The address book hands the whole dial string over as one argument; started by
    // hand with the number in several words, the words make it up again.
    NumberToDial = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));

    formDialer = new TformDialer;
    formDialer->ShowModal();
    delete formDialer;
    formDialer = nullptr;
    return 0;
}
