// Changes the contact table through the store, one command after another, until it is
// killed. Before each change it tells its parent what it is about to do, and after the
// store returns it tells how that ended, so that the parent always knows which change
// was in flight when the kill came.
//
// Lines on standard output, fields separated by tabs:
//   ADD <ten fields>            a new contact is about to be posted
//   ALTER <old name> <ten fields>  the contact named so is about to be rewritten
//   DELETE <name>               the contact named so is about to be deleted
//   DONE                        the post or delete returned
//   REFUSED                     the post failed, as a duplicate name must
//
// Usage: store_crash_worker SEED TAG (TAG keeps the names of one run apart from others).

#include "contact.h"
#include "quintavo_dados.h"

#include <QCoreApplication>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

const QStringList kFirstNames = {
    QStringLiteral("Álvaro"),  QStringLiteral("Alvaro"),  QStringLiteral("Ângela"),    QStringLiteral("Beatriz"),
    QStringLiteral("Caetano"), QStringLiteral("Cecília"), QStringLiteral("Conceição"), QStringLiteral("Débora"),
    QStringLiteral("Érico"),   QStringLiteral("Fábio"),   QStringLiteral("Graça"),     QStringLiteral("Inês"),
    QStringLiteral("João"),    QStringLiteral("Joana"),   QStringLiteral("Lúcia"),     QStringLiteral("Márcio"),
    QStringLiteral("Otávio"),  QStringLiteral("Sônia"),   QStringLiteral("Tânia"),     QStringLiteral("Zélia"),
};
const QStringList kSurnames = {
    QStringLiteral("Araújo"),    QStringLiteral("Brandão"), QStringLiteral("Conceição"), QStringLiteral("Falcão"),
    QStringLiteral("Gonçalves"), QStringLiteral("Lima"),    QStringLiteral("Magalhães"), QStringLiteral("Pereira"),
    QStringLiteral("Simões"),    QStringLiteral("Tavares"),
};
const QStringList kStreets = {QStringLiteral("Rua das Acácias"), QStringLiteral("Avenida São João"),
                              QStringLiteral("Travessa do Comércio"), QStringLiteral("Praça da Sé")};
const QStringList kDistricts = {QStringLiteral("Centro"), QStringLiteral("Jardim Paulistano"), QStringLiteral("Boa Viagem")};
const QStringList kCities = {QStringLiteral("São Paulo"), QStringLiteral("Recife"), QStringLiteral("Belém"),
                             QStringLiteral("Florianópolis")};
const QStringList kStates = {QStringLiteral("SP"), QStringLiteral("PE"), QStringLiteral("PA"), QStringLiteral("SC")};

// Writes one whole line with a single call: a pipe never splits a write this short,
// so a kill leaves the parent either the line or nothing of it.
void Report(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (::write(STDOUT_FILENO, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        std::_Exit(3);
}

class Worker {
public:
    Worker(unsigned seed, QString tag) : random_(seed), tag_(std::move(tag)) {}

    void RunOneCommand()
    {
        TableSession session(table_);
        const int count = table_.CountRecords();
        const int pick = Between(0, 99);
        if (count == 0 || pick < 45)
            Add();
        else if (pick < 55)
            AddDuplicate(count);
        else if (pick < 85)
            Alter(count);
        else
            Delete(count);
    }

private:
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    const QString& AnyOf(const QStringList& list) { return list.at(Between(0, static_cast<int>(list.size()) - 1)); }
    QString Digits(int count)
    {
        QString digits;
        for (int i = 0; i < count; ++i)
            digits += QChar(u'0' + Between(0, 9));
        return digits;
    }

    // Unique across runs through the tag and the running number.
    QString NewName() { return QStringLiteral("%1 %2 %3.%4").arg(AnyOf(kFirstNames), AnyOf(kSurnames), tag_).arg(++names_); }

    Contact NewContact(const QString& name)
    {
        Contact contact;
        contact[Field::Nome] = name;
        contact[Field::Endereco] = AnyOf(kStreets) + QStringLiteral(", ") + QString::number(Between(1, 3000));
        contact[Field::Bairro] = AnyOf(kDistricts);
        contact[Field::Cidade] = AnyOf(kCities);
        contact[Field::Estado] = AnyOf(kStates);
        contact[Field::CEP] = Digits(5) + QLatin1Char('-') + Digits(3);
        contact[Field::Fone] = QStringLiteral("(%1) %2-%3").arg(Digits(2), Digits(4), Digits(4));
        contact[Field::FRamal] = Between(0, 1) ? Digits(3) : QString();
        contact[Field::Celular] =
            Between(0, 1) ? QStringLiteral("(%1) 9%2-%3").arg(Digits(2), Digits(4), Digits(4)) : QString();
        contact[Field::IMeio] = Between(0, 1) ? QStringLiteral("contato%1@exemplo.com.br").arg(Digits(4)) : QString();
        return contact;
    }

    void SetAllFields(const Contact& contact)
    {
        for (Field field : kAllFields)
            table_.SetField(field, contact[field]);
    }

    static QString Joined(const Contact& contact)
    {
        return QStringList(contact.fields.begin(), contact.fields.end()).join(QLatin1Char('\t'));
    }

    void GoToAny(int count) { table_.GoToNumber(Between(1, count)); }

    void Add()
    {
        const Contact contact = NewContact(NewName());
        Report(QStringLiteral("ADD\t") + Joined(contact));
        table_.BeginInsert();
        SetAllFields(contact);
        table_.PostRecord();
        Report(QStringLiteral("DONE"));
    }

    // The stored name written with decomposed accents is the same name, so the post
    // must fail and leave the table as it was.
    void AddDuplicate(int count)
    {
        GoToAny(count);
        const Contact contact = NewContact(table_.GetField(Field::Nome).normalized(QString::NormalizationForm_D));
        Report(QStringLiteral("ADD\t") + Joined(contact));
        table_.BeginInsert();
        SetAllFields(contact);
        try {
            table_.PostRecord();
        } catch (const StoreError&) {
            Report(QStringLiteral("REFUSED"));
            return;
        }
        Report(QStringLiteral("DONE"));
    }

    // Half of the alterations rename the contact, which moves it to another place.
    void Alter(int count)
    {
        GoToAny(count);
        const QString oldName = table_.GetField(Field::Nome);
        const Contact contact = NewContact(Between(0, 1) ? NewName() : oldName);
        Report(QStringLiteral("ALTER\t") + oldName + QLatin1Char('\t') + Joined(contact));
        table_.BeginEdit();
        SetAllFields(contact);
        table_.PostRecord();
        Report(QStringLiteral("DONE"));
    }

    void Delete(int count)
    {
        GoToAny(count);
        Report(QStringLiteral("DELETE\t") + table_.GetField(Field::Nome));
        table_.DeleteCurrent();
        Report(QStringLiteral("DONE"));
    }

    std::mt19937 random_;
    QString tag_;
    int names_ = 0;
    TTableDados table_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "uso: store_crash_worker SEMENTE MARCA\n");
        return 2;
    }
    Worker worker(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)), QString::fromLocal8Bit(argv[2]));
    try {
        for (;;)
            worker.RunOneCommand();
    } catch (const StoreError& error) {
        std::fprintf(stderr, "%s\n", error.Text().toLocal8Bit().constData());
        return 1;
    }
}
