// A real local HTTP server for tests: http_test_server.py (beside this
// file) run by Debian's Python on a loopback address and a free port, and
// stopped when the object goes. See the script for the paths it serves.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CHttpTestServer {
public:
    // Serves on `address`; files come from `root` (none when empty).
    // `options` go to the script as they are ("--tls", "--cut-files").
    explicit CHttpTestServer(const std::string& address = "127.0.0.1", const std::string& root = "",
                             const std::vector<std::string>& options = {});
    ~CHttpTestServer();
    CHttpTestServer(const CHttpTestServer&) = delete;
    CHttpTestServer& operator=(const CHttpTestServer&) = delete;

    // False when the server did not start (the reason is on standard error).
    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "http://address:port" (or https) followed by the path.
    std::string Url(const std::string& path) const;

private:
    std::string m_base;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A loopback port that refuses connections: bound for a moment, then
// closed again.
int HttpTestServer_RefusingPort();

class Mac_RunnerAppDelegate;

// The application's HTTP bridges installed over `delegate` for a test, and
// taken out again: the client stopped and every request left dropped.
void HttpTest_InstallBridges(Mac_RunnerAppDelegate* delegate);
void HttpTest_RemoveBridges();
