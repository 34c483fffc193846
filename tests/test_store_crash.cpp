#include "store_fixture.h"

#include "app_paths.h"
#include "name_collation.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The worker is killed this many times, each time once it has finished its first change
// and then run on for a random span, so that most kills land inside a later change.
constexpr int kKills = 40;
constexpr unsigned kSeed = 19990406;
constexpr Milliseconds kShortestLife{5};
constexpr Milliseconds kLongestLife{80};
constexpr Milliseconds kStartTimeout{30000};

// The worker, started with its standard output on a pipe that the test reads.
class WorkerProcess {
public:
    WorkerProcess(unsigned seed, const QString& tag)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        readEnd_ = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        const std::string seedText = std::to_string(seed);
        const std::string tagText = tag.toStdString();
        char* arguments[] = {const_cast<char*>(QUINTAVO_STORE_CRASH_WORKER), const_cast<char*>(seedText.c_str()),
                             const_cast<char*>(tagText.c_str()), nullptr};
        if (posix_spawn(&pid_, QUINTAVO_STORE_CRASH_WORKER, &actions, nullptr, arguments, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }

    ~WorkerProcess()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0)
            ::close(readEnd_);
    }

    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // Reads what the worker writes until it reports the outcome of its first change,
    // or the time is up.
    bool AwaitFirstOutcome(Milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (!HasOutcome() && Clock::now() < deadline && ReadFor(deadline))
            ;
        return HasOutcome();
    }

    // Reads what the worker writes meanwhile, so that it never waits on a full pipe.
    void LetRun(Milliseconds span)
    {
        const auto deadline = Clock::now() + span;
        while (Clock::now() < deadline && ReadFor(deadline))
            ;
    }

    // Kills the worker, reads the rest of what it wrote and returns its wait status; a
    // worker that had already ended gives the status it ended with.
    int Kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        while (ReadFor(Clock::now() + kStartTimeout))
            ;
        return status;
    }

    const QByteArray& Output() const { return output_; }

private:
    bool HasOutcome() const { return output_.contains("\nDONE\n") || output_.contains("\nREFUSED\n"); }

    // False at the end of the output.
    bool ReadFor(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        pollfd readable{readEnd_, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(std::max<Milliseconds::rep>(left.count(), 0))) <= 0)
            return true;
        char buffer[8192];
        const ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        output_.append(buffer, got);
        return true;
    }

    pid_t pid_ = -1;
    int readEnd_ = -1;
    bool reaped_ = false;
    QByteArray output_;
};

struct CollatedLess {
    bool operator()(const QString& left, const QString& right) const { return NameCollation::Compare(left, right) < 0; }
};

// What the table must hold, in name order.
using Model = std::map<QString, Contact, CollatedLess>;

struct Change {
    enum class Kind { Add, Alter, Delete } kind;
    QString name;  // the name before the change, for an alteration or a deletion
    Contact contact;
};

Contact ContactFrom(const QStringList& fields)
{
    Contact contact;
    for (int i = 0; i < kFieldCount; ++i)
        contact.fields[i] = fields.value(i);
    return contact;
}

std::optional<Change> ParseAnnouncement(const QString& line)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    if (parts.first() == QLatin1String("ADD") && parts.size() == 1 + kFieldCount)
        return Change{Change::Kind::Add, QString(), ContactFrom(parts.mid(1))};
    if (parts.first() == QLatin1String("ALTER") && parts.size() == 2 + kFieldCount)
        return Change{Change::Kind::Alter, parts.at(1), ContactFrom(parts.mid(2))};
    if (parts.first() == QLatin1String("DELETE") && parts.size() == 2)
        return Change{Change::Kind::Delete, parts.at(1), Contact{}};
    return std::nullopt;
}

// The model after the change; none when the store must refuse it.
std::optional<Model> Applied(Model model, const Change& change)
{
    if (change.kind != Change::Kind::Add) {
        const auto old = model.find(change.name);
        if (old == model.end() || old->first != change.name)
            return std::nullopt;
        model.erase(old);
    }
    if (change.kind != Change::Kind::Delete && !model.emplace(change.contact[Field::Nome], change.contact).second)
        return std::nullopt;
    return model;
}

QStringList Lines(const std::vector<Contact>& contacts)
{
    QStringList lines;
    for (const Contact& contact : contacts)
        lines << QStringList(contact.fields.begin(), contact.fields.end()).join(QLatin1Char('|'));
    return lines;
}

QStringList Lines(const Model& model)
{
    std::vector<Contact> contacts;
    for (const auto& [name, contact] : model)
        contacts.push_back(contact);
    return Lines(contacts);
}

class StoreCrash : public StoreFixture {
protected:
    // Every record, in record order, read through the store.
    std::vector<Contact> ContactsInOrder()
    {
        TableSession session(table);
        std::vector<Contact> contacts;
        const int count = table.CountRecords();
        for (int number = 1; number <= count; ++number) {
            table.GoToNumber(number);
            Contact contact;
            for (Field field : kAllFields)
                contact[field] = table.GetField(field);
            contacts.push_back(contact);
        }
        return contacts;
    }

    static QString IntegrityCheck()
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(AppPaths::TableFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return QStringLiteral("the table file does not open");
        }
        NameCollation::Register(db);
        sqlite3_stmt* check = nullptr;
        QStringList rows;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
            while (sqlite3_step(check) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        } else {
            rows << QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(check);
        sqlite3_close(db);
        return rows.join(QLatin1Char('\n'));
    }

    // Follows the worker's lines: every change that returned goes into the model; the
    // change announced last without an outcome is the one in flight.
    void FollowReports(const QByteArray& output)
    {
        inFlight_.reset();
        for (const QByteArray& raw : output.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("DONE") || line == QLatin1String("REFUSED")) {
                ASSERT_TRUE(inFlight_) << "an outcome without a change";
                const std::optional<Model> after = Applied(model_, *inFlight_);
                if (line == QLatin1String("DONE")) {
                    ASSERT_TRUE(after) << "the store took a change it must refuse";
                    model_ = *after;
                } else {
                    ASSERT_FALSE(after) << "the store refused a change it must take";
                }
                inFlight_.reset();
                continue;
            }
            ASSERT_FALSE(inFlight_) << "a change began before the last one ended";
            inFlight_ = ParseAnnouncement(line);
            ASSERT_TRUE(inFlight_) << "unreadable line from the worker: " << line.toStdString();
        }
    }

    // The table holds what the model holds, or that plus the change in flight.
    void ExpectTableMatchesModel()
    {
        const QStringList actual = Lines(ContactsInOrder());
        if (actual == Lines(model_))
            return;
        if (inFlight_) {
            if (const std::optional<Model> withInFlight = Applied(model_, *inFlight_);
                withInFlight && actual == Lines(*withInFlight)) {
                model_ = *withInFlight;
                return;
            }
        }
        ADD_FAILURE() << "the table holds neither the posted records nor those plus the one in flight";
        EXPECT_EQ(actual, Lines(model_));
    }

    Model model_;
    std::optional<Change> inFlight_;
};

TEST_F(StoreCrash, KilledWorkerLeavesEveryReturnedPostAndAtMostTheOneInFlight)
{
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> life(static_cast<int>(kShortestLife.count()), static_cast<int>(kLongestLife.count()));
    for (int kill = 1; kill <= kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + " of seed " + std::to_string(kSeed));
        WorkerProcess worker(static_cast<unsigned>(random()), QString::number(kill));
        ASSERT_TRUE(worker.Started());
        ASSERT_TRUE(worker.AwaitFirstOutcome(kStartTimeout)) << "the worker finished no change; its output:\n"
                                                             << worker.Output().toStdString();
        worker.LetRun(Milliseconds(life(random)));
        const int status = worker.Kill();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the worker ended on its own; its output:\n"
                                                                        << worker.Output().toStdString();
        FollowReports(worker.Output());
        if (HasFatalFailure())
            return;

        ASSERT_NO_THROW(ContactsInOrder()) << "the table does not open after the kill";
        EXPECT_EQ(IntegrityCheck(), QStringLiteral("ok"));
        ExpectTableMatchesModel();
        if (HasFailure())
            return;
    }
}

}  // namespace
