// The program entry: one copy per desktop, the splash while the windows are built,
// then the message loop until the main window closes.

#include "application.h"
#include "app_paths.h"
#include "asset_paths.h"
#include "fonts.h"
#include "help_engine.h"
#include "image_prefetch.h"
#include "instance_lock.h"
#include "log_categories.h"
#include "quintavo_about.h"
#include "quintavo_config.h"
#include "quintavo_dados.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_imeio.h"
#include "quintavo_inclui_edita.h"
#include "quintavo_main.h"
#include "splash_stacking.h"
#include "translations.h"
#include "window_icon.h"

namespace {

// The program places its windows itself (centring, the 480-pixel rule), which a
// Wayland compositor does not allow; X11 (XWayland there) does.
void ChooseWindowSystem()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The program reads no command line, and Qt would take options such as -platform
// or -style from it: Qt is handed the program's name alone.
char* ProgramName(int argc, char** argv)
{
    static char fallback[] = "quintavo";
    return argc > 0 && argv[0] ? argv[0] : fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    if (CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")) == InstanceLock::AlreadyExists)
        return 0;
    ChooseWindowSystem();
    InstallQuietMessageHandler();
    Fonts::StartReadingConfiguration();

    int qtArgc = 1;
    char* qtArgv[] = {ProgramName(argc, argv), nullptr};
    TApplication application(qtArgc, qtArgv);
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    QGuiApplication::setWindowIcon(WindowIcon());
    ImagePrefetch::Start(AssetPaths::MainBackground(), application.devicePixelRatio());

    FormAbout = new TFormAbout;
    KeepDialogsAboveSplash(FormAbout);
    FormAbout->show();
    TApplication::ProcessMessages();
    application.SetTitle(QStringLiteral("Quintavo Prontix"));
    application.SetHelpFile(AppPaths::ProgramFile(QString::fromLatin1(kHelpFileName)));

    formMainQuintavo = new TformMainQuintavo;
    Dados = new TDados(&application);
    formEditaDados = new TformEditaDados(formMainQuintavo);
    formConfig = new TformConfig(formMainQuintavo);
    FormEscolheTelefone = new TFormEscolheTelefone(formMainQuintavo);
    FormSendIMeio = new TFormSendIMeio(formMainQuintavo);

    application.setQuitOnLastWindowClosed(false);
    formMainQuintavo->show();
    application.exec();

    delete FormAbout;
    FormAbout = nullptr;
    return 0;
}
