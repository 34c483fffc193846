// quintavo-admin: prepares the alias folder and the contact table, as an installer
// would, and moves contacts in and out of the table.

#include "app_paths.h"
#include "contact_db.h"
#include "contact_import.h"
#include "csv_exchange.h"
#include "import_command.h"
#include "store_error.h"
#include "vcard_exchange.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <optional>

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
             "  quintavo-admin init\n"
             "      cria a pasta de dados e uma tabela de contatos vazia\n"
             "  quintavo-admin import [--skip-duplicates] ARQUIVO\n"
             "      importa contatos de um vCard (.vcf, versões 2.1, 3.0 e 4.0) ou de um CSV\n"
             "      com cabeçalho (o deste programa, ou o do Google Contatos, do Outlook ou do\n"
             "      Thunderbird); se um nome já existe, se um contato não tem nome\n"
             "      ou se um valor não cabe no campo, nada é importado; com --skip-duplicates,\n"
             "      os nomes que já existem ficam de fora, são listados, e o resto é importado\n"
             "  quintavo-admin export [--vcard [--version 3.0|4.0]]\n"
             "      escreve a tabela na saída padrão: em CSV, ou em vCard (4.0 se a versão\n"
             "      não for dada)\n";
    Err().flush();
    return kUsageError;
}

int Init()
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    Err() << "Tabela de contatos criada em " << AppPaths::TableFile() << "\n";
    return 0;
}

struct ImportRequest {
    QString path;
    bool skipDuplicates = false;
};

std::optional<ImportRequest> ParseImport(const QStringList& arguments)
{
    ImportRequest request;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--skip-duplicates") && !request.skipDuplicates)
            request.skipDuplicates = true;
        else if (request.path.isEmpty() && !argument.startsWith(QLatin1String("--")))
            request.path = argument;
        else
            return std::nullopt;
    }
    return request.path.isEmpty() ? std::nullopt : std::optional(request);
}

int Import(const ImportRequest& request)
{
    return ImportFile(request.path, request.skipDuplicates, Err());
}

struct ExportRequest {
    bool vcard = false;
    VcardVersion version = VcardVersion::V40;
};

std::optional<ExportRequest> ParseExport(const QStringList& arguments)
{
    ExportRequest request;
    bool versionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--vcard") && !request.vcard) {
            request.vcard = true;
        } else if (argument == QLatin1String("--version") && !versionGiven && i + 1 < arguments.size()) {
            versionGiven = true;
            const QString version = arguments.at(++i);
            if (version == QLatin1String("3.0"))
                request.version = VcardVersion::V30;
            else if (version != QLatin1String("4.0"))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return versionGiven && !request.vcard ? std::nullopt : std::optional(request);
}

int Export(const ExportRequest& request)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    if (request.vcard) {
        ExportContacts([&](const Contact& contact) { out.write(WriteContactVcard(contact, request.version)); });
    } else {
        out.write(CsvHeader());
        ExportContacts([&](const Contact& contact) { out.write(CsvLine(contact)); });
    }
    return out.flush() ? 0 : 1;
}

int Run(const QStringList& arguments)
{
    const QString command = arguments.value(1);
    const QStringList options = arguments.mid(2);
    if (command == QLatin1String("init") && options.isEmpty())
        return Init();
    if (command == QLatin1String("import")) {
        const std::optional<ImportRequest> request = ParseImport(options);
        return request ? Import(*request) : Usage();
    }
    if (command == QLatin1String("export")) {
        const std::optional<ExportRequest> request = ParseExport(options);
        return request ? Export(*request) : Usage();
    }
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
