#include <gtest/gtest.h>


#include "application.h"
#include "fonts.h"
#include "translations.h"

// Every GUI test runs on the offscreen platform, with Qt's own texts in Portuguese,
// as the program shows them.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Quintavo Prontix"));
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    return RUN_ALL_TESTS();
}
