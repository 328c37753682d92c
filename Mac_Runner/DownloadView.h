// The download panel of the development download: where the program
// connects, what it is doing and how far the package has come. There is no
// panel on screen; the label and the message go to the debug console as
// they change, and the progress is kept for whoever asks.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class DownloadView {
public:
    void mySetLabel(const char* text);
    void mySetMessage(const char* text);
    // Progress starts again from nothing.
    void resetProgress()
    {
        m_received = 0;
        m_progress = 0.0;
    }
    // More of the package arrived; `expected` is its announced length, -1
    // when unknown.
    void addReceived(int64_t bytes, int64_t expected);
    void setVisible(bool visible) { m_visible = visible; }

    const std::string& label() const { return m_label; }
    const std::string& message() const { return m_message; }
    // The share of the package received, 0 to 1; -1 while its length is
    // unknown.
    double progress() const { return m_progress; }
    bool visible() const { return m_visible; }

private:
    std::string m_label;
    std::string m_message;
    int64_t m_received = 0;
    double m_progress = 0.0;
    bool m_visible = false;
};
