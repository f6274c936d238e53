#pragma once

#include <QList>

// The functions this program's own code hands to std::atexit, each with the times it was handed. A test that
// uses it defines atexit itself in place of the C library's copy (which every program links into itself rather
// than calling from the shared library), and hands each function on as that copy does, so that exit() still
// runs them; the libraries loaded from outside the program are not seen.
class ExitRegistrations
{
public:
    // The times function has been registered since the process started.
    static int count(void (*function)());
    // The times of each function registered since the process started, in the order of their first
    // registration.
    static QList<int> counts();
};
