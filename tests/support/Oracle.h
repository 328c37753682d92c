// Outside oracles for tests: Debian's own Python, or Node.js where the
// engine follows ECMAScript, runs a script over bytes the test hands it and
// answers what the script printed.
#pragma once

#include <string>

// Runs `script` with TEST_PYTHON; the script reads its input as raw bytes
// from the file named by sys.argv[1]. Answers false (with the reason in
// *out) when Python cannot be run or exits non-zero.
bool Oracle_RunPython(const std::string& script, const std::string& input, std::string* out);

// Debian's Node.js (package nodejs).
constexpr const char* kOracleNode = "/usr/bin/node";

// The same with Node.js: the script finds the input's file name in
// process.argv[2].
bool Oracle_RunNode(const std::string& script, const std::string& input, std::string* out);

// A fresh private folder under the system's temporary directory, removed
// with its contents when the object goes.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Whole contents of a file, or the empty text when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes the bytes as the whole file; false when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
