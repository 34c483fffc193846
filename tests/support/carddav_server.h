#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QString>
#include <QUrl>

// A real CardDAV server on a free loopback port, with its own storage: Radicale, with a
// plain htpasswd file holding one user, "ana" with the password "segredo"; or Xandikos,
// which leaves logins to a proxy in front of it and takes any; or Radicale over TLS with
// a self-signed certificate made for the test; or DAViCal under PHP's own web server, on
// a PostgreSQL cluster of its own reached by a Unix socket only, its one user "ana".
// Started by the test and stopped with it; every wait is bounded.
class CardDavServer {
public:
    enum class Kind { Radicale, Xandikos, RadicaleOverTls, Davical };

    CardDavServer(Kind kind, const QString& folder);
    ~CardDavServer();
    CardDavServer(const CardDavServer&) = delete;
    CardDavServer& operator=(const CardDavServer&) = delete;

    // Whether a wrong password is refused.
    bool ChecksPasswords() const { return kind_ != Kind::Xandikos; }
    // The SHA-256 fingerprint of the server's certificate, in hex; empty without TLS.
    QString Fingerprint() const { return fingerprint_; }

    // Empty when the server runs; else why it does not.
    QString Failure() const { return failure_; }
    // The address book made at the start, as a collection URL.
    QUrl AddressBook() const;
    // The server's root, where a client looks for the address books.
    QUrl Root() const;
    // Makes another address book, at that path; true on success.
    bool MakeAddressBook(const QString& path);

    static constexpr const char* kUser = "ana";
    static constexpr const char* kPassword = "segredo";

private:
    bool StartRadicale(const QString& folder);
    bool StartDavical(const QString& folder);
    bool StartDatabase(const QString& cluster, const QString& port);
    bool Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             bool asDatabaseOwner);
    bool MakeCertificate(const QString& folder);
    bool WaitUntilListening();

    Kind kind_;
    QProcess process_;
    QProcess database_;
    QTemporaryDir clusterRoot_;  // where the database's own user may enter
    QString cluster_;
    quint16 port_ = 0;
    QString failure_;
    QString fingerprint_;
};
