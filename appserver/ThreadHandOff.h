#pragma once

#include <utility>

// Qt's queued calls order the posting thread before the thread that runs
// the call, but Qt is not built with ThreadSanitizer, which thus cannot see
// that order and reports the call's captures as races. handedOff(f) wraps
// the function given to QMetaObject::invokeMethod so that the order is
// announced to ThreadSanitizer; in any other build it is f itself.
#ifdef __SANITIZE_THREAD__
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

template <typename Function>
class HandedOff
{
public:
    explicit HandedOff(Function function) : m_function(std::move(function)) {}

    // The last move builds the copy inside Qt's call object, after every
    // other write to that object: what was written so far is released.
    HandedOff(HandedOff &&other) noexcept : m_function(std::move(other.m_function)) { __tsan_release(this); }

    // Qt frees the call object on either thread, whichever lets go last.
    ~HandedOff() { __tsan_acquire(this); }

    HandedOff(const HandedOff &) = delete;
    HandedOff &operator=(const HandedOff &) = delete;
    HandedOff &operator=(HandedOff &&) = delete;

    void operator()()
    {
        __tsan_acquire(this);
        m_function();
        __tsan_release(this);
    }

private:
    Function m_function;
};

template <typename Function>
HandedOff<Function> handedOff(Function function)
{
    return HandedOff<Function>(std::move(function));
}

// For an object whose thread Qt ends and joins (QThread::wait): the thread
// releases the object last, the joining thread acquires it.
inline void releaseToJoiner(void *object) { __tsan_release(object); }
inline void acquireFromJoined(void *object) { __tsan_acquire(object); }
#else
template <typename Function>
Function handedOff(Function function)
{
    return function;
}

inline void releaseToJoiner(void *) {}
inline void acquireFromJoined(void *) {}
#endif
