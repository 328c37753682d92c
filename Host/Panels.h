// Modal panels: the error window, questions, text entry, login, open and
// save, and the answer of an engine-drawn message box.
//
// Where answers come from, in this order:
//   1. the response file named by RUNNER_PANEL_ANSWERS, display or not:
//      read once (at the first panel after start or after Panels_Reset),
//      one line per panel, consumed in order, each "kind: answer" (one
//      blank after the colon is dropped; blank lines are skipped):
//        error: ok            question: yes | no      text: <the text>
//        login: <user>TAB<password>                   box: 1 | 2 | 3
//        open: <path> | cancel                        save: <path> | cancel
//      A panel whose line names another kind, holds no valid answer, or
//      is missing takes its default, with a line on the error console; the
//      line is used up all the same, so the next panel reads the next one;
//   2. with a display: the media library's message boxes for the error
//      window and questions, and a small window of our own for text entry,
//      login, open and save (a password shows masked); a message box
//      without a response file is answered by the engine-drawn box itself;
//   3. otherwise the default, with a line on the error console.
// Defaults: error ok, question no, text empty (cancel), login cancel, open
// and save cancel, box button 1.
//
// No answer text reaches a console or log: error-console lines name the
// panel and the line number only, so a password in the file stays there.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The environment variable that names the response file.
constexpr const char* kPanelAnswersVariable = "RUNNER_PANEL_ANSWERS";

// Forgets the response file read and its position; the next panel reads
// the variable and the file again.
void Panels_Reset();

// The error window: the message under the title, one OK button; returns
// once it is closed.
void Panels_ShowError(const char* title, const char* message);

// A yes/no question: true for yes.
bool Panels_AskQuestion(const char* title, const char* question);

// Text entry under the prompt, the field preset to the default text: true
// with *text on OK; false with *text empty on cancel.
bool Panels_GetText(const char* title, const char* prompt, const char* defaultText, std::string* text);

// Login with the two fields preset (the password masked): true with both
// on OK; false with both empty on cancel.
bool Panels_GetLogin(const char* title, const char* userName, const char* password, std::string* userOut,
                     std::string* passwordOut);

// An open panel over the folder, showing the file name, offering files of
// the extensions (without the dot; empty offers every file). True with the
// chosen path; false when the user cancels.
bool Panels_OpenFile(const char* title, const char* folder, const char* fileName,
                     const std::vector<std::string>& extensions, std::string* path);
// A save panel of the same shape.
bool Panels_SaveFile(const char* title, const char* folder, const char* fileName,
                     const std::vector<std::string>& extensions, std::string* path);

// The engine-drawn message box's answer when no drawing is to happen: true
// with the button (1 to 3) that the response file, or the default when
// there is no display, gives; false when the box is to be shown and
// clicked.
bool Panels_AnswerBox(int32_t* button);

// True when panels can be shown to someone: video runs (or would start) on
// a driver that shows windows, not the offscreen or dummy one.
bool Panels_HaveDisplay();

// ------------------------------------------------------- the entry window

// One field of the entry window: its label and text (edited in place).
struct SPanelField {
    const char* label;
    std::string text;
    bool masked;
};

// Our own modal window: the prompt's lines above the fields, OK and Cancel
// below. Typing edits the focused field, Tab moves to the next, Return is
// OK and Escape cancels; closing the window cancels. A quit request
// cancels and is posted again once the window is gone, so the application
// still sees it. True on OK. False, with the reason on the error console,
// when no window can be made.
bool Panels_RunEntryWindow(const char* title, const char* prompt, SPanelField* fields, int32_t count);
