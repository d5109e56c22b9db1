#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// A PostgreSQL server of a test's own: a cluster made by initdb in a temporary folder, listening
// on 127.0.0.1 only at a port the test picked, its Unix socket in that folder, a password login
// (scram-sha-256) for the user "fixlane" over TCP. Stop() and Start() take it down and bring it
// back at the same address, as a restart or an outage would.
//
// initdb refuses to run as root; a test running as root runs the server as the system user
// "fixlane-pgtest", made here when it does not exist yet.
//
//   testsupport::PostgresServer pg;
//   if (!pg.available()) GTEST_SKIP() << pg.error();
//   ASSERT_TRUE(pg.ok()) << pg.error();
//   settings.databaseUrl = pg.Url();
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The folder of initdb, pg_ctl and psql (the newest /usr/lib/postgresql/*/bin holding them);
    // empty when PostgreSQL is not installed.
    static std::filesystem::path BinDir();

    // False when PostgreSQL is not installed (error() says what is missing): the only reason to skip.
    bool available() const { return !bin_.empty(); }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    const std::string& password() const { return password_; }
    // postgresql://fixlane:<password>@127.0.0.1:<port>/fixlane
    std::string Url() const;

    // pg_ctl stop -m fast: every connection is closed at once. False with error() when it failed.
    bool Stop();
    // pg_ctl start at the same address; false with error() when it failed.
    bool Start();
    // Runs `sql` (or a psql command such as \copy) with psql: unaligned, tuples only, fields
    // separated by '|'; its output, or none with error() when psql failed.
    std::optional<std::string> Query(const std::string& sql) const;
    // The server's own log.
    std::string Log() const;

private:
    bool Init();
    int RunAsServerUser(const std::vector<std::string>& argv, std::string* output) const;

    std::filesystem::path bin_;
    TempDir dir_;
    std::string user_;  // the system user running the server when this process is root
    std::string password_;
    int port_ = 0;
    std::string database_ = "postgres";  // until "fixlane" is made
    bool ok_ = false;
    bool running_ = false;
    mutable std::string error_;
};

}  // namespace testsupport
