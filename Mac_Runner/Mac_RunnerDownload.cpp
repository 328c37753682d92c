// The development download, states 0 to 4 of the delegate's machine:
// fetch "GameAssetsMac.zip" from the authoring tool's host into the save
// area's "game" folder, expand it there and run the data file it holds.
//
// What is fetched is a program's worth of game, native libraries
// included: it is only ever run when its SHA-256 is the one the user wrote
// into the defaults under kDigestKey, whatever the host. The local machine
// is no exception: any local process may have bound the port first. A transfer that failed or
// was cut short is never expanded; each failure waits longer before the
// next attempt (1 s, doubling, 30 s at most, on the delegate's clock).
#include "Mac_Runner/Mac_RunnerAppDelegate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Host/BundleDefaults.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Support/SHA256.h"

namespace {

constexpr const char* kHostKey = "host_ip_address_preference";
constexpr const char* kPortKey = "host_port_preference";
constexpr const char* kDigestKey = "package_sha256";
constexpr const char* kDefaultHost = "127.0.0.1";
constexpr const char* kDefaultPort = "51268";
constexpr const char* kPackageName = "GameAssetsMac.zip";
constexpr double kFirstRetryDelay = 1.0;
constexpr double kLongestRetryDelay = 30.0;

std::string Preference(const char* key)
{
    std::string value;
    BundleDefaults_GetString(key, &value);
    return value;
}

// The host as a URL's authority takes it: a name or IPv4 address (letters,
// digits, "." and "-"), or an IPv6 address (hexadecimal digits, ":" and
// ".") in brackets. False for anything else, which could change what the
// URL means.
bool HostForUrl(const std::string& host, std::string* authority)
{
    if (host.empty() || host.size() > 253) return false;
    bool name = true;
    bool address6 = host.find(':') != std::string::npos;
    for (char c : host) {
        const bool alnum = isalnum(static_cast<unsigned char>(c)) != 0;
        name &= alnum || c == '.' || c == '-';
        address6 &= isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
    }
    if (address6) *authority = "[" + host + "]";
    else if (name && host[0] != '-') *authority = host;
    else return false;
    return true;
}

bool IsPort(const std::string& port)
{
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = strtol(port.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535;
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool MakeFolder(const std::string& path)
{
    struct stat info;
    if (mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NormalisedDigest(std::string text)
{
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(tolower(c)); });
    return text;
}

// The game file name and the game data path both become the data file's
// path.
void UseDataFile(const std::string& path)
{
    snprintf(Runner_GameFileName, sizeof Runner_GameFileName, "%s", path.c_str());
    Mac_SetGameDataPath(path);
}

} // namespace

bool Mac_PackageMatchesDigest(const char* archive, const std::string& digestText, std::string* actual)
{
    char digest[65];
    actual->clear();
    if (!SHA256_FileHex(archive, digest)) return false;
    *actual = digest;
    const std::string expected = NormalisedDigest(digestText);
    return !expected.empty() && expected == *actual;
}

const char* Mac_ExpandPackage(const std::string& folder, const std::string& archive)
{
    const std::string assets = folder + "/assets";
    if (!MakeFolder(folder) || !MakeFolder(assets)) return "Error on Expand, will retry...";
    remove((assets + "/game.ios").c_str());
    remove((assets + "/splash.png").c_str());
    if (Runner_Unzip(folder.c_str(), archive.c_str(), nullptr, 0, 0) < 1) return "Error on Expand, will retry...";
    if (!IsFile(assets + "/game.ios")) return "Not an iOS package, will retry...";
    return nullptr;
}

// ================================================================ states

void Mac_RunnerAppDelegate::stepConnect()
{
    if (m_clock() < m_retryAt) return;
    m_currentRequest = 0;
    const std::string host = Preference(kHostKey);
    const std::string port = Preference(kPortKey);
    if (host.empty() || port.empty()) {
        BundleDefaults_SetString(kHostKey, kDefaultHost);
        BundleDefaults_SetString(kPortKey, kDefaultPort);
        BundleDefaults_Synchronize();
        showDownloadSettings();
        return;
    }
    std::string authority;
    if (!HostForUrl(host, &authority) || !IsPort(port)) {
        ErrorConsole->Output("Download: host \"%s\" and port \"%s\" make no address\n", host.c_str(), port.c_str());
        showDownloadSettings();
        retryDownload("The host or port is not valid, will retry...");
        return;
    }
    const char* saveFolder = Platform_GetSaveDirectory();
    const std::string folder = std::string(saveFolder) + "game";
    if (saveFolder[0] == 0 || !MakeFolder(folder)) {
        ErrorConsole->Output("Download: no folder to download into (%s)\n", folder.c_str());
        retryDownload("Cannot make the download folder, will retry...");
        return;
    }
    m_downloadPanel.setVisible(true);
    m_downloadPanel.resetProgress();
    m_downloadPanel.mySetLabel((host + " port " + port).c_str());
    m_downloadPanel.mySetMessage("Connecting...");
    SHttpRequest request;
    request.url = "http://" + authority + ":" + port + "/" + kPackageName;
    request.tag = kMacDownloadTag;
    request.reportProgress = true;
    request.destination = folder + "/" + kPackageName;
    m_packageHost = host;
    enterState(kMacStateDownloading);
    m_currentRequest = Http_Start(request);
}

// A transfer of the package ended; an error (a failure, a body cut short,
// an answer other than 2xx) means nothing is expanded.
void Mac_RunnerAppDelegate::downloadEnded(const std::string& error)
{
    m_currentRequest = 0;
    if (error.empty()) {
        enterState(kMacStateDownloaded);
        return;
    }
    m_downloadPanel.mySetMessage(error.c_str());
    enterState(kMacStateDownloadFailed);
}

void Mac_RunnerAppDelegate::stepDownloaded()
{
    m_downloadPanel.mySetMessage("Downloaded: Expanding...");
    enterState(kMacStateExpand);
}

void Mac_RunnerAppDelegate::stepDownloadFailed() { retryDownload(nullptr); }

// The package expands into the save area's "game" folder. Its data file
// and splash picture are removed from there first, so that what the checks
// find is this package's and never one an earlier package left.
void Mac_RunnerAppDelegate::stepExpand()
{
    const std::string folder = std::string(Platform_GetSaveDirectory()) + "game";
    const std::string assets = folder + "/assets";
    const bool downloaded = !m_packageHost.empty();
    const std::string archive = downloaded || GameDataPath == nullptr ? folder + "/" + kPackageName : GameDataPath;
    if (Platform_GetSaveDirectory()[0] == 0 || !MakeFolder(folder) || !MakeFolder(assets)) {
        ErrorConsole->Output("Download: no folder to expand the game into (%s)\n", folder.c_str());
        refusePackage("Error on Expand, will retry...");
        return;
    }
    DebugConsole->Output("game name - %s\n", archive.c_str());
    DebugConsole->Output("game dir name - %s\n", folder.c_str());
    DebugConsole->Output("assets dir name - %s\n", assets.c_str());
    if (downloaded && !packageTrusted(archive)) return;
    if (const char* refusal = Mac_ExpandPackage(folder, archive)) {
        refusePackage(refusal);
        return;
    }
    startExpandedGame(assets);
}

void Mac_RunnerAppDelegate::startExpandedGame(const std::string& assets)
{
    UseDataFile(assets + "/game.ios");
    Platform_MarkFoldersStale();
    const std::string splash = assets + "/splash.png";
    if (IsFile(splash) && m_glView != nullptr) m_glView->setSplashFile(splash.c_str());
    m_downloadPanel.setVisible(false);
    enterState(kMacStateStartRunner);
}

// ============================================================== failures

// Back to connecting, after a wait that doubles with every failure.
void Mac_RunnerAppDelegate::retryDownload(const char* message)
{
    if (message != nullptr) m_downloadPanel.mySetMessage(message);
    m_retryDelay = m_retryDelay <= 0.0 ? kFirstRetryDelay : std::min(m_retryDelay * 2.0, kLongestRetryDelay);
    m_retryAt = m_clock() + m_retryDelay;
    DebugConsole->Output("Download: next attempt in %g s\n", m_retryDelay);
    enterState(kMacStateConnect);
}

// A downloaded package is fetched again; one named on the command line is
// the user's own file, and no download was asked for: the program ends.
void Mac_RunnerAppDelegate::refusePackage(const char* message)
{
    if (!m_packageHost.empty()) {
        retryDownload(message);
        return;
    }
    m_downloadPanel.mySetMessage(message);
    ErrorConsole->Output("runner: the game package %s cannot be run\n", GameDataPath != nullptr ? GameDataPath : "");
    failBeforeStart();
}

bool Mac_RunnerAppDelegate::packageTrusted(const std::string& archive)
{
    std::string actual;
    if (Mac_PackageMatchesDigest(archive.c_str(), Preference(kDigestKey), &actual)) return true;
    if (actual.empty()) {
        ErrorConsole->Output("Download: cannot read %s\n", archive.c_str());
        refusePackage("Error on Expand, will retry...");
        return false;
    }
    const std::string expected = NormalisedDigest(Preference(kDigestKey));
    ErrorConsole->Output("Download: the package from %s has the SHA-256 %s, and %s in %s %s%s; it is not run\n",
                         m_packageHost.c_str(), actual.c_str(), kDigestKey, BundleDefaults_Path().c_str(),
                         expected.empty() ? "is not set" : "says ", expected.c_str());
    refusePackage("The package does not match its SHA-256, will retry...");
    return false;
}

void Mac_RunnerAppDelegate::showDownloadSettings()
{
    DebugConsole->Output("Download settings: host %s, port %s, package SHA-256 %s; change them in %s\n",
                         Preference(kHostKey).c_str(), Preference(kPortKey).c_str(),
                         Preference(kDigestKey).empty() ? "(none)" : Preference(kDigestKey).c_str(),
                         BundleDefaults_Path().c_str());
}

void Mac_RunnerAppDelegate::restartDownload()
{
    const bool downloadFlow = m_engineState <= kMacStateDownloadFailed &&
                              (m_engineState != kMacStateExpand || !m_packageHost.empty());
    if (!downloadFlow) {
        ErrorConsole->Output("Download: there is no download to restart\n");
        return;
    }
    if (m_currentRequest != 0) Http_Cancel(m_currentRequest);
    m_currentRequest = 0;
    m_retryAt = 0.0;
    m_retryDelay = 0.0;
    enterState(kMacStateConnect);
}
