// Answers every panel of one scope from a response file holding the given
// lines: RUNNER_PANEL_ANSWERS names it, and the panels read it afresh at
// the scope's start and forget it at its end.
#pragma once

#include <fstream>
#include <string>

#include "Host/Panels.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

class CPanelAnswersScope {
public:
    explicit CPanelAnswersScope(const std::string& lines)
        : m_path(m_dir.File("answers.txt")), m_variable(kPanelAnswersVariable, m_path.c_str())
    {
        std::ofstream(m_path, std::ios::binary) << lines;
        Panels_Reset();
    }
    ~CPanelAnswersScope() { Panels_Reset(); }
    CPanelAnswersScope(const CPanelAnswersScope&) = delete;
    CPanelAnswersScope& operator=(const CPanelAnswersScope&) = delete;

private:
    CTempDir m_dir;
    std::string m_path;
    CEnvironmentScope m_variable;
};

// No response file for one scope.
class CNoPanelAnswersScope {
public:
    CNoPanelAnswersScope() : m_variable(kPanelAnswersVariable, nullptr) { Panels_Reset(); }
    ~CNoPanelAnswersScope() { Panels_Reset(); }
    CNoPanelAnswersScope(const CNoPanelAnswersScope&) = delete;
    CNoPanelAnswersScope& operator=(const CNoPanelAnswersScope&) = delete;

private:
    CEnvironmentScope m_variable;
};
