// The panel answer file named by RUNNER_PANEL_ANSWERS: the input as that
// file, then every kind of panel asked in turn, one more time than the file
// has lines. Each answer must keep its panel's contract: a cancelled text
// or login leaves its outputs empty, a box button is 1 to 3.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host/Panels.h"
#include "FuzzSupport.h"

namespace {

std::string s_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_file = Fuzz_ProcessFolder() + "/answers.txt";
    setenv("RUNNER_PANEL_ANSWERS", s_file.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile(s_file, data, size);
    Panels_Reset();
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    const std::vector<std::string> extensions = {"png", "*"};
    for (size_t i = 0; i <= lines; ++i) {
        std::string text = "unset", user = "unset", password = "unset", path;
        int32_t button = 0;
        switch (i % 7) {
        case 0: Panels_ShowError("title", "message"); break;
        case 1: Panels_AskQuestion("title", "question?"); break;
        case 2:
            if (!Panels_GetText("title", "prompt", "default", &text) && !text.empty())
                Fuzz_Fail("a cancelled text entry answered \"%s\"", text.c_str());
            break;
        case 3:
            if (!Panels_GetLogin("title", "user", "secret", &user, &password) && (!user.empty() || !password.empty()))
                Fuzz_Fail("a cancelled login kept its fields");
            break;
        case 4: Panels_OpenFile("title", "/tmp", "name", extensions, &path); break;
        case 5: Panels_SaveFile("title", "/tmp", "name", extensions, &path); break;
        default:
            if (Panels_AnswerBox(&button) && (button < 1 || button > 3)) Fuzz_Fail("box button %d", button);
            break;
        }
    }
    Panels_Reset();
    return 0;
}
