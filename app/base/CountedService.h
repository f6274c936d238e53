#pragma once

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

// The mechanics of a process-wide service counted under a lock: acquire() hands out the one instance and
// counts a reference, releaseReference() gives one back, and the service deletes itself when that was the
// last one. Service derives from CountedService<Service>; the lock is handed in because most services guard
// their own state with the same lock, and one lock for both keeps a getInstance from ever seeing a
// half-released service.
// A service made without acquire() (a test's own) is counted alike but never becomes the instance.
//
// Services are called from the GUI thread alone. Their locks are recursive and stay held while a message box
// runs its event loop, and two of them are taken in both orders: the capture service fetches the camera
// service under its own lock, and the camera service's capture trigger takes the capture service's lock under
// its own. With one calling thread neither can wait for the other; a worker thread calling a service could
// deadlock with the GUI thread. The counting and every operation of a service's interface check the caller
// with checkCaller(), in builds with assertions, so that such a call stops at once where it is made.
template<class Service>
class CountedService
{
public:
    CountedService(const CountedService &) = delete;
    CountedService &operator=(const CountedService &) = delete;

protected:
    CountedService() = default;
    ~CountedService() = default;

    // Asserts that the caller is the GUI thread (the application object's); without an application object
    // there is no GUI thread to keep to.
    static void checkCaller()
    {
        Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
                   "CountedService", "a service is called from a thread other than the GUI thread");
    }

    // The instance with one more reference, or make()'s new one when there is none.
    template<class Mutex, class Make>
    static Service *acquire(Mutex &mutex, Make make)
    {
        checkCaller();
        QMutexLocker lock(&mutex);
        if (s_instance)
            ++s_instance->m_refCount;
        else
            s_instance = make();
        return s_instance;
    }

    template<class Mutex>
    void addReference(Mutex &mutex)
    {
        checkCaller();
        QMutexLocker lock(&mutex);
        ++m_refCount;
    }

    // True when that was the last reference: the caller then deletes the service, outside the lock, as its
    // destructor may wait for threads that take the lock. The instance pointer is cleared under the lock, or
    // a getInstance in between would hand out the service being deleted.
    template<class Mutex>
    [[nodiscard]] bool releaseReference(Mutex &mutex)
    {
        checkCaller();
        QMutexLocker lock(&mutex);
        if (--m_refCount > 0)
            return false;
        if (s_instance == static_cast<Service *>(this))
            s_instance = nullptr;
        return true;
    }

private:
    static inline Service *s_instance = nullptr;
    int m_refCount = 1;
};
