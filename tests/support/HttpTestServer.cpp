/*
 * Runs the Python server as a child process and learns its port from the first line it prints,
 * read through a pipe. The constructor blocks until that line arrives or the wait ends, and the
 * destructor stops the child. The bridge functions work on process-wide state instead, so a test
 * that installs the bridges must also remove them before another test runs.
 */
#include "support/HttpTestServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Async/HttpRequest.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"

extern char** environ;

namespace {

// Long enough for a loaded machine to start Python and make a certificate.
constexpr int kStartMs = 60000;

// The server's first line, "PORT <n>"; 0 when it does not come in time.
int ReadPort(int fd)
{
    std::string line;
    // Only polls that find nothing add to the wait, so the limit is 600 quiet polls of 100 ms.
    // Reading byte by byte stops exactly at the newline.
    for (int waited = 0; waited < kStartMs && line.find('\n') == std::string::npos;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, 100);
        if (ready == 0) {
            waited += 100;
            continue;
        }
        char c;
        // A read of 0 bytes is the end of the pipe: the child has exited, so the wait ends early
        // and the port comes out as 0.
        if (ready < 0 || read(fd, &c, 1) != 1) break;
        line.push_back(c);
    }
    int port = 0;
    return sscanf(line.c_str(), "PORT %d", &port) == 1 ? port : 0;
}

} // namespace

CHttpTestServer::CHttpTestServer(const std::string& address, const std::string& root,
                                 const std::vector<std::string>& options)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added, so the write end becomes standard output
    // before its original descriptor is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const std::string script = TEST_SOURCE_DIR "/support/http_test_server.py";
    // The list holds bare pointers, so script, address, root and options must stay unchanged until
    // posix_spawn returns.
    std::vector<const char*> argv = {TEST_PYTHON, script.c_str(), "--bind", address.c_str()};
    if (!root.empty()) {
        argv.push_back("--root");
        argv.push_back(root.c_str());
    }
    bool tls = false;
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
        tls |= option == "--tls";
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, TEST_PYTHON, &actions, nullptr, const_cast<char* const*>(argv.data()),
                                    environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closed before ReadPort: while the parent held a write end, the pipe would never report its
    // end and a child that died early would cost the whole timeout.
    close(pipeFds[1]);
    // A failed spawn leaves the pid unspecified; -1 tells the destructor there is no child. If
    // only the port is missing, the pid stays and the child is still stopped.
    if (spawned != 0) m_pid = -1;
    else m_port = ReadPort(pipeFds[0]);
    close(pipeFds[0]);
    if (m_port == 0) fprintf(stderr, "The test HTTP server did not start\n");
    const bool ipv6 = address.find(':') != std::string::npos;
    m_base = std::string(tls ? "https://" : "http://") + (ipv6 ? "[" + address + "]" : address) + ":" +
             std::to_string(m_port);
}

CHttpTestServer::~CHttpTestServer()
{
    // kill with 0 or -1 would signal the process group or every process it may reach, not one
    // child.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Collects the ended child, which would otherwise remain as a zombie.
    waitpid(m_pid, &status, 0);
}

std::string CHttpTestServer::Url(const std::string& path) const { return m_base + path; }

int HttpTestServer_RefusingPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0 here, so the system picks a free one and getsockname reads it
    // back. A failure of either call gives 0.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

void HttpTest_InstallBridges(Mac_RunnerAppDelegate* delegate)
{
    Mac_Delegate = delegate;
    LoadSave_SetHttpGetBridge(Mac_HttpGet);
    LoadSave_SetHttpPostBridge(Mac_HttpPost);
    LoadSave_SetHttpRequestBridge(Mac_HttpRequest);
}

void HttpTest_RemoveBridges()
{
    // The reverse of the installation: the bridges go first and the delegate after them, so no
    // bridge stays installed over a cleared delegate.
    LoadSave_SetHttpGetBridge(nullptr);
    LoadSave_SetHttpPostBridge(nullptr);
    LoadSave_SetHttpRequestBridge(nullptr);
    Mac_Delegate = nullptr;
    Http_Shutdown();
    HttpRequest_Reset();
}
