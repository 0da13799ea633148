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

template<typename Function>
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

template<typename Function>
HandedOff<Function> handedOff(Function function)
{
    return HandedOff<Function>(std::move(function));
}

// For an order Qt keeps in other ways (a thread it joins in QThread::wait,
// an object it calls on its bus thread once registered): what one thread
// wrote before announceHandOff(key) is seen by the thread that calls
// takeHandOff(key) after it.
inline void announceHandOff(const void *key)
{
    __tsan_release(const_cast<void *>(key));
}
inline void takeHandOff(const void *key)
{
    __tsan_acquire(const_cast<void *>(key));
}
#else
template<typename Function>
Function handedOff(Function function)
{
    return function;
}

inline void announceHandOff(const void *) {}
inline void takeHandOff(const void *) {}
#endif
