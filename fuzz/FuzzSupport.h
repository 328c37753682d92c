// What every fuzz target shares: the process set up once (no window, no
// audio device, a private save area), consoles that discard their text,
// fresh temporary folders, and the stop for a broken invariant.
//
// A target defines LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize when it
// has set-up of its own) and nothing else that libFuzzer or the replay
// driver would look for, so the same file links into both: libFuzzer's
// `fuzz_<target>` in build-fuzz/ and the test build's corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process, before the first input: the media library's drivers
// set to offscreen video and dummy audio, XDG_DATA_HOME pointed at a
// private temporary folder (no input ever reaches the user's files), the
// memory manager started, the file readers installed and the consoles
// quiet. Later calls do nothing.
void Fuzz_InitProcess();

// The three consoles discard their text again (with FUZZ_VERBOSE=1 in the
// environment the debug and error consoles print it), and the console
// layer's settings a parsed command line may have changed (log files,
// headless) are back at their defaults.
void Fuzz_QuietConsoles();

// The process's private temporary folder (made by Fuzz_InitProcess).
const std::string& Fuzz_ProcessFolder();

// A fresh folder inside the process's temporary folder, removed with
// everything inside it at the end of the scope.
class CFuzzFolder {
public:
    CFuzzFolder();
    ~CFuzzFolder();
    CFuzzFolder(const CFuzzFolder&) = delete;
    CFuzzFolder& operator=(const CFuzzFolder&) = delete;

    // The folder, without a final "/".
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes the bytes as the whole file; a failure is the harness's own fault
// and stops the run through Fuzz_Fail.
void Fuzz_WriteFile(const std::string& path, const uint8_t* data, size_t size);

// Removes the file or folder and everything inside it.
void Fuzz_RemoveTree(const std::string& path);

struct SDataChunkHeader;

// The input as the loaded data file (GameDataImage): exactly its bytes, so
// that a read past its end is caught, with a "FORM" input's size word made
// right, as the data-file target does, so that inserted bytes still reach
// the chunks. `each` gets every chunk whose tag is `tag` (DataImage_Tag); then `done` runs
// (while the image still exists, for what points into it) and the image is
// freed.
void Fuzz_WalkChunks(const uint8_t* data, size_t size, uint32_t tag, void (*each)(const SDataChunkHeader&),
                     void (*done)());

// An invariant of the reader under test does not hold for this input:
// prints the message and aborts, which libFuzzer and the replay driver both
// report as a finding.
[[noreturn]] void Fuzz_Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
