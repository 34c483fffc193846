#pragma once

class QCoreApplication;

// Installs Qt's own Portuguese texts ("Sim", "Não", "Cancelar") on the application.
void InstallPortugueseTranslations(QCoreApplication& application);
