// Freeing the data of replaced files off the main thread.
//
// State: a ring of at most RingSize descriptors waiting to be closed (the oldest at `first`,
// `count` of them), the finishing mark, and the worker thread, all but `running` guarded by
// one mutex; `running` is the main thread's own record of whether a worker exists. The worker
// sleeps on a condition variable while the ring is empty, and ends once it is empty and the
// finishing mark is set.
#include "platform/reclaim.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// Descriptors that may wait at once: each holds a whole old file in memory until it is closed.
constexpr int RingSize = 4;

struct ReclaimState {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // signalled when the ring or mark changes
    int ring[RingSize] = {};                         // descriptors waiting, oldest at `first`
    int first = 0;                                   // index of the oldest waiting descriptor
    int count = 0;                                   // descriptors waiting
    bool finishing = false;                          // the worker ends once the ring is empty
    bool running = false;                            // a worker exists (main thread only)
    pthread_t worker{};                              // the worker, while `running`
};

ReclaimState Reclaim;

// The worker: closes the waiting descriptors oldest first, outside the lock, until finishing.
void* CloseWaiting(void*) {
    pthread_mutex_lock(&Reclaim.lock);
    for (;;) {
        while (Reclaim.count == 0 && !Reclaim.finishing) {
            pthread_cond_wait(&Reclaim.wake, &Reclaim.lock);
        }
        if (Reclaim.count == 0) break;
        int fd = Reclaim.ring[Reclaim.first];
        Reclaim.first = (Reclaim.first + 1) % RingSize;
        --Reclaim.count;
        pthread_mutex_unlock(&Reclaim.lock);
        close(fd);  // the old file's data is freed here
        pthread_mutex_lock(&Reclaim.lock);
    }
    pthread_mutex_unlock(&Reclaim.lock);
    return nullptr;
}

// Starts the worker with every signal blocked (it inherits the mask it is created with), then
// gives the main thread its own mask back; false when no thread could be made.
bool StartWorker() {
    sigset_t all;
    sigset_t own;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &own);
    Reclaim.finishing = false;
    bool started = pthread_create(&Reclaim.worker, nullptr, CloseWaiting, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &own, nullptr);
    Reclaim.running = started;
    return started;
}

}  // namespace

void ReclaimLater(int fd) {
    const int saved = errno;
    bool queued = false;
    if (Reclaim.running || StartWorker()) {
        pthread_mutex_lock(&Reclaim.lock);
        if (Reclaim.count < RingSize) {
            Reclaim.ring[(Reclaim.first + Reclaim.count) % RingSize] = fd;
            ++Reclaim.count;
            queued = true;
            pthread_cond_signal(&Reclaim.wake);
        }
        pthread_mutex_unlock(&Reclaim.lock);
    }
    if (!queued) close(fd);
    errno = saved;
}

void ReclaimFinish() {
    if (!Reclaim.running) return;
    pthread_mutex_lock(&Reclaim.lock);
    Reclaim.finishing = true;
    pthread_cond_signal(&Reclaim.wake);
    pthread_mutex_unlock(&Reclaim.lock);
    pthread_join(Reclaim.worker, nullptr);
    Reclaim.running = false;
}
