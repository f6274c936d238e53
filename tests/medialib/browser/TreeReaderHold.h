#pragma once

#include "DeleteFolderDialog.h"

#include <QSemaphore>
#include <QThreadPool>

// Holds DeleteFolderDialog's one tree-reading thread until released, so no tree is read meanwhile: what is
// read there waits, what is read on the GUI thread does not. Going, it releases and waits for what queued
// behind it.
class TreeReaderHold
{
public:
    TreeReaderHold()
    {
        DeleteFolderDialog::treeReader().start([this] {
            m_holding.release();
            m_release.acquire();
        });
        m_holding.acquire();
    }
    TreeReaderHold(const TreeReaderHold &) = delete;
    TreeReaderHold &operator=(const TreeReaderHold &) = delete;
    ~TreeReaderHold()
    {
        release();
        DeleteFolderDialog::treeReader().waitForDone();
    }
    void release()
    {
        if (!m_released)
            m_release.release();
        m_released = true;
    }

private:
    QSemaphore m_holding;
    QSemaphore m_release;
    bool m_released = false;
};
