#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

// A real Radicale on a free loopback port, with its own storage and a plain htpasswd
// file holding one user, "ana" with the password "segredo". Started by the test and
// stopped with it; every wait is bounded.
class RadicaleServer {
public:
    explicit RadicaleServer(const QString& folder);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // Empty when the server runs; else why it does not.
    QString Failure() const { return failure_; }
    // The address book made at the start, as a collection URL.
    QUrl AddressBook() const;

    static constexpr const char* kUser = "ana";
    static constexpr const char* kPassword = "segredo";

private:
    bool WaitUntilListening();
    bool MakeAddressBook();

    QProcess process_;
    quint16 port_ = 0;
    QString failure_;
};
