#include "MenuChooser.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

namespace {

// Often enough that a test waits little; each poll runs in the menu's own event loop.
constexpr int kPollMs = 20;

} // namespace

MenuChooser::MenuChooser(Step step)
    : m_step(std::move(step))
{
    connect(&m_timer, &QTimer::timeout, this, &MenuChooser::poll);
    m_timer.start(kPollMs);
}

void MenuChooser::choose(QMenu *menu, QAction *action)
{
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
}

void MenuChooser::poll()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // A menu is chosen from once it is on the screen, as a user sees it first. The window system reports a
    // shown window's activation before its exposure; a menu chosen before, once hidden, would still be made
    // the active window by that late report and take the focus from what the chosen action focused.
    if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
        return;
    m_seen = true;
    if (m_step(menu))
        m_timer.stop();
}
