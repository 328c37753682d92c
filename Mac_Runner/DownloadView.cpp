/*
 * Keeps the download's texts and byte count, and derives the progress from them.
 */
#include "Mac_Runner/DownloadView.h"

#include <algorithm>

#include "Platform/Console.h"

void DownloadView::mySetLabel(const char* text)
{
    m_label = text != nullptr ? text : "";
    DebugConsole->Output("Download: %s\n", m_label.c_str());
}

void DownloadView::mySetMessage(const char* text)
{
    m_message = text != nullptr ? text : "";
    DebugConsole->Output("Download: %s\n", m_message.c_str());
}

void DownloadView::addReceived(int64_t bytes, int64_t expected)
{
    m_received += bytes;
    // 150 of 600 bytes gives 0.25; more than announced stays at 1, and an expected length of 0
    // counts as unknown.
    m_progress = expected > 0 ? std::min(1.0, double(m_received) / double(expected)) : -1.0;
}
