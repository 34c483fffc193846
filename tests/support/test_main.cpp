#include <gtest/gtest.h>


#include "application.h"
#include "fonts.h"
#include "translations.h"

#include <sys/stat.h>

// Every GUI test runs on the offscreen platform, with Qt's own texts in Portuguese,
// as the program shows them. The files and folders the tests make are open to the group
// under a umask such as 002, and the program trusts no hive in such a folder: the tests
// make theirs as under the usual 022, and a test about the umask sets its own.
int main(int argc, char** argv)
{
    ::umask(022);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Quintavo Prontix"));
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    return RUN_ALL_TESTS();
}
