// Measures the contact store as the commands use it (show a page, find, query, add,
// alter, delete) and, beside each figure, its floor: the same work done on the same file
// by the fewest raw SQLite statements a good engineer would write for it on an indexed
// table.
// A floor reaches its record by the name's key, as a program that kept the key would:
// the store reaches it by its number, which is its work; an OFFSET scan would be no floor.
//
// Usage: bench_store [--runs=N] [--only=page|find|count|query|write] [SIZE...]
// Sizes default to 10000 100000 1000000; --only measures one group of commands, for a
// profiler's sake. After the table, the growth of a find in the middle and of the last
// page from the smallest size measured to the largest.
// The tables are built once per size under the build folder and reused by later runs.

#include "contact.h"
#include "contact_db.h"
#include "contact_search.h"
#include "name_collation.h"
#include "quintavo_dados.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// An odd number, so that the median is a time that was really measured and not the mean of two.
constexpr int kDefaultRuns = 15;
// Records on one page, so pages begin at records 1, 5, 9 and so on. The smallest table accepted is
// two pages.
constexpr int kPageSize = 4;
// Seeds the cached tables. A cached table is accepted by its number of contacts alone, so after a
// change to the seed or to the word lists below the old files must be deleted by hand to take
// effect.
constexpr std::uint64_t kTableSeed = 19990406;

// ----------------------------------------------------------------------------------
// Deterministic Portuguese contacts

const QStringList kFirstNames = {
    QStringLiteral("Adriana"),   QStringLiteral("Alessandra"), QStringLiteral("Álvaro"),    QStringLiteral("Alvaro"),
    QStringLiteral("Amanda"),    QStringLiteral("Ana"),        QStringLiteral("André"),     QStringLiteral("Ângela"),
    QStringLiteral("Antônio"),   QStringLiteral("Augusto"),    QStringLiteral("Beatriz"),   QStringLiteral("Benedito"),
    QStringLiteral("Bruna"),     QStringLiteral("Bruno"),      QStringLiteral("Caetano"),   QStringLiteral("Camila"),
    QStringLiteral("Carla"),     QStringLiteral("Carlos"),     QStringLiteral("Cecília"),   QStringLiteral("Cláudio"),
    QStringLiteral("Conceição"), QStringLiteral("Cristiane"),  QStringLiteral("Daniel"),    QStringLiteral("Débora"),
    QStringLiteral("Diego"),     QStringLiteral("Edson"),      QStringLiteral("Eduardo"),   QStringLiteral("Elaine"),
    QStringLiteral("Érico"),     QStringLiteral("Fábio"),      QStringLiteral("Fernanda"),  QStringLiteral("Flávia"),
    QStringLiteral("Francisco"), QStringLiteral("Gabriel"),    QStringLiteral("Gabriela"),  QStringLiteral("Graça"),
    QStringLiteral("Guilherme"), QStringLiteral("Gustavo"),    QStringLiteral("Helena"),    QStringLiteral("Heloísa"),
    QStringLiteral("Inês"),      QStringLiteral("Isabel"),     QStringLiteral("Jéssica"),   QStringLiteral("João"),
    QStringLiteral("Joana"),     QStringLiteral("Joaquim"),    QStringLiteral("Jorge"),     QStringLiteral("José"),
    QStringLiteral("Juliana"),   QStringLiteral("Júlio"),      QStringLiteral("Larissa"),   QStringLiteral("Letícia"),
    QStringLiteral("Lúcia"),     QStringLiteral("Luís"),       QStringLiteral("Luíza"),     QStringLiteral("Marcelo"),
    QStringLiteral("Márcia"),    QStringLiteral("Márcio"),     QStringLiteral("Maria"),     QStringLiteral("Mariana"),
    QStringLiteral("Marta"),     QStringLiteral("Mateus"),     QStringLiteral("Miguel"),    QStringLiteral("Mônica"),
    QStringLiteral("Natália"),   QStringLiteral("Otávio"),     QStringLiteral("Patrícia"),  QStringLiteral("Paulo"),
    QStringLiteral("Pedro"),     QStringLiteral("Priscila"),   QStringLiteral("Rafael"),    QStringLiteral("Raquel"),
    QStringLiteral("Renata"),    QStringLiteral("Ricardo"),    QStringLiteral("Roberto"),   QStringLiteral("Rodrigo"),
    QStringLiteral("Rosângela"), QStringLiteral("Sandra"),     QStringLiteral("Sebastião"), QStringLiteral("Sérgio"),
    QStringLiteral("Simone"),    QStringLiteral("Sônia"),      QStringLiteral("Tânia"),     QStringLiteral("Tatiane"),
    QStringLiteral("Thiago"),    QStringLiteral("Valéria"),    QStringLiteral("Vânia"),     QStringLiteral("Vinícius"),
    QStringLiteral("Vítor"),     QStringLiteral("Wagner"),     QStringLiteral("Zélia"),     QStringLiteral("Zuleica"),
};

const QStringList kSurnames = {
    QStringLiteral("Almeida"),   QStringLiteral("Alves"),     QStringLiteral("Andrade"),    QStringLiteral("Araújo"),
    QStringLiteral("Azevedo"),   QStringLiteral("Barbosa"),   QStringLiteral("Barros"),     QStringLiteral("Batista"),
    QStringLiteral("Borges"),    QStringLiteral("Brandão"),   QStringLiteral("Cardoso"),    QStringLiteral("Carvalho"),
    QStringLiteral("Castro"),    QStringLiteral("Conceição"), QStringLiteral("Correia"),    QStringLiteral("Costa"),
    QStringLiteral("Cruz"),      QStringLiteral("Cunha"),     QStringLiteral("Dias"),       QStringLiteral("Duarte"),
    QStringLiteral("Falcão"),    QStringLiteral("Farias"),    QStringLiteral("Fernandes"),  QStringLiteral("Ferreira"),
    QStringLiteral("Freitas"),   QStringLiteral("Garcia"),    QStringLiteral("Gomes"),      QStringLiteral("Gonçalves"),
    QStringLiteral("Guimarães"), QStringLiteral("Lima"),      QStringLiteral("Lopes"),      QStringLiteral("Macedo"),
    QStringLiteral("Machado"),   QStringLiteral("Magalhães"), QStringLiteral("Martins"),    QStringLiteral("Medeiros"),
    QStringLiteral("Melo"),      QStringLiteral("Mendes"),    QStringLiteral("Miranda"),    QStringLiteral("Monteiro"),
    QStringLiteral("Moraes"),    QStringLiteral("Moreira"),   QStringLiteral("Nascimento"), QStringLiteral("Nogueira"),
    QStringLiteral("Nunes"),     QStringLiteral("Oliveira"),  QStringLiteral("Pacheco"),    QStringLiteral("Peixoto"),
    QStringLiteral("Pereira"),   QStringLiteral("Pinheiro"),  QStringLiteral("Pinto"),      QStringLiteral("Ramos"),
    QStringLiteral("Rezende"),   QStringLiteral("Ribeiro"),   QStringLiteral("Rocha"),      QStringLiteral("Rodrigues"),
    QStringLiteral("Sampaio"),   QStringLiteral("Santana"),   QStringLiteral("Santos"),     QStringLiteral("Silva"),
    QStringLiteral("Simões"),    QStringLiteral("Siqueira"),  QStringLiteral("Soares"),     QStringLiteral("Sousa"),
    QStringLiteral("Souza"),     QStringLiteral("Tavares"),   QStringLiteral("Teixeira"),   QStringLiteral("Vasconcelos"),
    QStringLiteral("Vieira"),    QStringLiteral("Xavier"),
};

// Each particle ends in a blank, because Name() puts the surname straight after it.
const QStringList kParticles = {QStringLiteral("da "), QStringLiteral("de "), QStringLiteral("do "), QStringLiteral("dos ")};

const QStringList kStreets = {QStringLiteral("Rua das Acácias"),
                              QStringLiteral("Avenida São João"),
                              QStringLiteral("Rua Sete de Setembro"),
                              QStringLiteral("Travessa do Comércio"),
                              QStringLiteral("Avenida Getúlio Vargas"),
                              QStringLiteral("Rua Quinze de Novembro"),
                              QStringLiteral("Praça da Sé"),
                              QStringLiteral("Rua Barão de Itapetininga")};
const QStringList kDistricts = {QStringLiteral("Centro"),     QStringLiteral("Jardim Paulistano"),
                                QStringLiteral("Boa Viagem"), QStringLiteral("Copacabana"),
                                QStringLiteral("Savassi"),    QStringLiteral("Moinhos de Vento")};
// State and area code travel with the city, so that a contact's address and telephone numbers
// agree.
struct City {
    QString name;
    QString state;
    QString area;
};
const std::vector<City> kCities = {
    {QStringLiteral("São Paulo"), QStringLiteral("SP"), QStringLiteral("11")},
    {QStringLiteral("Rio de Janeiro"), QStringLiteral("RJ"), QStringLiteral("21")},
    {QStringLiteral("Belo Horizonte"), QStringLiteral("MG"), QStringLiteral("31")},
    {QStringLiteral("Porto Alegre"), QStringLiteral("RS"), QStringLiteral("51")},
    {QStringLiteral("Recife"), QStringLiteral("PE"), QStringLiteral("81")},
    {QStringLiteral("Belém"), QStringLiteral("PA"), QStringLiteral("91")},
    {QStringLiteral("Florianópolis"), QStringLiteral("SC"), QStringLiteral("48")},
    {QStringLiteral("Goiânia"), QStringLiteral("GO"), QStringLiteral("62")},
};

// Decomposes each accented letter into its base letter and a combining mark, then drops the marks:
// "Conceição" becomes "Conceicao". The case is left as it is.
QString Unaccented(const QString& text)
{
    QString plain = text.normalized(QString::NormalizationForm_D);
    plain.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return plain;
}

// Makes contacts from one random generator. Each choice advances it, so the contacts depend on the
// seed and on the exact order of the calls; an extra draw anywhere changes everything after it.
// The standard leaves the algorithm of uniform_int_distribution open, so another standard library
// may give other contacts for the same seed.
class ContactMaker {
public:
    explicit ContactMaker(std::uint64_t seed) : random_(seed) {}

    // First name, sometimes a second one, and one or two surnames, sometimes joined by
    // a particle: "Maria da Conceição Gomes", "José Pereira".
    QString Name()
    {
        // The same name can come up again, so the callers check for repeats themselves.
        QString name = AnyOf(kFirstNames);
        if (Chance(40))
            name += QLatin1Char(' ') + AnyOf(kFirstNames);
        name += QLatin1Char(' ');
        if (Chance(30))
            name += AnyOf(kParticles);
        name += AnyOf(kSurnames);
        if (Chance(70))
            name += QLatin1Char(' ') + AnyOf(kSurnames);
        return name;
    }

    // Fills the other fields at random around a given name. Extension, mobile number and mail
    // address are left empty in part of the contacts; the address is there in about 60 of 100,
    // which matters to the query figures, as their floors read only rows with an address.
    Contact WithName(const QString& name)
    {
        const City& city = kCities[Between(0, static_cast<int>(kCities.size()) - 1)];
        Contact contact;
        contact[Field::Nome] = name;
        contact[Field::Endereco] = AnyOf(kStreets) + QStringLiteral(", ") + QString::number(Between(1, 3999));
        contact[Field::Bairro] = AnyOf(kDistricts);
        contact[Field::Cidade] = city.name;
        contact[Field::Estado] = city.state;
        contact[Field::CEP] = Digits(5) + QLatin1Char('-') + Digits(3);
        // The three values are put in by one call, giving for example "(11) 0482-9317".
        contact[Field::Fone] = QStringLiteral("(%1) %2-%3").arg(city.area, Digits(4), Digits(4));
        contact[Field::FRamal] = Chance(20) ? Digits(3) : QString();
        contact[Field::Celular] = Chance(70) ? QStringLiteral("(%1) 9%2-%3").arg(city.area, Digits(4), Digits(4)) : QString();
        if (Chance(60)) {
            // First and last word of the name, without accents and in lower case: "Maria da
            // Conceição Gomes" becomes maria.gomes before the domain is added. Different people
            // can share an address.
            QString user = name.section(QLatin1Char(' '), 0, 0) + QLatin1Char('.') + name.section(QLatin1Char(' '), -1);
            user = Unaccented(user).toLower();
            contact[Field::IMeio] = user + QStringLiteral("@exemplo.com.br");
        }
        return contact;
    }

    // Both ends are included, which is why the callers pass size - 1 for an index.
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    // Returns a reference into the list, which must not be empty and must outlive the use of the
    // result.
    const QString& AnyOf(const QStringList& list) { return list.at(Between(0, static_cast<int>(list.size()) - 1)); }
    // Builds text and not a number, so leading zeros stay and the length is exactly `count`.
    QString Digits(int count)
    {
        QString digits;
        for (int i = 0; i < count; ++i)
            digits += QChar(u'0' + Between(0, 9));
        return digits;
    }

    std::mt19937_64 random_;
};

// ----------------------------------------------------------------------------------
// Raw SQLite: the floor, and the bookkeeping that is not measured

class RawDb {
public:
    // Opens an existing file only: without SQLITE_OPEN_CREATE a missing table is an error and not
    // a new empty database.
    explicit RawDb(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            Die("cannot open " + path.toStdString());
        // What is registered with SQLite belongs to one connection and is not stored in the file,
        // so it is done again for each RawDb.
        NameCollation::Register(db_);
    }
    // Statements are declared after their RawDb throughout, so they are finalised before the
    // connection closes.
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* Handle() const { return db_; }
    void Execute(const char* sql) const
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Die(sql);
    }
    // Ends the program with status 1 after printing SQLite's latest message for this connection.
    // std::exit does not unwind the stack, so destructors of local objects, among them open
    // statements and connections, do not run.
    [[noreturn]] void Die(const std::string& what) const
    {
        std::fprintf(stderr, "bench_store: %s: %s\n", what.c_str(), db_ ? sqlite3_errmsg(db_) : "");
        std::exit(1);
    }

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement that is finalised with its scope. It keeps a reference to its RawDb, which
// must outlive it. The Bind functions return the statement, so that binding and the first Row()
// can be written as one chain.
class RawStatement {
public:
    RawStatement(const RawDb& db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db.Handle(), sql, -1, &statement_, nullptr) != SQLITE_OK)
            db.Die(sql);
    }
    ~RawStatement() { sqlite3_finalize(statement_); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    RawStatement& Bind(int index, const QByteArray& utf8)
    {
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the caller's bytes must
        // stay alive and unchanged until the statement has been stepped. Never pass a temporary
        // here.
        sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
        return *this;
    }
    RawStatement& BindBlob(int index, const QByteArray& bytes)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as the result of
        // SortKey may be passed.
        sqlite3_bind_blob(statement_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    RawStatement& Bind(int index, qint64 value)
    {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // Gives the bare result code, for a caller that treats some failures as normal, as FillTable
    // does with refused names.
    int Step() { return sqlite3_step(statement_); }
    // True while there is a row to read, false at the end; any other result ends the program. It
    // also runs statements that return no rows, such as an insert, where false means success.
    bool Row()
    {
        const int result = Step();
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            db_.Die(sqlite3_sql(statement_));
        return result == SQLITE_ROW;
    }
    // Needed before a statement that has been stepped is bound or run again. The bound values stay
    // in place until they are replaced.
    void Reset() { sqlite3_reset(statement_); }
    qint64 Int64(int column) const { return sqlite3_column_int64(statement_, column); }
    // Copies the bytes, because SQLite's own pointer is valid only until the statement is stepped,
    // reset or finalised.
    QByteArray Blob(int column) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement_, column)),
                          sqlite3_column_bytes(statement_, column));
    }
    QString Text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                                 sqlite3_column_bytes(statement_, column));
    }

private:
    const RawDb& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Used only outside the measured work, since count(*) reads through the whole table or an index of
// it.
qint64 CountAll(const RawDb& db)
{
    RawStatement count(db, "SELECT count(*) FROM contatos");
    count.Row();
    return count.Int64(0);
}

// The number of the record of that name, as the store numbers them.
int NumberOf(const RawDb& db, const QString& name)
{
    // Records are numbered from 1 in the order of their keys: with three smaller keys in the
    // table, the record is number 4.
    RawStatement before(db, "SELECT count(*) FROM contatos WHERE ChaveNome < ?1");
    before.BindBlob(1, NameCollation::SortKey(name)).Row();
    return static_cast<int>(before.Int64(0)) + 1;
}

// Binds a contact to the store's insert or update: the ten fields, then the name's key.
void BindContact(RawStatement& statement, const Contact& contact, std::array<QByteArray, kFieldCount>& utf8)
{
    // The text is bound without a copy, so the converted bytes are kept in the caller's array,
    // which has to live until the statement has run. Fields take parameters 1 to kFieldCount and
    // the key the one after them.
    for (int i = 0; i < kFieldCount; ++i)
        statement.Bind(i + 1, utf8[i] = contact.fields[i].toUtf8());
    statement.BindBlob(kFieldCount + 1, NameCollation::SortKey(contact[Field::Nome]));
}

// The reverse of NumberOf: `number` counts from 1, so record 1 is at offset 0. SQLite steps over
// all the earlier rows, which is slow far into the table, so this is kept out of the measured
// work.
QString NameAt(const RawDb& db, int number)
{
    RawStatement at(db, "SELECT Nome FROM contatos ORDER BY ChaveNome LIMIT 1 OFFSET ?1");
    at.Bind(1, qint64{number - 1}).Row();
    return at.Text(0);
}

// ----------------------------------------------------------------------------------
// The cached tables

struct TableSet {
    QString dataHome;  // XDG_DATA_HOME under which the store finds the alias folder
    // The database itself, in the folder "quintavo" under dataHome. The raw connections open it by
    // this path.
    QString file;
    int size = 0;
};

// Fills a new table in random name order, as a table that grew over the years would
// be; names are unique under the collation, so a refused name is replaced by another.
void FillTable(const QString& file, int size)
{
    RawDb db(file);
    // Speed before durability, as the table can be built again: no journal, no waiting for the
    // disk, and a cache of 262144 KiB, which is 256 MiB. One transaction round all inserts saves a
    // commit for each row.
    db.Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; BEGIN");
    RawStatement insert(db, ContactDb::kInsertContact);
    ContactMaker maker(kTableSeed);
    QSet<QString> used;
    // `added` grows only when a row went in, so refused and repeated names cost a further turn but
    // never shorten the table.
    for (int added = 0; added < size;) {
        const QString name = maker.Name();
        // Catches exact repeats cheaply. Names that differ in spelling but count as equal in the
        // database get past this test and are refused by the insert.
        if (used.contains(name))
            continue;
        used.insert(name);
        const Contact contact = maker.WithName(name);
        std::array<QByteArray, kFieldCount> utf8;
        BindContact(insert, contact, utf8);
        const int result = insert.Step();
        // The result was saved first, because the reset has to come before the next binding
        // whether or not the insert succeeded.
        insert.Reset();
        // The low byte of an extended SQLite code is its primary code: SQLITE_CONSTRAINT_UNIQUE is
        // 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Such a refusal only means another name
        // is needed; any other failure ends the program.
        if (result == SQLITE_DONE)
            ++added;
        else if ((result & 0xff) != SQLITE_CONSTRAINT)
            db.Die("insert");
    }
    db.Execute("COMMIT");
}

// Returns the cached table of this size, building it first where there is none to reuse. Each size
// has a data folder of its own, so that the store can be pointed at one of them: size 10000 lies
// in <root>/10000/quintavo/quintavo.db.
TableSet PreparedTable(const QString& root, int size)
{
    TableSet set;
    set.size = size;
    set.dataHome = QStringLiteral("%1/%2").arg(root).arg(size);
    const QString folder = set.dataHome + QStringLiteral("/quintavo");
    set.file = folder + QStringLiteral("/quintavo.db");
    // A journal beside the file is the trace of a transaction that was cut short, so the table is
    // then built again, as it is when the count is not the expected one.
    if (QFile::exists(set.file) && !QFile::exists(set.file + QStringLiteral("-journal"))) {
        RawDb db(set.file);
        if (CountAll(db) == size)
            return set;
    }
    std::fprintf(stderr, "building the table of %d contacts in %s ...\n", size, qPrintable(set.file));
    // The journal has to go along with the file: SQLite could otherwise roll an old journal back
    // into the new database of the same name.
    QFile::remove(set.file);
    QFile::remove(set.file + QStringLiteral("-journal"));
    // The file and its tables must exist before FillTable, whose connection does not create them.
    ContactDb::Create(folder, QStringLiteral("quintavo.db"));
    FillTable(set.file, size);
    return set;
}

// ----------------------------------------------------------------------------------
// Timing

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's order is kept. The values 3, 1, 2 give 2, and 4, 1, 3, 2
// give 2.5. The list must not be empty, which main ensures by allowing no fewer than one run.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Uses the steady clock, which does not jump when the system time is set.
template <typename Work>
double Milliseconds(Work&& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One row of the result table, with both times in milliseconds. They are usually medians;
// SlowestQueryTillFolded puts a maximum and a single time here instead.
struct Figure {
    QString operation;
    double store = 0;
    double floor = 0;
};

// One way of doing a command: `work` is measured; `setUp`, where given, runs before it
// unmeasured.
struct Way {
    std::function<void(int)> work;
    std::function<void(int)> setUp = nullptr;
};

// Runs the store's way and the floor's way by turns, after one unmeasured round (run
// -1) that brings the file into the page cache.
Figure Compare(const QString& operation, int runs, const Way& store, const Way& floor)
{
    std::vector<double> storeTimes;
    std::vector<double> floorTimes;
    // With 15 runs there are 16 rounds, numbered -1 to 14, of which the first is not recorded.
    // Work that uses up one contact per round therefore needs runs + 1 of them; Slot turns the
    // round into an index.
    for (int run = -1; run < runs; ++run) {
        // Both ways take their turn in every round, so that a slow spell of the machine falls on
        // both and not on one side of the comparison.
        for (const auto& [way, times] : {std::pair{&store, &storeTimes}, std::pair{&floor, &floorTimes}}) {
            if (way->setUp)
                way->setUp(run);
            // The capture `way = way` makes a plain copy, because C++17 does not let a lambda
            // capture a structured binding directly.
            const double time = Milliseconds([way = way, run] { way->work(run); });
            if (run >= 0)
                times->push_back(time);
        }
    }
    return {operation, Median(storeTimes), Median(floorTimes)};
}

// Keeps the optimiser from dropping reads whose results are otherwise unused.
volatile qint64 sink = 0;

// ----------------------------------------------------------------------------------
// The commands, the store's way and the floor's way

class StoreBench {
public:
    // Adding the size to the seed gives the new contacts another random sequence than the one that
    // filled the table.
    StoreBench(const TableSet& set, int runs) : set_(set), runs_(runs), maker_(kTableSeed + static_cast<unsigned>(set.size))
    {
        // Points the store at this table, so it has to happen before the first OpenTable. The
        // variable belongs to the whole process: only the bench made last has the store on its own
        // file.
        qputenv("XDG_DATA_HOME", set.dataHome.toLocal8Bit());
    }

    // Runs the chosen group, or all of them when `only` is empty; a name that fits no group
    // measures nothing. Queries come before writes, so they see the table as it was prepared.
    std::vector<Figure> RunAll(const std::string& only)
    {
        const int count = set_.size;
        std::vector<Figure> figures;
        if (only.empty() || only == "page") {
            // Rounds down to the first record of a page. For 10000 contacts the last page begins
            // at 9999 / 4 * 4 + 1 = 9997 and the middle one at 5000 / 4 * 4 + 1 = 5001. For 10
            // contacts the last page holds only records 9 and 10.
            const int lastPage = (count - 1) / kPageSize * kPageSize + 1;
            const int middlePage = (count / 2) / kPageSize * kPageSize + 1;
            figures.push_back(Page(QStringLiteral("page, first"), 1));
            figures.push_back(Page(QStringLiteral("page, middle"), middlePage));
            figures.push_back(Page(QStringLiteral("page, last"), lastPage));
        }
        if (only.empty() || only == "find") {
            RawDb db(set_.file);
            const QString first = NameAt(db, 1);
            const QString middle = NameAt(db, count / 2);
            const QString last = NameAt(db, count);
            // Without its last letter the text is the beginning of a name, as a user would type
            // it, so the search has to settle on the nearest name and not on an exact match.
            figures.push_back(Find(QStringLiteral("find, start"), first.chopped(1)));
            figures.push_back(Find(QStringLiteral("find, middle"), middle.chopped(1)));
            figures.push_back(Find(QStringLiteral("find, end"), last.chopped(1)));
        }
        if (only.empty() || only == "count")
            figures.push_back(Count());
        if (only.empty() || only == "query") {
            RawDb db(set_.file);
            // Capitals without accents, so that the query has to match stored names that are
            // written differently: "João Lima" is searched as "JOAO LIMA".
            const QString person = Unaccented(NameAt(db, count / 2)).toUpper();
            // The order matters: this empties the search index, the next figure runs queries until
            // it is filled and in one piece, and the last two measure the settled index.
            figures.push_back(FirstQueryWithEveryContactPending(person));
            figures.push_back(SlowestQueryTillFolded(db, person));
            figures.push_back(Query(QStringLiteral("query, person"), person));
            // None of the generated names, streets, districts or cities contains this word, so it
            // stands for a search that finds nobody.
            figures.push_back(Query(QStringLiteral("query, city"), QStringLiteral("curitiba")));
        }
        if (only.empty() || only == "write") {
            AddAndDelete(figures);
            figures.push_back(AlterThatMoves(count / 2));
        }
        return figures;
    }

private:
    Figure Page(const QString& operation, int firstRecord)
    {
        const auto store = [&](int) {
            // Opening and closing are part of the measured time. The floor pays for the same by
            // opening a connection of its own in every round.
            table_.OpenTable();
            const int count = table_.CountRecords();
            // The test against the count stops a last page that is not full.
            for (int number = firstRecord; number < firstRecord + kPageSize && number <= count; ++number) {
                table_.GoToNumber(number);
                for (Field field : kAllFields)
                    sink = sink + table_.GetField(field).size();
            }
            table_.CloseTable();
        };
        // The four rows from the key of the page's first one, looked up beforehand.
        const QByteArray firstKey = KeyAt(firstRecord);
        // LIMIT gives fewer rows by itself on a short last page. The select lists the ten fields
        // alone, so columns are read from 0 here, while the queries built on kSelectContact read
        // them from 1.
        const auto floor = [&](int) {
            RawDb db(set_.file);
            RawStatement page(db, "SELECT Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone, FRamal, Celular, IMeio"
                                  " FROM contatos WHERE ChaveNome >= ?1 ORDER BY ChaveNome LIMIT ?2");
            page.BindBlob(1, firstKey).Bind(2, qint64{kPageSize});
            while (page.Row())
                for (int column = 0; column < kFieldCount; ++column)
                    sink = sink + page.Text(column).size();
        };
        return Compare(operation, runs_, {store}, {floor});
    }

    // What every page asks first; the floor reads the count the table keeps in a row of its
    // own, as count(*) would walk the whole index.
    Figure Count()
    {
        const auto store = [&](int) {
            table_.OpenTable();
            sink = sink + table_.CountRecords();
            table_.CloseTable();
        };
        const auto floor = [&](int) {
            RawDb db(set_.file);
            RawStatement count(db, "SELECT linhas FROM contatos_contagem");
            count.Row();
            sink = sink + count.Int64(0);
        };
        return Compare(QStringLiteral("count"), runs_, {store}, {floor});
    }

    Figure Find(const QString& operation, const QString& text)
    {
        const auto store = [&](int) {
            table_.OpenTable();
            table_.FindNearestName(text);
            // The record's number belongs to the store's work; the floor gets by with the rowid,
            // which the index entry already holds.
            sink = sink + table_.CurrentNumber();
            table_.CloseTable();
        };
        // The first name at or after the text, found along the index.
        const auto floor = [&](int) {
            RawDb db(set_.file);
            RawStatement nearest(db, "SELECT rowid FROM contatos WHERE ChaveNome >= ?1 ORDER BY ChaveNome LIMIT 1");
            // A text that sorts after the last name finds no row, and nothing is read.
            if (nearest.BindBlob(1, NameCollation::SortKey(text)).Row())
                sink = sink + nearest.Int64(0);
        };
        return Compare(operation, runs_, {store}, {floor});
    }

    // The mail clients' query; the floor reads the rows with an address that the search
    // index gives for the text, in the file's order, and compares nothing. The first,
    // unmeasured round folds the table's contacts into the index.
    Figure Query(const QString& operation, const QString& text)
    {
        const auto store = [&](int) { SearchContactsWithEmail(text, [](const Contact&) { sink = sink + 1; }); };
        // Worked out once and unmeasured, so the floor is not charged for preparing the text. The
        // bytes must outlive all rounds, since Bind keeps only a pointer to them.
        const QByteArray phrase = ContactSearch(text).IndexQuery().value_or(QString()).toUtf8();
        const auto floor = [&](int) {
            RawDb db(set_.file);
            const QByteArray sql = QByteArray(ContactDb::kSelectContact) +
                                   " WHERE IMeio <> '' AND rowid IN (SELECT rowid FROM contatos_busca"
                                   " WHERE contatos_busca MATCH ?1)";
            RawStatement all(db, sql.constData());
            all.Bind(1, phrase);
            while (all.Row())
                for (int column = 1; column <= kFieldCount; ++column)
                    sink = sink + all.Text(column).size();
        };
        return Compare(operation, runs_, {store}, {floor});
    }

    // A search of every contact with an address, reading each one: the floor of a query
    // that the index cannot help.
    Way EveryContactRead() const
    {
        // The returned work holds `this`, so it must not be used after the bench is gone.
        return {[this](int) {
            RawDb db(set_.file);
            const QByteArray sql = QByteArray(ContactDb::kSelectContact) + " WHERE IMeio <> ''";
            RawStatement all(db, sql.constData());
            while (all.Row())
                for (int column = 1; column <= kFieldCount; ++column)
                    sink = sink + all.Text(column).size();
        }};
    }

    // Reads the index's own CREATE statement from the file's schema, so that the rebuilt index has
    // the same options as the store's and the two cannot drift apart. The text is copied before
    // the statement is finalised.
    static QByteArray IndexCreation(const RawDb& db)
    {
        RawStatement create(db, "SELECT sql FROM sqlite_master WHERE name = 'contatos_busca'");
        if (!create.Row())
            db.Die("no search index");
        return create.Text(0).toUtf8();
    }

    // The query that follows a migration to the index, or a rebuild of it after a VACUUM:
    // the index empty, every contact pending. The index is made again as the file has it.
    Figure FirstQueryWithEveryContactPending(const QString& text)
    {
        // Runs before each of the store's rounds, the unmeasured one included; otherwise the first
        // query would already have done part of the work that the second is meant to show.
        const auto everyContactPending = [&](int) {
            RawDb db(set_.file);
            const QByteArray index = IndexCreation(db);
            // Everything up to the COMMIT is one transaction, so that the store never meets an
            // empty index without its list of pending contacts. The statement that read the schema
            // is finalised by now; while it was open, SQLite would refuse to drop the table.
            db.Execute("BEGIN; DROP TABLE contatos_busca");
            db.Execute(index.constData());
            // OR REPLACE lets the list be filled even when some contacts are already pending.
            db.Execute("INSERT OR REPLACE INTO contatos_busca_pendentes (linha, identidade)"
                       " SELECT rowid, Identidade FROM contatos; COMMIT");
        };
        const auto store = [&](int) { SearchContactsWithEmail(text, [](const Contact&) { sink = sink + 1; }); };
        // One run gives two rounds, the unmeasured one and a single recorded one. Afterwards the
        // index is as that last query left it, which is where SlowestQueryTillFolded goes on.
        return Compare(QStringLiteral("query, 1st all pending"), 1, {store, everyContactPending}, EveryContactRead());
    }

    // The queries after that one, each measured once, until nothing is pending and the
    // index is in one piece: the slowest of them, and how many there were.
    Figure SlowestQueryTillFolded(const RawDb& db, const QString& text)
    {
        // True when no contact is pending and the index consists of one segment at most. The
        // statement is finalised on return, so the open connection holds no read transaction while
        // the next search writes to the index.
        const auto settled = [&] {
            RawStatement pending(db, "SELECT (SELECT count(*) FROM contatos_busca_pendentes) = 0"
                                     " AND (SELECT count(DISTINCT segid) FROM contatos_busca_idx) <= 1");
            return pending.Row() && pending.Int64(0) != 0;
        };
        double slowest = 0;
        int queries = 0;
        // Relies on the searches themselves to bring the index nearer to the settled state, as
        // nothing else in the loop changes it. If it is settled from the start, both the number of
        // queries and the slowest time stay 0.
        for (; !settled(); ++queries)
            slowest = std::max(slowest,
                               Milliseconds([&] { SearchContactsWithEmail(text, [](const Contact&) { sink = sink + 1; }); }));
        const Way floor = EveryContactRead();
        // One unmeasured reading first, to warm the cache as Compare does, then a single one that
        // counts.
        floor.work(-1);
        const double floorTime = Milliseconds([&] { floor.work(0); });
        return {QStringLiteral("query, slowest of %1 till folded").arg(queries), slowest, floorTime};
    }

    // Adds contacts under new names, then deletes them again, so that the cached table
    // ends as it began. Each delete of the store positions by number, as the delete command
    // does; the number is looked up beforehand, unmeasured. The floor deletes by the key.
    void AddAndDelete(std::vector<Figure>& figures)
    {
        // One contact for each round, the unmeasured one included. With 15 runs each side adds 16,
        // so the table holds 32 more until the deletes below have taken them out again.
        const std::vector<Contact> storeAdds = NewContacts(runs_ + 1);
        const std::vector<Contact> floorAdds = NewContacts(runs_ + 1);
        figures.push_back(Compare(QStringLiteral("add"), runs_, {[&](int run) {
                                      // One whole add command: open, begin, set every field, post,
                                      // close. Nothing is kept open from one round to the next.
                                      table_.OpenTable();
                                      table_.BeginInsert();
                                      for (Field field : kAllFields)
                                          table_.SetField(field, storeAdds[Slot(run)][field]);
                                      table_.PostRecord();
                                      table_.CloseTable();
                                  }},
                                  {[&](int run) {
                                      RawDb db(set_.file);
                                      RawStatement insert(db, ContactDb::kInsertContact);
                                      std::array<QByteArray, kFieldCount> utf8;
                                      BindContact(insert, floorAdds[Slot(run)], utf8);
                                      insert.Row();
                                  }}));
        // Passes the record's number from the unmeasured lookup to the measured delete. Both
        // lambdas hold a reference to it, which is good only because Compare finishes before this
        // function returns.
        int number = 0;
        // Looks the number up again before every round, because each delete moves the records
        // behind it one number down and an earlier lookup would then point at another contact.
        const auto numberOf = [&](const std::vector<Contact>& added) {
            return [this, &number, list = &added](int run) {
                RawDb db(set_.file);
                number = NumberOf(db, (*list)[Slot(run)][Field::Nome]);
            };
        };
        figures.push_back(Compare(QStringLiteral("delete"), runs_,
                                  {[&](int) {
                                       table_.OpenTable();
                                       table_.GoToNumber(number);
                                       table_.DeleteCurrent();
                                       table_.CloseTable();
                                   },
                                   numberOf(storeAdds)},
                                  {[&](int run) {
                                      RawDb db(set_.file);
                                      RawStatement remove(db, "DELETE FROM contatos WHERE ChaveNome = ?1");
                                      remove.BindBlob(1, NameCollation::SortKey(floorAdds[Slot(run)][Field::Nome])).Row();
                                  }}));
    }

    // Turns a round into an index: the unmeasured round -1 takes element 0 and round 14 takes
    // element 15.
    static size_t Slot(int run) { return static_cast<size_t>(run + 1); }

    // The key of the record at `number`, looked up unmeasured.
    QByteArray KeyAt(int number) const
    {
        RawDb db(set_.file);
        RawStatement at(db, "SELECT ChaveNome FROM contatos ORDER BY ChaveNome LIMIT 1 OFFSET ?1");
        at.Bind(1, qint64{number - 1}).Row();
        return at.Blob(0);
    }

    // Names the table does not hold yet, spread over the whole order.
    std::vector<Contact> NewContacts(int howMany)
    {
        RawDb db(set_.file);
        RawStatement exists(db, "SELECT 1 FROM contatos WHERE ChaveNome = ?1");
        std::vector<Contact> contacts;
        while (static_cast<int>(contacts.size()) < howMany) {
            // No surname in the list is "Neto", so these names differ from those FillTable made,
            // while their random beginnings spread them over the order.
            const QString name = maker_.Name() + QStringLiteral(" Neto");
            const bool taken = exists.BindBlob(1, NameCollation::SortKey(name)).Row();
            // The statement is used again for the next name, and SQLite refuses a new binding
            // until it has been reset.
            exists.Reset();
            // The database knows nothing yet of the contacts collected here, so repeats within the
            // list are looked for separately.
            const bool repeated =
                std::any_of(contacts.begin(), contacts.end(), [&](const Contact& c) { return c[Field::Nome] == name; });
            if (!taken && !repeated)
                contacts.push_back(maker_.WithName(name));
        }
        return contacts;
    }

    // Renames the record at `number` to a new name elsewhere in the order; before each
    // round, unmeasured, the record gets its old values back, so that every round
    // starts alike and the cached table ends as it began.
    Figure AlterThatMoves(int number)
    {
        const std::vector<Contact> renamed = NewContacts(runs_ + 1);
        Contact original;
        // Name, key and position all change when the record is altered; the rowid does not, so it
        // is what restore() finds the record by.
        qint64 rowid = 0;
        {
            // The block closes this connection before the measuring starts.
            RawDb db(set_.file);
            RawStatement at(db, "SELECT rowid, Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone, FRamal, Celular, IMeio"
                                " FROM contatos ORDER BY ChaveNome LIMIT 1 OFFSET ?1");
            at.Bind(1, qint64{number - 1}).Row();
            rowid = at.Int64(0);
            for (int i = 0; i < kFieldCount; ++i)
                original.fields[i] = at.Text(i + 1);
        }
        const QByteArray originalKey = NameCollation::SortKey(original[Field::Nome]);
        // Writes all fields and the key together, so that the two cannot disagree. BindContact
        // fills parameters 1 to 11, and the rowid is the twelfth.
        const auto rewrite = [&](RawDb& db, const Contact& contact, qint64 row) {
            RawStatement update(db, "UPDATE contatos SET Nome = ?1, Endereco = ?2, Bairro = ?3, Cidade = ?4, Estado = ?5,"
                                    " CEP = ?6, Fone = ?7, FRamal = ?8, Celular = ?9, IMeio = ?10, ChaveNome = ?11"
                                    " WHERE rowid = ?12");
            std::array<QByteArray, kFieldCount> utf8;
            BindContact(update, contact, utf8);
            update.Bind(12, row).Row();
        };
        // Serves as set-up for both ways. Both alter the same record in turn, so each has to find
        // it under its old name; the new names can therefore be shared between them.
        const auto restore = [&](int) {
            RawDb db(set_.file);
            rewrite(db, original, rowid);
        };
        const Figure figure = Compare(
            QStringLiteral("alter, moves"), runs_,
            {[&](int run) {
                 table_.OpenTable();
                 // `number` stays right in every round because the record was put back in its old
                 // place just before.
                 table_.GoToNumber(number);
                 for (Field field : kAllFields)
                     sink = sink + table_.GetField(field).size();
                 table_.BeginEdit();
                 for (Field field : kAllFields)
                     table_.SetField(field, renamed[Slot(run)][field]);
                 table_.PostRecord();
                 table_.CloseTable();
             },
             restore},
            {[&](int run) {
                 RawDb db(set_.file);
                 RawStatement at(db, "SELECT rowid, Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone, FRamal, Celular,"
                                     " IMeio FROM contatos WHERE ChaveNome = ?1");
                 at.BindBlob(1, originalKey).Row();
                 for (int column = 1; column <= kFieldCount; ++column)
                     sink = sink + at.Text(column).size();
                 // The row is found by its key and then updated by the rowid just read, which
                 // spares a second search of the index.
                 rewrite(db, renamed[Slot(run)], at.Int64(0));
             },
             restore});
        // The last round leaves the record renamed, as restore() runs only before a round; this
        // call puts the table back. The argument is not used.
        restore(0);
        return figure;
    }

    TableSet set_;
    int runs_;
    ContactMaker maker_;
    // Shared by all of the store's ways, each of which opens and closes it again within its round.
    TTableDados table_;
};

void PrintHeader(int runs)
{
    std::printf("Median of %d runs each, in milliseconds; floor = the fewest raw SQLite statements for the same\n"
                "work on the indexed table, reaching each record by its key.\n\n",
                runs);
    // The column widths are the same as in PrintFigures; change them together.
    std::printf("%10s  %-34s %12s %12s %8s\n", "contacts", "operation", "store", "floor", "ratio");
    std::printf("%10s  %-34s %12s %12s %8s\n", "--------", "---------", "-----", "-----", "-----");
}

void PrintFigures(int size, const std::vector<Figure>& figures)
{
    // The ratio is the store's time over the floor's: 3 ms against 1.5 ms prints 2.00.
    for (const Figure& figure : figures)
        std::printf("%10d  %-34s %12.3f %12.3f %8.2f\n", size, qPrintable(figure.operation), figure.store, figure.floor,
                    figure.store / figure.floor);
    // Shows the rows of a finished size at once, even when the output goes to a pipe or file, as
    // the next table may take long to build.
    std::fflush(stdout);
}

// How much slower the store's find in the middle and last page are at the largest size
// than at the smallest; the rows of the largest size are measured in the same run.
void PrintGrowth(const std::vector<std::pair<int, std::vector<Figure>>>& measured)
{
    if (measured.size() < 2)
        return;
    // The sizes are measured in the order given, so this compares the first one named with the
    // last.
    const auto& [smallSize, smallFigures] = measured.front();
    const auto& [largeSize, largeFigures] = measured.back();
    std::printf("\nThe store at %d contacts divided by the store at %d:\n", largeSize, smallSize);
    // These texts must equal the operation names given in RunAll, by which the rows are looked up.
    for (const char* operation : {"find, middle", "page, last", "count"}) {
        const auto named = [&](const std::vector<Figure>& figures) {
            return std::find_if(figures.begin(), figures.end(),
                                [&](const Figure& figure) { return figure.operation == QLatin1String(operation); });
        };
        const auto small = named(smallFigures);
        const auto large = named(largeFigures);
        // A row is missing when --only left its group out; its line is then skipped.
        if (small != smallFigures.end() && large != largeFigures.end())
            std::printf("  %-14s %8.2f\n", operation, large->store / small->store);
    }
}

// The cached table must end exactly as it began, or the next run measures another table.
void CheckUnchanged(const TableSet& set)
{
    RawDb db(set.file);
    // Compares the number of contacts, not their contents. Removing the file makes PreparedTable
    // build it anew in the next run.
    if (CountAll(db) != set.size) {
        QFile::remove(set.file);
        db.Die("the table did not end as it began; it will be rebuilt next time");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int runs = kDefaultRuns;
    std::string only;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // rfind with position 0 tests whether the argument starts with the option; both options
        // are 7 characters long. A number of runs that cannot be read counts as 0 and is raised to
        // 1.
        if (argument.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(argument.c_str() + 7));
        else if (argument.rfind("--only=", 0) == 0)
            only = argument.substr(7);
        else
            sizes.push_back(std::atoi(argument.c_str()));
    }
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};
    const QString root = QStringLiteral(QUINTAVO_BENCH_DATA);
    QDir().mkpath(root);
    PrintHeader(runs);
    std::vector<std::pair<int, std::vector<Figure>>> measured;
    for (int size : sizes) {
        // With two pages at least, the first and the last page are different ones: 8 contacts give
        // pages at 1 and 5. The test comes just before each table, so sizes named earlier have
        // already been measured.
        if (size < kPageSize * 2) {
            std::fprintf(stderr, "bench_store: a table of %d contacts is too small to measure\n", size);
            return 2;
        }
        const TableSet set = PreparedTable(root, size);
        StoreBench bench(set, runs);
        measured.emplace_back(size, bench.RunAll(only));
        PrintFigures(size, measured.back().second);
        // Comes after the printing, because a failure ends the program and the figures would
        // otherwise be lost.
        CheckUnchanged(set);
    }
    PrintGrowth(measured);
    return 0;
}
