// quintavo-admin: prepares the alias folder and the contact table, as an installer
// would, and moves contacts in and out of the table.

#include "app_paths.h"
#include "contact_db.h"
#include "contact_import.h"
#include "csv_exchange.h"
#include "store_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kUsageError = 2;

QTextStream& Err()
{
    static QTextStream stream(stderr);
    return stream;
}

int Usage()
{
    Err() << "Uso:\n"
             "  quintavo-admin init              cria a pasta de dados e uma tabela de contatos vazia\n"
             "  quintavo-admin import ARQUIVO.csv importa contatos (CSV em UTF-8 com cabeçalho)\n"
             "  quintavo-admin export            escreve a tabela em CSV na saída padrão\n";
    Err().flush();
    return kUsageError;
}

int Init()
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    Err() << "Tabela de contatos criada em " << AppPaths::TableFile() << "\n";
    return 0;
}

void ReportProblems(const std::vector<ExchangeProblem>& problems)
{
    for (const ExchangeProblem& problem : problems)
        Err() << problem.place << ": " << problem.text << "\n";
}

int Import(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err() << "Não foi possível ler o arquivo " << path << ": " << file.errorString() << "\n";
        return 1;
    }
    const ContactsRead read = ReadContactsCsv(file.readAll());
    if (!read.problems.empty()) {
        ReportProblems(read.problems);
        Err() << "Nenhum contato foi importado.\n";
        return 1;
    }
    const ImportOutcome outcome = ImportContacts(read.contacts, false);
    if (!outcome.problems.empty()) {
        ReportProblems(outcome.problems);
        Err() << "Nenhum contato foi importado.\n";
        return 1;
    }
    Err() << outcome.imported << (outcome.imported == 1 ? " contato importado.\n" : " contatos importados.\n");
    return 0;
}

int Export()
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(CsvHeader());
    ExportContacts([&](const Contact& contact) { out.write(CsvLine(contact)); });
    return out.flush() ? 0 : 1;
}

int Run(const QStringList& arguments)
{
    const QString command = arguments.value(1);
    if (command == QLatin1String("init") && arguments.size() == 2)
        return Init();
    if (command == QLatin1String("import") && arguments.size() == 3)
        return Import(arguments.at(2));
    if (command == QLatin1String("export") && arguments.size() == 2)
        return Export();
    return Usage();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        const int status = Run(QCoreApplication::arguments());
        Err().flush();
        return status;
    } catch (const StoreError& error) {
        Err() << error.Text() << ".\n";
        Err().flush();
        return 1;
    }
}
