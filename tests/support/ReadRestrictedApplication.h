#pragma once

#include <QApplication>

// Root reads a folder whatever its mode. A test whose application object is this one gives up the two
// capabilities that let it, so that a folder's mode stops the test as it stops a teacher's own account. They are
// given up before the application object and any thread exist: each thread starts with the capabilities of the
// one that made it.
class ReadRestrictedApplication : public QApplication
{
public:
    ReadRestrictedApplication(int &argc, char **argv);

    // Whether the capabilities could be given up (a test that needs it skips otherwise).
    static bool restricted();

private:
    // Gives them up, before QApplication's constructor: it is called for that constructor's first argument.
    static int &restrictRead(int &argc);
};
