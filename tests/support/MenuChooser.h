#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;

// Acts on the pop-up menu that a test's call opens and runs in a loop of its own (a context menu's exec):
// while a menu is open and on the screen, each poll hands it to the step until the step says it is done, so a
// test may change things under the open menu over several turns before it chooses. Arm it before the call that
// opens the menu.
class MenuChooser : public QObject
{
    Q_OBJECT

public:
    // Returns true once it has done what it wanted with the menu (usually chosen an action).
    using Step = std::function<bool(QMenu *menu)>;

    explicit MenuChooser(Step step);
    bool menuSeen() const { return m_seen; }

    // Chooses the action as the user does: highlighted, then Return.
    static void choose(QMenu *menu, QAction *action);

private:
    void poll();

    Step m_step;
    QTimer m_timer;
    bool m_seen = false;
};
