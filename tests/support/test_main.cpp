#include <gtest/gtest.h>

#include <QApplication>

#include "fonts.h"
#include "translations.h"

// Every GUI test runs on the offscreen platform, with Qt's own texts in Portuguese,
// as the program shows them.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    return RUN_ALL_TESTS();
}
